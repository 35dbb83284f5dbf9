#include "export/AddressBookExporter.h"

#include "base/Format.h"
#include "base/Localization.h"
#include "base/SystemLog.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "records/ClassificationTags.h"
#include "records/FieldCatalogue.h"
#include "records/PelluxFileObject.h"
#include "records/RecordBatchUpdate.h"
#include "records/WorkerResult.h"

namespace AddressBookExporter {

namespace {

using namespace FieldCatalogue;
using P = PelluxFileObject;

PelluxError failed(const char* operation) {
  return PelluxError::pelluxErrorWithCode(
      kPelluxError_Code_AddressBook,
      formatted(localized(QStringLiteral("ABAddressBook %@ failed.")), QString::fromLatin1(operation)));
}

struct Settings {
  QString group;
  bool withTag = false;
  bool evenIfTagged = false;
  bool asCompany = false;
  bool withImage = false;
  bool alwaysNew = false;
};

Settings settingsFor(const Record& record, const PreferenceStore& preferences) {
  const auto setting = [&](const char* key) {
    return ExportFrame::exportSetting(record, QLatin1String(key), preferences);
  };
  Settings settings;
  const QString groupKey = QLatin1String(kPelluxClientPreference_key_exportToAdressbookGroupName);
  const QVariant ownGroup = record.value(P::key_exportProperties()).toMap().value(groupKey);
  // A group text in the card's own properties wins even when it is empty; the general preference
  // applies only when the card has no text there.
  settings.group = ownGroup.typeId() == QMetaType::QString ? ownGroup.toString() : preferences.stringValue(groupKey);
  settings.withTag = setting(kPelluxClientPreference_key_exportToAdressbookGroupNameWithClassificationTag);
  settings.evenIfTagged = setting(kPelluxClientPreference_key_exportToAdressbookEvenIfHasClassificationTag);
  settings.asCompany = setting("exportAddressbookAsCompany");
  settings.withImage = setting(kPelluxClientPreference_key_ExportWithImage);
  settings.alwaysNew = preferences.boolValue(QStringLiteral("exportAddressbookAlwaysNewRecord"));
  return settings;
}

// Sets a property from a field that is not empty; an empty one leaves it as it is.
void setText(Person& person, std::optional<QString> Person::*property, Person::Property name, const QString& text) {
  // Only a real difference is marked, since the marks decide what is carried over to a file that
  // changed on disk meanwhile. An unset property differs from every text, so it is set.
  if (text.isEmpty() || person.*property == text) return;
  person.*property = text;
  person.changed.insert(name);
}

// Splits at the first white space only: "Last First Middle" gives the last name "Last" and the
// first name "First Middle". A name without white space goes whole into the last name, and a first
// name already there stays.
void setName(Person& person, const QString& name) {
  if (name.isEmpty()) return;
  const auto space = std::find_if(name.cbegin(), name.cend(), isWhiteSpace);
  if (space == name.cend()) return setText(person, &Person::lastName, Person::LastName, name);
  // Both parts are set, also an empty one (a name beginning or ending in a space).
  const qsizetype at = space - name.cbegin();
  const std::pair<std::optional<QString> Person::*, Person::Property> parts[] = {
      {&Person::lastName, Person::LastName}, {&Person::firstName, Person::FirstName}};
  const QString texts[] = {name.left(at), name.mid(at + 1)};
  for (int part = 0; part < 2; ++part)
    if (person.*(parts[part].first) != texts[part]) {
      person.*(parts[part].first) = texts[part];
      person.changed.insert(parts[part].second);
    }
}

QVariantMap addressOf(const Fields& fields) {
  QVariantMap address;
  if (fields.has(PostalCode)) address.insert(QLatin1String(kABAddressZIPKey), fields.text(PostalCode));
  // Building alone or Address alone is used as it is; when both are filled in, the localized
  // format joins them. A map that ends up with no key at all makes addValue remove the card's
  // address entry.
  QString street = fields.has(Building) ? fields.text(Building) : fields.text(Address);
  if (fields.has(Building) && fields.has(Address))
    street =
        formatted(localized(QStringLiteral("_FORMAT_Building_Address")), fields.text(Building), fields.text(Address));
  if (!street.isEmpty()) address.insert(QLatin1String(kABAddressStreetKey), street);
  return address;
}

// One multi-value property brought in step with its fields: each field's entry set, and the
// property set when it has entries, removed when it has none.
void applyMultiValue(Person& person, MultiValue Person::*property, Person::Property name, bool existing, Record& record,
                     std::initializer_list<std::tuple<QVariant, int, const char*>> fields) {
  // Works on a copy, which is compared with the original at the end. For a new person it starts
  // empty, so identifiers the record still holds from an earlier person match nothing, and
  // addValue replaces or drops them.
  MultiValue values = existing ? person.*property : MultiValue();
  for (const auto& [value, type, label] : fields) addValue(value, type, record, values, QLatin1String(label));
  // The identifier counts as well: an entry that got its identifier back in addValue has to be
  // marked as changed, even with the same value and label.
  const auto same = [](const MultiValue& a, const MultiValue& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
      if (a[i].identifier != b[i].identifier || a[i].value != b[i].value || a[i].label != b[i].label) return false;
    return true;
  };
  if (same(values, person.*property)) return;
  person.*property = values;
  person.changed.insert(name);
}

QString groupNameFor(const Record& record, const Settings& settings, const PreferenceStore& preferences) {
  if (!settings.withTag) return settings.group;
  const QVariant tag = record.value(P::key_localClassificationTag());
  const std::optional<QString> tagName = ClassificationTags::nameForTag(
      tag.isValid() ? std::optional(tag.toString()) : std::nullopt, ClassificationTags::tags(preferences));
  // With the group "Cards" and a tag named "Client" the result is "Cards Client"; without a group
  // it is "Client", and without a usable tag name it is "Cards".
  if (!tagName || tagName->isEmpty()) return settings.group;
  return settings.group.isEmpty() ? *tagName : settings.group + QLatin1Char(' ') + *tagName;
}

// The group of the name, made when the book has none; none for an empty name or when it cannot
// be made.
std::optional<QString> groupWithName(const QString& name, AddressBook& book) {
  if (name.isEmpty()) return std::nullopt;
  if (book.groups().contains(name)) return name;
  if (book.addGroup(name)) return name;
  // Only logged: the person is already in the book by then, so the export of the card goes on
  // without a group.
  systemLog(QStringLiteral("AddressBook addRecord for ABGroup failed."));
  return std::nullopt;
}

// The person of the card, and whether it existed before.
std::pair<PersonRef, bool> personFor(Record& record, const Settings& settings, AddressBook& book) {
  const QString uuidKey = P::key_localAddressBookUuid();
  if (!settings.alwaysNew && record.contains(uuidKey)) {
    if (PersonRef found = book.recordForUniqueId(record.string(uuidKey))) return {found, true};
    record.remove(uuidKey);  // the person was deleted since
  }
  return {std::make_shared<Person>(), false};
}

QVariantMap exportRecord(const RecordRef& record, const Fields& fields, const Settings& settings, AddressBook& book,
                         const ExportFrame::Sources& sources) {
  // The card's contact file is there but cannot be read: the card stays linked to it, and no
  // second contact is made for it.
  const QString linked = record->string(P::key_localAddressBookUuid());
  // Has to come before personFor, which would find no person, drop the link and start a new one.
  if (!settings.alwaysNew && !linked.isEmpty() && book.isUnreadable(linked))
    return RecordBatchUpdate::failureItem(record, failed("recordForUniqueId"));
  const auto [person, existing] = personFor(*record, settings, book);
  setName(*person, fields.text(Name));
  setText(*person, &Person::lastNamePhonetic, Person::LastNamePhonetic, fields.text(NameKana));
  setText(*person, &Person::organization, Person::Organization,
          fields.has(CompanyName) ? fields.text(CompanyName) : fields.text(CompanyNameKana));
  setText(*person, &Person::department, Person::Department, fields.text(Department));
  setText(*person, &Person::jobTitle, Person::JobTitle, fields.text(Position));
  setText(*person, &Person::note, Person::Note, fields.text(Note));
  applyMultiValue(*person, &Person::phones, Person::Phones, existing, *record,
                  {{fields.text(PhoneNumber), PhoneNumber, kABPhoneWorkLabel},
                   {fields.text(Fax), Fax, kABPhoneWorkFAXLabel},
                   {fields.text(Cellular), Cellular, kABPhoneMobileLabel}});
  applyMultiValue(*person, &Person::emails, Person::Emails, existing, *record,
                  {{fields.text(Email), Email, kABEmailWorkLabel}});
  applyMultiValue(*person, &Person::urls, Person::Urls, existing, *record, {{fields.text(Url), Url, kABHomePageLabel}});
  applyMultiValue(*person, &Person::addresses, Person::Addresses, existing, *record,
                  {{addressOf(fields), Address, kABAddressWorkLabel}});
  // The image, like the group below, is given only to a new person, so a later export does not
  // undo what was changed there since.
  if (!existing && settings.withImage)
    if (const std::optional<QByteArray> image = ExportFrame::imageDataForExport(*record, sources)) {
      person->image = image;
      person->changed.insert(Person::Image);
    }
  if (settings.asCompany && !person->showAsCompany) {
    person->showAsCompany = true;
    person->changed.insert(Person::ShowAsCompany);
  }
  // Adding gives a new person its identifier, so it has to come before the update item that stores
  // this identifier in the card.
  if (!book.addRecord(person)) return RecordBatchUpdate::failureItem(record, failed("addRecord"));
  if (!existing)
    if (const std::optional<QString> group = groupWithName(groupNameFor(*record, settings, sources.preferences), book))
      book.addMember(*group, *person);
  return RecordBatchUpdate::updateItem(
      record,
      QVariantMap{{P::key_localStatusFlag(), qlonglong(record->statusFlags() | StatusFlagExportedToAddressBook)},
                  {P::key_localAddressBookUuid(), person->uniqueId}});
}

}  // namespace

// Sets, changes or removes the one entry that a field of the card owns. The record remembers the
// entry under the person's key with the field's type number appended, so a type numbered 12 would
// use a key ending in ".12".
void addValue(const QVariant& value, int type, Record& record, MultiValue& values, const QString& label) {
  const QString key = P::key_localAddressBookUuid() + QLatin1Char('.') + QString::number(type);
  std::optional<qsizetype> index;
  if (record.contains(key)) {
    index = MultiValues::indexForIdentifier(values, record.string(key));
    if (!index) index = MultiValues::adoptEntry(values, value, label, record.string(key));
    // The remembered entry is gone, for example deleted in the address book, or belonged to an
    // earlier person. Without this removal an empty field would return below and leave the dead
    // identifier in the record.
    if (!index) record.remove(key);
  }
  const bool empty = !value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()) ||
                     (value.typeId() == QMetaType::QVariantMap && value.toMap().isEmpty());
  if (empty) {
    if (!index) return;
    values.removeAt(*index);
    record.remove(key);
  } else if (index) {
    // An equal value is not replaced, so the line another program wrote for the entry is kept as
    // it stands.
    if (values[*index].value != value) MultiValues::replaceValueAtIndex(values, *index, value);
  } else {
    record.setValue(key, MultiValues::addValue(values, value, label));
  }
}

