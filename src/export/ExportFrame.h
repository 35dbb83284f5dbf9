#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "errors/PelluxError.h"
#include "export/TextEncoding.h"
#include "records/FieldCatalogue.h"
#include "records/Record.h"

class PreferenceStore;
class RecordStore;

// What the file exporters share: the file encoding, the card image they embed, the result they
// hand back and the file they write.
namespace ExportFrame {

// What an exporter reads besides the records.
struct Sources {
  const PreferenceStore& preferences;
  const RecordStore& store;
  // The encoding of this one export, in place of the settings' (quillory-cli export --encoding).
  std::optional<TextEncoding> encoding = std::nullopt;
};

// The result key that counts the characters written as "?" because the file encoding cannot hold
// them.
inline constexpr char kReplacedCharacters[] = "replacedCharacters";

// The encoding of export files of one format ("vcf", "csv", "xml"): the format's own setting,
// else the common one; empty means UTF-8, "use_system_encoding" the locale's, and a name that is
// not recognised UTF-8.
TextEncoding fileEncodingForFormat(const QString& format, const PreferenceStore& preferences);
// The encoding an export writes in: the one given for it, else the format's from the settings.
TextEncoding encodingFor(const QString& format, const Sources& sources);

// A switch of the export: the card's own export property of the key when that reads as a boolean
// (a number or a text), else the setting.
bool exportSetting(const Record& record, const QString& key, const PreferenceStore& preferences);
// Whether the card goes out with its image ("ExportWithImage").
bool exportsWithImage(const Record& record, const PreferenceStore& preferences);

// The card's stored JPEG turned by its rotation (a turned image is encoded as JPEG again, with the
// intake's quality); the stored bytes unchanged when the rotation is not a quarter, half or
// three-quarter turn or the image cannot be decoded. None without an image.
std::optional<QByteArray> imageDataForExport(const Record& record, const Sources& sources);

// The card's digitized fields; empty when it has none.
QVariantMap digitizedAttributes(const Record& record);
// The same as the catalogue's fields, read without making a map of them.
FieldCatalogue::Fields digitizedFields(const Record& record);

PelluxError notDigitized();
PelluxError encodingFailed(const TextEncoding& encoding);

// A result that starts with the records handed in.
QVariantMap startResult(const RecordList& records);
// The update entry that adds the export flag to the card's flag word.
QVariantMap exportedEntry(const RecordRef& record, quint32 flag);
// Writes the bytes to the destination atomically and finishes the result: the entries and the
// replaced count on success, a file access error (the records kept) on failure. No bytes: nothing
// is written.
void finishResult(QVariantMap& result, const QVariantList& entries, const QByteArray& bytes, const QString& destination,
                  int replaced);
// The same for a whole file of text: encoded first (characters the encoding cannot hold written as
// the given stand-in and counted); an encoding that cannot hold the text at all fails the export.
// No text: nothing is written.
void finishEncoded(QVariantMap& result, const QVariantList& entries, const QString& text, const TextEncoding& encoding,
                   TextEncoding::Unmappable unmappable, const QString& destination);
// Ends the result with a failure of the whole export: the records stay as they are.
void failResult(QVariantMap& result, const PelluxError& error);

}  // namespace ExportFrame
