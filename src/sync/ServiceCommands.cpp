#include "sync/ServiceCommands.h"

#include <algorithm>

#include "app/UserInterface.h"
#include "base/Localization.h"
#include "base/VariantText.h"
#include "records/PelluxFileObject.h"
#include "records/RecordBatchUpdate.h"
#include "records/RecordLocking.h"
#include "records/WorkerResult.h"
#include "service/PelluxAccount.h"

// The polling callback uses work_, which is declared before polling_ and so is destroyed after it;
// keep that order.
ServiceCommands::ServiceCommands(const ControllerRoles& roles, PelluxAccount& account, JobRunner& jobs)
    : ui_(roles.ui),
      cards_(roles.cards),
      notices_(roles.notices),
      accountState_(roles.account),
      account_(account),
      work_(roles, account, jobs),
      polling_(roles.ui, roles.preferences, roles.account, roles.notices,
               [this](bool askedByWindow) { work_.synchronizeOnPellux(askedByWindow); }) {
  // A successful log-in starts polling when the settings ask for it.
  QObject::connect(&account_, &PelluxAccount::loggedIn, &polling_, [this] { polling_.startOrStopIfNeeded(true); });
  // Uploaded cards come back with their fields soon, not only at the next set interval.
  polling_.setAwaitingResults([this] {
    // A card is waiting while it is uploaded and has none of these flags: uploaded alone counts,
    // uploaded and rejected does not. One waiting card is enough to shorten the polling interval.
    const quint32 settled = StatusFlagDownloaded | StatusFlagRejected | StatusFlagDeleted;
    return std::any_of(cards_.records().begin(), cards_.records().end(), [settled](const RecordRef& card) {
      return (card->statusFlags() & StatusFlagUploaded) && !(card->statusFlags() & settled);
    });
  });
  // Any ended operation may have left cards waiting; hurry() itself checks whether the next run
  // needs to come sooner.
  QObject::connect(&work_, &ServiceWork::operationEnded, &polling_, [this] { polling_.hurry(); });
}

void ServiceCommands::uploadNewRecord(const RecordRef& record, NoticeTarget target) {
  work_.uploadLocked({record}, target, ServiceWork::Claimed::BeforeSaved);
}

void ServiceCommands::uploadCardsSavedElsewhere(const RecordList& records, NoticeTarget target) {
  work_.uploadLocked(records, target, ServiceWork::Claimed::Now);
}

// ---- the window's commands ----

void ServiceCommands::uploadFileHit(OptionalSender sender) {
  work_.uploadFiles(ui_.selectedRecords(), sender.has_value());
}

void ServiceCommands::getFileIDListHit(OptionalSender sender) {
  // Stays empty without a sender or with a tag not in the table; the list is then requested
  // without a status filter.
  std::optional<QString> filter;
  for (const auto& [tag, status] : kFileListFilterTags)
    if (sender && sender->tag == tag) filter = QLatin1String(status);
  work_.getFileList(filter, sender.has_value());
}

void ServiceCommands::getFileDataHit(OptionalSender sender) {
  work_.getFilesData(ui_.selectedRecords(), sender.has_value());
}

void ServiceCommands::deleteFileHit(OptionalSender sender) {
  work_.deleteFiles(ui_.selectedRecords(), sender.has_value());
}

QVariantMap ServiceCommands::cancelUploading(const RecordList& records) {
  QVariantList items;
  for (const RecordRef& record : records) {
    const quint32 flags = record->statusFlags();
    // The order of the tests decides the message: a card without the upload mark is "Not
    // uploading." even if it was uploaded before, and one with both flags is "Already uploaded."
    // Otherwise the update clears the upload mark alone and keeps the other bits. Nothing changes
    // on the card until the caller applies the items.
    if (!(flags & StatusFlagUploading))
      items.append(RecordBatchUpdate::failureItem(
          record, PelluxError::pelluxErrorWithCode(kPelluxError_Code_RecordStatus, localized("Not uploading."))));
    else if (flags & StatusFlagUploaded)
      items.append(RecordBatchUpdate::failureItem(
          record, PelluxError::pelluxErrorWithCode(kPelluxError_Code_RecordStatus, localized("Already uploaded."))));
    else
      items.append(RecordBatchUpdate::updateItem(
          record,
          QVariantMap{{PelluxFileObject::key_localStatusFlag(), qlonglong(flags & ~quint32(StatusFlagUploading))}}));
  }
  return {{keyName(kPelluxWorkerResult_Key_updatedRecords), items}};
}

