/*
 * Mirrors one property-list file as a map in memory and checks passwords against salted hashes. A
 * change takes the lock file, then the mutex, brings the map up to date through refresh(), edits
 * it and writes it whole through save(); when writing fails the edit is undone, so map and file
 * stay in step. Logging in takes only the mutex, just long enough to copy one entry.
 */
#include "Accounts.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "base/AtomicFile.h"
#include "base/PropertyList.h"

namespace {

// The iteration count and hash length are not stored with an account, so changing either stops
// every stored hash from matching. The salt length may change, since a stored salt is used at its
// own length.
constexpr int kIterations = 60000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

QByteArray hashOf(const QString& password, const QByteArray& salt) {
  QByteArray hash(kHashBytes, '\0');
  const QByteArray secret = password.toUtf8();
  PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                    int(salt.size()), kIterations, EVP_sha256(), kHashBytes,
                    reinterpret_cast<unsigned char*>(hash.data()));
  return hash;
}

}  // namespace

std::optional<QString> Accounts::load() {
  const std::scoped_lock lock(mutex_);
  return refresh();
}

std::optional<QString> Accounts::refresh() const {
  // The stamp is taken before reading: if the file is replaced in between, the older stamp is
  // recorded and the next call reads again instead of missing the change.
  const FileStamp current = FileStamp::of(file_);
  if (current == read_) return std::nullopt;
  if (!QFile::exists(file_)) {
    accounts_.clear();
    read_ = current;
    return std::nullopt;
  }
  QString error;
  const std::optional<QByteArray> bytes = readWholeFile(file_, &error);
  if (!bytes) return error;
  const PropertyList::ReadResult read = PropertyList::read(*bytes);
  if (!read.ok()) return read.error;
  accounts_ = read.value.toMap();
  read_ = current;
  return std::nullopt;
}

std::optional<QString> Accounts::save() {
  QDir().mkpath(QFileInfo(file_).absolutePath());
  const PropertyList::WriteResult document = PropertyList::write(accounts_);
  if (!document.ok()) return document.error;
  if (std::optional<QString> failure = writeFileAtomically(file_, document.document)) return failure;
  // Marks our own write as already read, so the next refresh() does not parse it again.
  read_ = FileStamp::of(file_);
  return std::nullopt;
}

QVariantMap Accounts::credentials(const QString& password) {
  QByteArray salt(kSaltBytes, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes);
  return {{QStringLiteral("salt"), salt}, {QStringLiteral("hash"), hashOf(password, salt)}};
}

std::optional<QString> Accounts::add(const QString& mail, const QString& password, QString* error) {
  const QString address = mail.trimmed().toLower();
  if (address.isEmpty() || !address.contains(u'@') || password.isEmpty()) {
    *error = QStringLiteral("a mail address and a password are needed");
    return std::nullopt;
  }
  QVariantMap account = credentials(password);
  const QString aid = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
  account.insert(QStringLiteral("aid"), aid);
  QDir().mkpath(QFileInfo(file_).absolutePath());
  // The file lock comes before refresh(), so no other holder of it can write between our reading
  // and our saving. changePassword() takes the two locks in the same order, which rules out a
  // deadlock between them.
  const FileLock betweenProcesses(file_ + QStringLiteral(".lock"));
  const std::scoped_lock lock(mutex_);
  if (const std::optional<QString> failure = refresh()) {
    *error = *failure;
    return std::nullopt;
  }
  if (accounts_.contains(address)) {
    *error = QStringLiteral("%1 already has an account").arg(address);
    return std::nullopt;
  }
  accounts_.insert(address, account);
  if (const std::optional<QString> failure = save()) {
    accounts_.remove(address);
    *error = *failure;
    return std::nullopt;
  }
  return aid;
}

std::optional<QString> Accounts::authenticate(const QString& mail, const QString& password) const {
  QVariantMap account;
  {
    const std::scoped_lock lock(mutex_);
    refresh();  // an unreadable file leaves the accounts last read
    account = accounts_.value(mail.trimmed().toLower()).toMap();
  }
  if (account.isEmpty()) return std::nullopt;
  const QByteArray expected = account.value(QStringLiteral("hash")).toByteArray();
  const QByteArray given = hashOf(password, account.value(QStringLiteral("salt")).toByteArray());
  // The lengths must agree before CRYPTO_memcmp, which reads the same count from both. An entry
  // without a hash has length 0 and so never matches the 32 bytes.
  if (expected.size() != given.size() ||
      CRYPTO_memcmp(expected.constData(), given.constData(), size_t(given.size())) != 0)
    return std::nullopt;
  return account.value(QStringLiteral("aid")).toString();
}

std::optional<QString> Accounts::changePassword(const QString& mail, const QString& oldPassword,
                                                const QString& newPassword) {
  const QString address = mail.trimmed().toLower();
  // authenticate() takes mutex_ itself and the mutex is not recursive, so this must come before
  // the lock below.
  if (!authenticate(address, oldPassword)) return QStringLiteral("the mail address or the password is wrong");
  if (newPassword.isEmpty()) return QStringLiteral("the new password is empty");
  const QVariantMap changed = credentials(newPassword);
  const FileLock betweenProcesses(file_ + QStringLiteral(".lock"));
  const std::scoped_lock lock(mutex_);
  if (const std::optional<QString> failure = refresh()) return failure;
  if (!accounts_.contains(address)) return QStringLiteral("the mail address or the password is wrong");
  const QVariantMap before = accounts_.value(address).toMap();
  QVariantMap account = before;
  // Overwrites salt and hash only; the account keeps its aid.
  account.insert(changed);
  accounts_.insert(address, account);
  if (const std::optional<QString> failure = save()) {
    accounts_.insert(address, before);
    return failure;
  }
  return std::nullopt;
}
