#pragma once

#include <QString>
#include <QVariantMap>
#include <mutex>
#include <optional>

#include "base/FileStamp.h"

// The service's accounts: mail address, a stable account identifier ("aid") and a salted
// password hash (PBKDF2-HMAC-SHA256), kept in one property-list file. Safe to use from several
// threads: the map is guarded, and the slow hashing runs outside the guard. The file is shared
// with other processes (`add-account` beside a running service): it is read again whenever it
// changed, and a change is made to what the file holds under a lock on it, so that none is lost.
class Accounts {
 public:
  explicit Accounts(QString file) : file_(std::move(file)) {}

  // Reads the file; gives the reason when it exists but cannot be read.
  std::optional<QString> load();
  // Adds an account and gives its identifier; none (with the reason) when the address is taken.
  std::optional<QString> add(const QString& mail, const QString& password, QString* error);
  // The account identifier when the address and password match an account.
  std::optional<QString> authenticate(const QString& mail, const QString& password) const;
  // Gives the reason when the old password does not match or the change cannot be stored.
  std::optional<QString> changePassword(const QString& mail, const QString& oldPassword, const QString& newPassword);

 private:
  // Takes in the file when another process changed it since it was last read; the guard is held.
  std::optional<QString> refresh() const;
  std::optional<QString> save();
  static QVariantMap credentials(const QString& password);

  QString file_;
  mutable std::mutex mutex_;
  mutable QVariantMap accounts_;  // mail address → {aid, salt, hash}
  mutable FileStamp read_;        // the version of the file accounts_ holds
};