QVariantMap exportFilesToAddressbook(const RecordList& records, bool autoMode, AddressBook* book,
                                     const ExportFrame::Sources& sources) {
  QVariantMap result = ExportFrame::startResult(records);
  if (!book) {
    ExportFrame::failResult(result, failed("sharedAddressBook"));
    return result;
  }
  QVariantList entries;
  for (const RecordRef& record : records) {
    const Settings settings = settingsFor(*record, sources.preferences);
    const Fields fields(*record);
    if (fields.isEmpty()) {
      entries.append(RecordBatchUpdate::failureItem(record, ExportFrame::notDigitized()));
      continue;
    }
    // In automatic mode a classified card stays out, unless the settings say otherwise; it is
    // left out of the entries too, so that it does not count as a failure.
    if (autoMode && record->contains(P::key_localClassificationTag()) && !settings.evenIfTagged) continue;
    entries.append(exportRecord(record, fields, settings, *book, sources));
  }
  if (std::optional<PelluxError> error = book->save()) {
    ExportFrame::failResult(result, *error);
    return result;
  }
  result.remove(QLatin1String(kPelluxWorkerResult_Key_originalRecords));
  result.insert(QLatin1String(kPelluxWorkerResult_Key_updatedRecords), entries);
  return result;
}

}  // namespace AddressBookExporter
