#pragma once

#include <QString>

class AccountSide;

// The service account the user logged in with: the mail address and the password, as long as the
// application runs (the account side stores them). The account side hears of every change.
class AccountState {
 public:
  QString pelluxUser() const { return user_; }
  void setPelluxUser(const QString& user);
  QString pelluxPass() const { return password_; }
  void setPelluxPass(const QString& password);
  bool hasPelluxAccount() const { return !user_.isEmpty() && !password_.isEmpty(); }
  // Who hears of changes (none: nobody).
  void setListener(AccountSide* listener) { listener_ = listener; }

 private:
  QString user_;
  QString password_;
  AccountSide* listener_ = nullptr;
};