void ServiceCommands::cancelUploadingHit(OptionalSender sender) {
  const char* name = "Cancel PELLUX Uploading";
  RecordList refused;
  const RecordList locked = cards_.locking().lockRecords(ui_.selectedRecords(), &refused);
  // Any problem found by the check ends the whole command: the cards that did get locked are
  // released and no upload mark is taken off.
  if (const std::optional<PelluxError> problem = RecordLocking::checkLockResult(locked, &refused)) {
    cards_.locking().unlockRecords(locked);
    notices_.noticeErrors(QVariant::fromValue(*problem), localized(name), 0, noticeTargetFor(sender.has_value()));
    return;
  }
  const QVariantList items = cancelUploading(locked).value(keyName(kPelluxWorkerResult_Key_updatedRecords)).toList();
  int failed = 0;
  QList<PelluxError> errors;
  cards_.updateRecords(items, localized(name), &failed, &errors);
  // Failures are gathered into one error, such as 2 failed out of 5 items, rather than one notice
  // per card. Without failures an invalid QVariant is passed, so the notice board is called in
  // both cases.
  const std::optional<PelluxError> error =
      failed > 0 ? PelluxError::pelluxErrorFailedOnSomeRecords(failed, items.size(), errors) : std::nullopt;
  notices_.noticeErrors(error ? QVariant::fromValue(*error) : QVariant(), localized(name), kPelluxError_Code_FileAccess,
                        noticeTargetFor(sender.has_value()));
}

void ServiceCommands::synchronizePelluxHit(OptionalSender sender) {
  if (!accountState_.hasPelluxAccount()) return;
  // Cleared before the synchronisation starts, because the chain takes its copy of the account
  // information right at its start.
  if (sender && sender->tag == kFullSynchronizationTag) account_.clearLastUpdateTime();
  work_.synchronizeOnPellux(sender.has_value());
}

void ServiceCommands::togglePelluxPollingHit(OptionalSender) {
  // Switching polling on also synchronises at once instead of waiting for the first interval.
  if (polling_.polling())
    polling_.stop();
  else
    polling_.start(true);
}

void ServiceCommands::resetLastUpdateTimeForGetFileIDListHit(OptionalSender) { account_.clearLastUpdateTime(); }

void ServiceCommands::ignoreFileStatusErrorHit(OptionalSender sender) {
  // A call without a sender, or with another tag, switches the setting off. It is set on the
  // worker class, not on one worker.
  PelluxWorker::setIgnoreFileStatusError(sender && sender->tag == kIgnoreFileStatusErrorTag);
}

void ServiceCommands::reUploadFileHit(OptionalSender sender) {
  const char* name = "ReUpload";
  const bool rework = sender && sender->tag == kReworkTag;
  const RecordList selected = ui_.selectedRecords();
  // The fields chosen in the sheet belong to a single card, so an empty selection and one of
  // several cards are refused with the same error.
  if (selected.size() != 1) {
    notices_.noticeErrors(QVariant::fromValue(PelluxError::pelluxErrorNoTargetRecord()), localized(name),
                          kPelluxError_Code_NoTargetRecord, noticeTargetFor(sender.has_value()));
    return;
  }
  const std::optional<RecordList> locked = work_.lockForCommand(selected, name, sender.has_value());
  if (!locked) return;
  // The sheet's callback captures the card and the rework choice by value, so it can run after
  // this method has returned.
  const RecordRef record = locked->first();
  // The card stays locked while the sheet is open, and then until the worker has finished.
  ui_.showReUploadSheet([this, record, rework](const std::optional<QList<int>>& wrongFields) {
    // No value means the sheet gave no answer, and the card is released silently. An empty list
    // also shows an alert, and the command must then be given again. Only with fields chosen does
    // the card stay locked, as reUploadLocked() takes it over.
    if (!wrongFields || wrongFields->isEmpty()) {
      if (wrongFields)
        ui_.runAlert({localized("No field selected"),
                      localized("Please select one or more errord field and try again."),
                      {},
                      {},
                      {}});
      cards_.locking().unlockRecord(record);
      return;
    }
    QVariantList fields;
    for (int type : *wrongFields) fields.append(type);
    work_.reUploadLocked(record, fields, rework);
  });
}
