#include "records/UploadClaims.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "base/Format.h"
#include "base/SystemLog.h"
#include "records/PelluxFileObject.h"

namespace {

// The byte of the claims file that stands for the key: the first bytes of its SHA-256, within
// the range a lock can name. Two cards meet on one byte with a chance of one in 2^62; the one
// claimed second would only wait for the next synchronisation.
off_t byteOf(const QString& key) {
  const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
  quint64 value = 0;
  std::memcpy(&value, digest.constData(), sizeof value);
  return off_t(value & 0x3FFF'FFFF'FFFF'FFFFull);
}

}  // namespace

UploadClaims::~UploadClaims() {
  if (descriptor_ >= 0) ::close(descriptor_);  // lets every claim of this store go
}

QString UploadClaims::keyOf(const Record& card) {
  const QString name = card.string(PelluxFileObject::key_localFilename());
  return name.isEmpty() ? QStringLiteral("id:") + card.string(PelluxFileObject::key_fileID()) : name;
}

bool UploadClaims::lockByte(const QString& key, bool lock) {
  if (!opened_) {
    opened_ = true;
    descriptor_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor_ < 0)
      systemLog(formatted(QStringLiteral("Uploads are not claimed between programs: %@ cannot be opened (%s)."), path_,
                          std::strerror(errno)));
  }
  if (descriptor_ < 0) return true;
  // Locks of the open file, not of the process: they conflict with every other open of the file.
  struct flock region {};
  region.l_type = lock ? F_WRLCK : F_UNLCK;
  region.l_whence = SEEK_SET;
  region.l_start = byteOf(key);
  region.l_len = 1;
  while (::fcntl(descriptor_, F_OFD_SETLK, &region) != 0) {
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EACCES)
      systemLog(formatted(QStringLiteral("The upload claim of %@ failed (%s)."), key, std::strerror(errno)));
    return false;
  }
  return true;
}

bool UploadClaims::claim(const Record& card) {
  const QString key = keyOf(card);
  std::lock_guard guard(mutex_);
  if (held_.contains(key)) return true;
  if (!lockByte(key, true)) return false;
  held_.insert(key);
  return true;
}

void UploadClaims::release(const Record& card) {
  const QString key = keyOf(card);
  std::lock_guard guard(mutex_);
  if (held_.remove(key)) lockByte(key, false);
}
