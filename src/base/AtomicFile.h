#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSaveFile>
#include <QString>
#include <optional>

// Writes a whole file atomically: to a temporary file beside it, synced to disk, that then
// replaces it, and the folder synced too, so a reader never sees half a file and neither a failed
// write nor a crash leaves anything but the old file or the new one. Gives the reason
// ("path: system message") on failure.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes);

// A file written atomically as above, in pieces as they are made: each piece goes to the temporary
// file at once and the system is asked to start writing it to disk, so that little is left to sync
// when the file is complete. Nothing at the path changes before commit(); a writer destroyed
// without it (after a failure, or a crash) leaves the old file as it was.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const QString& path);
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Appends the bytes. After a failure (a full disk) nothing more is written, and commit() gives
  // the reason.
  void write(QByteArrayView bytes);
  // Syncs the file, puts it in place of the old one and syncs the folder; the reason
  // ("path: system message") on failure, the old file left as it was.
  std::optional<QString> commit();

 private:
  void fail();

  QString path_;
  QSaveFile file_;
  qint64 written_ = 0;
  std::optional<QString> failure_;
};

// Makes the folder's entries (a file just renamed into it) durable: fsync on the folder.
void syncFolderOf(const QString& path);

// The whole content of a file, or the reason it cannot be read.
std::optional<QByteArray> readWholeFile(const QString& path, QString* error);
