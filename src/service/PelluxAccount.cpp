/*
 * Keeps the PELLUX log-in in step between the controller, the settings, the secret store and the
 * account map in account_. A log-in runs from logInAs through getAccountInformation to a worker,
 * whose result comes back to checkAccountFinished; that takes the new account in and saves it, or
 * puts the previous one back from trial_. The secret store answers through callbacks, so loads are
 * counted and saves queue behind saving_. userCache_ and passCache_ hold what was last loaded or
 * handed over for saving, which lets an unchanged save end early.
 */
#include "service/PelluxAccount.h"

#include "app/ControllerRoles.h"
#include "base/Format.h"
#include "base/Localization.h"
#include "base/SystemLog.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "protocol/PelluxProtocolConstants.h"
#include "records/WorkerResult.h"
#include "service/PelluxAccountObject.h"
#include "service/PelluxProtocol.h"
#include "service/SecretStore.h"

namespace {

// Turns on null, not on empty: an empty but non-null text stays a value.
std::optional<QString> optionalText(const QString& text) { return text.isNull() ? std::nullopt : std::optional(text); }

// The filters whose watermarks clearLastUpdateTime removes. A filter absent here would keep its
// old watermark after a clear.
const char* const kFileStatusFilters[] = {
    kPelluxProtocolParameter_Status_accepted,  kPelluxProtocolParameter_Status_ocring,
    kPelluxProtocolParameter_Status_committed, kPelluxProtocolParameter_Status_rejected,
    kPelluxProtocolParameter_Status_removed,   kPelluxProtocolParameter_StatusFilter_all_with_removed};

}  // namespace

PelluxAccount::PelluxAccount(const ControllerRoles& roles, SecretStore& secrets, JobRunner& jobs)
    : preferences_(roles.preferences),
      notices_(roles.notices),
      progress_(roles.progress),
      accountState_(roles.account),
      secrets_(secrets),
      jobs_(jobs),
      accountMessage_(PelluxAccountObject::accountDescription(std::nullopt)) {}

// Swaps in the map stored under the new address, if there is one. The identifier stays empty until
// a check succeeds.
void PelluxAccount::pelluxUserChanged(const QString& user) {
  accountId_.clear();
  account_ = PelluxAccountObject::loadAccountForAccountId(preferences_, optionalText(user));
}

void PelluxAccount::pelluxPassChanged() { accountId_.clear(); }

QString PelluxAccount::accountDescription() const { return PelluxAccountObject::accountDescription(account_); }

void PelluxAccount::setAccountMessage(const QString& message) {
  if (accountMessage_ == message) return;
  accountMessage_ = message;
  emit accountMessageChanged(message);
}

QString PelluxAccount::keychainServiceName() const {
  return formatted(QStringLiteral("%@ - %@"), QStringLiteral("Quillory"),
                   PelluxClientPreference::serviceEndpoints(preferences_).app);
}

std::optional<QVariantMap> PelluxAccount::loginAccountInfo() const {
  if (!accountState_.hasPelluxAccount()) return std::nullopt;
  QVariantMap info{{QLatin1String(kPelluxProtocolParameter_mailaddress), accountState_.pelluxUser()},
                   {QLatin1String(kPelluxProtocolParameter_password), accountState_.pelluxPass()}};
  if (account_) info.insert(*account_);
  return info;
}

void PelluxAccount::loadPelluxAccount(std::function<void()> loaded) {
  const QString user = preferences_.stringValue(QLatin1String(kPelluxClientPreference_key_pelluxUsername));
  accountState_.setPelluxUser(user);
  userCache_ = optionalText(user);
  // Emptied before the lookup, so that the password of an earlier address is not paired with this
  // one while the store has yet to answer.
  accountState_.setPelluxPass(QString());
  ++secretsPending_;
  const auto finish = [this, loaded = std::move(loaded)] {
    passCache_ = optionalText(accountState_.pelluxPass());
    --secretsPending_;
    if (loaded) loaded();
  };
  // Without an address there is no entry to look for; loaded then runs before this method returns.
  if (user.isEmpty()) return finish();
  secrets_.find(keychainServiceName(), user, this, [this, user, finish](const SecretStore::Lookup& found) {
    // The address may have changed while the store was working; a password found for the old one
    // is then dropped. A lookup that finds nothing leaves the password null.
    if (found.status == SecretStore::Status::Ok && accountState_.pelluxUser() == user)
      accountState_.setPelluxPass(found.secret);
    else if (found.status == SecretStore::Status::Failed)
      systemLog(formatted(QStringLiteral("SecKEychanFindGenericPassword failed: %@"), found.error));
    finish();
  });
}

