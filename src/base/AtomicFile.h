#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Writes a whole file atomically: to a temporary file beside it, synced to disk, that then
// replaces it, and the folder synced too, so a reader never sees half a file and neither a failed
// write nor a crash leaves anything but the old file or the new one. Gives the reason
// ("path: system message") on failure.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes);

// Makes the folder's entries (a file just renamed into it) durable: fsync on the folder.
void syncFolderOf(const QString& path);

// The whole content of a file, or the reason it cannot be read.
std::optional<QByteArray> readWholeFile(const QString& path, QString* error);
