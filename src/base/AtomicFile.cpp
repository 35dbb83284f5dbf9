/*
 * Replaces files as a whole and reads them as a whole, reporting failures as text for the caller
 * to show.
 */
#include "base/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes) {
  // QSaveFile syncs the temporary file before it renames it over the old one.
  QSaveFile file(path);
  // A short write counts as a failure; without a successful commit() the old file stays in place.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    return QStringLiteral("%1: %2").arg(path, file.errorString());
  syncFolderOf(path);
  return std::nullopt;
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