void PelluxAccount::savePelluxAccount(std::function<void()> saved) {
  // One save at a time, so that a log-out's delete cannot come before a log-in's store: a save
  // asked for meanwhile runs when this one has ended, with the account as it is then.
  if (saving_) {
    queuedSaves_.push_back(std::move(saved));
    return;
  }
  const QString user = accountState_.pelluxUser(), pass = accountState_.pelluxPass();
  // A cached password belongs to the cached address. Going from address A to B with the same
  // password, the reset makes unchanged false below, so the password is handled for B as well.
  if (!userCache_ || *userCache_ != user) {
    preferences_.setValue(QLatin1String(kPelluxClientPreference_key_pelluxUsername), user);
    userCache_ = user;
    passCache_.reset();
  }
  // A null password does not count as unchanged, so a log-out gets as far as the removal below.
  const bool unchanged = passCache_ && !pass.isNull() && *passCache_ == pass;
  passCache_ = optionalText(pass);
  // This way out leaves passwordNotStored_ as the last full save set it: a repeated check with the
  // same password still reports that it was not kept.
  if (unchanged || user.isEmpty()) {
    if (saved) saved();
    return;
  }
  const QString service = keychainServiceName();
  const bool keep =
      preferences_.boolValue(QLatin1String(kPelluxClientPreference_key_SavePelluxPassword)) && !pass.isEmpty();
  saving_ = true;
  // The lookup comes first because its answer decides whether there is an entry to remove. After a
  // failed lookup a password to keep is still offered to the store, but nothing is removed.
  secrets_.find(service, user, this, [=, this](const SecretStore::Lookup& existing) {
    const auto finish = [this, saved] {
      // Lowered before saved runs: if saved asks for a save itself, that one can start, and
      // runQueuedSaves then lines the waiting ones up behind it.
      saving_ = false;
      if (saved) saved();
      runQueuedSaves();
    };
    if (existing.status == SecretStore::Status::Failed)
      systemLog(formatted(QStringLiteral("SecKeychainFindGenericPassword failed: %@"), existing.error));
    const bool stored = existing.status == SecretStore::Status::Ok;
    passwordNotStored_.reset();
    if (keep) {
      secrets_.store(service, user, pass, this, [=, this](const std::optional<QString>& failure) {
        if (failure) {
          systemLog(formatted(stored ? QStringLiteral("SecKeychainItemModifyAttributesAndData failed: %@")
                                     : QStringLiteral("SecKeychainAddGenericPassword failed: %@"),
                              *failure));
          passwordNotStored_ = localized(
              QStringLiteral("The password was not stored: the keyring (the desktop's Secret Service) is not "
                             "available, or its prompt was cancelled. You are logged in only until Quillory ends."));
        }
        finish();
      });
    } else if (stored) {
      secrets_.remove(service, user, this, [=](const std::optional<QString>& failure) {
        if (failure) systemLog(formatted(QStringLiteral("SecKeychainItemDelete failed: %@"), *failure));
        finish();
      });
    } else {
      finish();
    }
  });
}

void PelluxAccount::runQueuedSaves() {
  if (queuedSaves_.empty()) return;
  // Three requests made during a save lead to one further save, after which their callbacks run in
  // the order asked. The list is emptied before the call, so later requests form a new batch.
  savePelluxAccount([saved = std::exchange(queuedSaves_, {})] {
    for (const std::function<void()>& each : saved)
      if (each) each();
  });
}

// Removes the stored lower bounds, so the next getFileList given the cleared map sends no
// modifiedAfter for these filters.
void PelluxAccount::clearLastUpdateTime() {
  if (!account_) return;
  account_->remove(PelluxAccountObject::key_lastUpdateTime());
  for (const char* filter : kFileStatusFilters)
    account_->remove(PelluxAccountObject::key_lastUpdateTimeForFileStatus(QLatin1String(filter)));
  PelluxAccountObject::saveAccount(preferences_, account_, optionalText(accountState_.pelluxUser()));
}

void PelluxAccount::mergeAccountEntries(const QVariantMap& entries, const QString& mailAddress) {
  if (!account_) account_ = QVariantMap();
  account_->insert(entries);
  PelluxAccountObject::saveAccount(preferences_, account_, optionalText(mailAddress));
}

