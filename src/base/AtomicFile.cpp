#include "base/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes) {
  AtomicFileWriter file(path);
  file.write(bytes);
  return file.commit();
}

AtomicFileWriter::AtomicFileWriter(const QString& path) : path_(path), file_(path) {
  // Unbuffered: each piece goes to the system as it comes, nothing is held back in Qt's buffer.
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) fail();
}

void AtomicFileWriter::write(QByteArrayView bytes) {
  if (failure_ || bytes.isEmpty()) return;
  errno = 0;
  if (file_.write(bytes.data(), bytes.size()) != bytes.size()) {
    // The system's reason ("No space left on device"): Qt's own says only that the write failed.
    if (errno != 0) failure_ = QStringLiteral("%1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
    fail();
    return;
  }
  // Starts writing the piece back without waiting for it, so that the sync at the end finds it
  // written or on its way; a system that does not offer this syncs it all then.
  ::sync_file_range(file_.handle(), written_, bytes.size(), SYNC_FILE_RANGE_WRITE);
  written_ += bytes.size();
}

std::optional<QString> AtomicFileWriter::commit() {
  // QSaveFile syncs the temporary file before it renames it over the old one.
  if (failure_ || !file_.commit()) {
    fail();
    return failure_;
  }
  syncFolderOf(path_);
  return std::nullopt;
}

void AtomicFileWriter::fail() {
  if (!failure_) failure_ = QStringLiteral("%1: %2").arg(path_, file_.errorString());
}

void syncFolderOf(const QString& path) {
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened is skipped, and the write still counts as done.
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

std::optional<QByteArray> readWholeFile(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("%1: %2").arg(path, file.errorString());
    return std::nullopt;
  }
  // An empty file gives an empty array, not nullopt.
  return file.readAll();
}
