#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <thread>

#include "base/AtomicFile.h"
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

PelluxError notDigitized();
PelluxError encodingFailed(const TextEncoding& encoding);

// A result that starts with the records handed in.
QVariantMap startResult(const RecordList& records);
// The update entry that adds the export flag to the card's flag word.
QVariantMap exportedEntry(const RecordRef& record, quint32 flag);
// The export file as it is made: the exporter appends its bytes to a block, written to a temporary
// file beside the destination each time it fills, on a thread of its own while the exporter fills
// a second block, so that the file is written to disk while the rest is made and two blocks'
// memory serve the whole file; the file replaces the destination, synced, when it is finished.
// Nothing is written for an export without bytes.
class ExportFile {
 public:
  explicit ExportFile(const QString& destination);
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;
  ~ExportFile();

  // Text is best handed to appendEncoded in pieces of about this many characters: large enough for
  // few calls to the converter, small enough to stay in the processor's caches.
  static constexpr qsizetype kTextPiece = qsizetype(1) << 16;

  // The block the exporter appends its bytes to, between calls of `written`.
  QByteArray& block() { return block_; }
  // Ends a piece that must not be split (a card): the block goes to the file once it is full.
  void written();
  // The text in the encoding appended as a piece, with the characters written as something else
  // counted (as the stand-in the encoding writes for them); false, nothing appended, when the
  // encoding cannot hold the text at all. Texts converted one after the other must each end on a
  // character of plain ASCII (the end of a line, of a tag), where every encoding is back in its
  // first state, so that the file reads as if converted whole.
  bool appendEncoded(const QString& text, const TextEncoding& encoding, TextEncoding::Unmappable unmappable);
  // Writes the rest of the file, puts it in place and finishes the result: the entries and the
  // count of replaced characters (those appendEncoded counted and `replaced`) on success, a file
  // access error (the records kept) on failure.
  void finish(QVariantMap& result, const QVariantList& entries, int replaced = 0);

 private:
  void writeBlock();
  // Waits until the block handed to the writing thread is written.
  void waitForWriting();

  QString destination_;
  QByteArray block_;
  std::optional<AtomicFileWriter> file_;  // opened with the first bytes
  QByteArray writing_;                    // the block the writing thread writes
  std::thread writer_;
  int replaced_ = 0;
};

// Ends the result with a failure of the whole export: the records stay as they are.
void failResult(QVariantMap& result, const PelluxError& error);

}  // namespace ExportFrame