void PelluxAccount::getAccountInformation(bool caller) {
  const PelluxWorkerRef worker =
      PelluxWorker::pelluxWorkerWithDelegate(this, jobs_, PelluxClientPreference::serviceEndpoints(preferences_),
                                             localized(QStringLiteral("CheckAccount")), caller);
  worker->startCheckAccountWithAccount(loginAccountInfo().value_or(QVariantMap()));
  progress_.setPelluxWorking(jobs_.running() > 0);
}

void PelluxAccount::logInAs(const QString& user, const QString& password, bool caller) {
  // Taken before the setters, because a changed address makes pelluxUserChanged replace account_.
  // This path saves nothing of the new log-in until takeAccountCheck finds it accepted.
  trial_ = Previous{accountState_.pelluxUser(), accountState_.pelluxPass(), account_};
  accountState_.setPelluxUser(user);
  accountState_.setPelluxPass(password);
  getAccountInformation(caller);
}

std::optional<PelluxError> PelluxAccount::takeAccountCheck(const QVariantMap& result) {
  const QVariantMap target = result.value(QLatin1String(kPelluxWorkerResult_Key_targetAccount)).toMap();
  const QString mail = target.value(QLatin1String(kPelluxProtocolParameter_mailaddress)).toString();
  const QString updatedKey = QLatin1String(kPelluxWorkerResult_Key_updatedAccount);
  if (!result.contains(updatedKey)) {
    const QVariant failure = result.value(QLatin1String(kPelluxWorkerResult_Key_error));
    if (failure.metaType() == QMetaType::fromType<PelluxError>()) return failure.value<PelluxError>();
    return std::nullopt;
  }
  if (!account_) account_ = QVariantMap();
  // Merged and not replaced, so that watermarks already in the map outlive a new check.
  account_->insert(result.value(updatedKey).toMap());
  accountId_ = account_->value(PelluxAccountObject::key_aid()).toString();
  PelluxAccountObject::saveAccount(preferences_, account_, optionalText(mail));
  setAccountMessage(PelluxAccountObject::accountDescription(account_));
  progress_.setStatusMessage(accountMessage_);
  // A password the keyring could not keep is said once the keyring has answered, and the account
  // line says the log-in lasts only this session.
  savePelluxAccount([this] {
    if (!passwordNotStored_) return;
    setAccountMessage(formatted(localized(QStringLiteral("%@ (until Quillory ends: the password was not stored)")),
                                PelluxAccountObject::accountDescription(account_)));
    progress_.setStatusMessage(*passwordNotStored_);
  });
  return std::nullopt;
}

void PelluxAccount::checkAccountFinished(const PelluxWorkerRef& worker, const QVariantMap& result) {
  const std::optional<PelluxError> error = takeAccountCheck(result);
  // A log-in the service refused leaves the account that was there: a mistyped password logs no
  // one out.
  if (const std::optional<Previous> previous = std::exchange(trial_, std::nullopt); previous && error) {
    // account_ comes last: setting the address can reload it through pelluxUserChanged, which
    // would overwrite the restored map. This branch bypasses reportOutcome, so even an account
    // status error causes no log-out here.
    accountState_.setPelluxUser(previous->user);
    accountState_.setPelluxPass(previous->pass);
    account_ = previous->account;
    notices_.noticeErrors(QVariant::fromValue(*error), worker->name(), kPelluxError_Code_Pellux,
                          noticeTargetFor(worker->caller()));
  } else {
    reportOutcome(worker, error);
  }
  progress_.setPelluxWorking(jobs_.running() > 0);
  // Only a check of its own is a log-in: the check that opens every synchronisation leaves the
  // polling as the user set it.
  if (!error) emit loggedIn();
  emit accountChecked(!error);
}

void PelluxAccount::reportOutcome(const PelluxWorkerRef& worker, const std::optional<PelluxError>& error) {
  if (!error) return;
  if (PelluxError::accountStatusError(*error)) logOut();
  notices_.noticeErrors(QVariant::fromValue(*error), worker->name(), kPelluxError_Code_Pellux,
                        noticeTargetFor(worker->caller()));
}

// The null password drives the removal: savePelluxAccount reads it from the controller, finds
// nothing to keep and deletes a stored entry. The account map is dropped from memory but stays in
// the settings, so its watermarks return when the same address is loaded again.
void PelluxAccount::logOut() {
  accountState_.setPelluxPass(QString());
  savePelluxAccount();
  account_.reset();
  setAccountMessage(PelluxAccountObject::accountDescription(std::nullopt));
  progress_.setStatusMessage(accountMessage_);
}
