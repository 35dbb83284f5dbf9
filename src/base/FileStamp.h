#pragma once

#include <QString>
#include <QtGlobal>

// One version of a file on disk: its inode, size and modification time. A file rewritten or
// replaced (atomically, by any process) gets a new stamp; a missing file has the empty one.
struct FileStamp {
  qint64 inode = -1, size = -1, modifiedNs = -1;
  bool operator==(const FileStamp&) const = default;

  static FileStamp of(const QString& path);
};

// An advisory lock (flock) on a lock file, held while the object lives: processes that share a
// file take it around their read-merge-write so that none overwrites another's change. Blocks
// until the lock is free. Where the lock file cannot be made (a read-only folder) nothing is held
// and the writes that follow fail on their own.
class FileLock {
 public:
  explicit FileLock(const QString& lockPath);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int descriptor_ = -1;
};
