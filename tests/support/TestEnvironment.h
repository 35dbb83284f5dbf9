#pragma once

#include <QString>

namespace TestEnvironment {

// Points HOME and the XDG config, data and cache folders at a fresh folder that lives as long as
// the test program, so no test touches the real user's files.
void isolateUserFolders();

// A new empty folder under the test program's private folder.
QString freshFolder();

// The file's inode number, -1 when it does not exist. Files replaced atomically get a new one, so
// comparing it tells whether a file was written again.
qint64 inodeOf(const QString& path);

// Writes a small real image (a light card with a dark band, each call's a pixel apart from the
// last) in the format its name's extension says; gives the path.
QString writeImageFile(const QString& path);

// Peak memory of this process since the last reset, in MiB; reset: starts a new peak from now.
qint64 peakMemoryMiB(bool reset = false);

}  // namespace TestEnvironment
