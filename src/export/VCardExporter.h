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

// Which characters go quoted-printable from now on: only control and format characters (less), or
// everything outside printable ASCII. The first export chooses by the setting
// "ExportFile_vcf_less_quoted_printable" when this was not called; the choice lasts until quit.
void useQuotedPrintableSet(bool less);

// The quoted-printable form of bytes: it starts on a new line ("=\r\n") and breaks lines softly
// before they exceed 76 characters; trailing blanks are always encoded.
QString quotedPrintable(const QByteArray& bytes);

}  // namespace VCardExporter
