#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "export/ExportFrame.h"

// vCard 2.1 files: one card per digitized record, its text in the file encoding with a CHARSET
// parameter and, by default, quoted-printable; the card image as a Base64 photo.
namespace VCardExporter {

QVariantMap exportFilesToVCard(const RecordList& records, const QString& destination,
                               const ExportFrame::Sources& sources);

// A property's parameters in order: a name with a value ("CHARSET=SHIFT_JIS") or a bare one ("WORK").
using Parameters = QList<std::pair<QString, std::optional<QString>>>;
// Appends one property line to the card; an empty value writes nothing. False when the value
// cannot be put into the encoding at all. replaced counts the characters written as "?".
bool addVCard(QString& card, const QString& name, const Parameters& parameters, const QString& value,
              const TextEncoding& encoding, const QString& encodingName, int* replaced);

// Which characters go quoted-printable from now on: only control and format characters (less), or
// everything outside printable ASCII. The first export chooses by the setting
// "ExportFile_vcf_less_quoted_printable" when this was not called; the choice lasts until quit.
void useQuotedPrintableSet(bool less);

// The quoted-printable form of bytes: it starts on a new line ("=\r\n") and breaks lines softly
// before they exceed 76 characters; trailing blanks are always encoded.
QString quotedPrintable(const QByteArray& bytes);

}  // namespace VCardExporter
