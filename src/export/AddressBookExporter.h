#pragma once

#include <QVariantMap>

#include "export/AddressBook.h"
#include "export/ExportFrame.h"

// Cards as people of the address book. A card remembers its person and the entry it made in each
// multi-value (phones, e-mail, web, address), so that exporting it again updates them in place,
// and an emptied field removes its entry. New people go into the group of the settings.
namespace AddressBookExporter {

// Exports the cards into the book (none: it could not be opened, given as the reason). In
// automatic mode a classified card is left out unless "exportToAdressbookEvenIfHasClassificationTag"
// says otherwise; left out, it has no entry in the result. The cards, locked by the caller, receive
// their links to entries directly; their flag and person's identifier come through the result.
QVariantMap exportFilesToAddressbook(const RecordList& records, bool autoMode, AddressBook* book,
                                     const ExportFrame::Sources& sources);

// Keeps the entry a card made for one field in step with the field: replaced when the card's
// identifier is found, added (the new identifier kept in the card) when not, removed with an empty
// value. type is the field's number.
void addValue(const QVariant& value, int type, Record& record, MultiValue& values, const QString& label);

}  // namespace AddressBookExporter
