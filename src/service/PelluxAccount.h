#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

#include "app/ControllerRoles.h"
#include "errors/PelluxError.h"
#include "service/PelluxWorker.h"

class JobRunner;
class SecretStore;

// The account side of the application controller: the credentials (the password in the desktop's
// secret store, never in a file), the account map of the mail address, the account check with
// the service and the log-out when the service no longer knows the account. The controller's mail
// address and password stay its own; it tells the account when they change. Account checks run as
// jobs of the given runner.
class PelluxAccount : public QObject, public PelluxWorkerDelegate, public AccountSide {
  Q_OBJECT
  Q_PROPERTY(QString accountMessage READ accountMessage NOTIFY accountMessageChanged)
 public:
  PelluxAccount(const ControllerRoles& roles, SecretStore& secrets, JobRunner& jobs);

  void loadPelluxAccount(std::function<void()> loaded) override;
  // Stores the mail address in the settings and the password in the secret store (or deletes it
  // there when passwords are not to be kept); saved runs once the store has answered.
  void savePelluxAccount(std::function<void()> saved = {});
  // Whether the secret store has yet to answer a load or a save.
  bool secretsPending() const { return secretsPending_ > 0 || saving_; }
  // "Quillory - " followed by the request endpoint: a changed endpoint finds no stored password.
  QString keychainServiceName() const;
  // The mail address, the password and the account map's entries; none without an account.
  std::optional<QVariantMap> loginAccountInfo() const;
  // Forgets the file-list watermarks of the account.
  void clearLastUpdateTime();
  // Takes entries into the account map (a file list's new watermark) and stores the map under
  // the mail address the call was made with.
  void mergeAccountEntries(const QVariantMap& entries, const QString& mailAddress);
  // Checks the account with the service on a worker; caller: a window asked.
  void getAccountInformation(bool caller) override;
  void logInAs(const QString& user, const QString& password, bool caller) override;
  QString accountDescription() const override;
  void pelluxUserChanged(const QString& user) override;
  void pelluxPassChanged() override;
  // Logs out: the password is forgotten (and deleted from the secret store), the account map
  // dropped. What follows the service's answer that it knows no such account, and the user's own
  // log-out.
  void logOut();

  std::optional<QVariantMap> pelluxAccount() const { return account_; }
  QString pelluxAccountId() const { return accountId_; }
  QString accountMessage() const { return accountMessage_; }
  // Why the password of the last log-in could not be kept (no keyring); none when it was kept or
  // was not to be kept.
  std::optional<QString> passwordNotStored() const { return passwordNotStored_; }

  // Takes in the result of an account check (the account map stored, or the error); gives the
  // error.
  std::optional<PelluxError> takeAccountCheck(const QVariantMap& result);

  QObject* delegateObject() override { return this; }
  void checkAccountFinished(const PelluxWorkerRef& worker, const QVariantMap& result) override;

 signals:
  void accountMessageChanged(const QString&);
  // An account check of the account's own ended: logged in, or not (the error was reported).
  void accountChecked(bool loggedIn);
  // An account check of the account's own succeeded (a log-in; not the check that opens a
  // synchronisation).
  void loggedIn();

 private:
  void setAccountMessage(const QString& message);
  void runQueuedSaves();
  // Reports a finished single command: its error, with the log-out first for an unknown account.
  void reportOutcome(const PelluxWorkerRef& worker, const std::optional<PelluxError>& error);

  PreferenceStore& preferences_;
  NoticeBoard& notices_;
  WorkProgress& progress_;
  AccountState& accountState_;
  SecretStore& secrets_;
  JobRunner& jobs_;
  std::optional<QString> userCache_;
  std::optional<QString> passCache_;
  std::optional<QVariantMap> account_;
  QString accountId_;
  QString accountMessage_;
  std::optional<QString> passwordNotStored_;
  // The account before a log-in the service has yet to accept; restored when it refuses.
  struct Previous {
    QString user, pass;
    std::optional<QVariantMap> account;
  };
  std::optional<Previous> trial_;
  int secretsPending_ = 0;  // loads waiting for the secret store
  bool saving_ = false;
  std::vector<std::function<void()>> queuedSaves_;  // what each save asked for meanwhile wants run
};
