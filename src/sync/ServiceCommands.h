#pragma once

#include <QVariantMap>

#include "app/ControllerRoles.h"
#include "sync/ServicePolling.h"
#include "sync/ServiceWork.h"

class JobRunner;
class PelluxAccount;

// The service commands of the main window and of quillory-cli: on the selected cards, or with the
// list's status filter the sender's tag names, they start the service work; they also keep the
// automatic synchronisation. All on the main thread.
class ServiceCommands : public ServiceSide {
 public:
  ServiceCommands(const ControllerRoles& roles, PelluxAccount& account, JobRunner& jobs);

  ServiceWork& work() { return work_; }
  ServicePolling& polling() { return polling_; }

  void stopPelluxPolling() override { polling_.stop(); }
  void uploadFileHit(OptionalSender sender) override;
  void getFileIDListHit(OptionalSender sender) override;
  void getFileDataHit(OptionalSender sender) override;
  void deleteFileHit(OptionalSender sender) override;
  void cancelUploadingHit(OptionalSender sender) override;
  void synchronizePelluxHit(OptionalSender sender) override;
  void togglePelluxPollingHit(OptionalSender sender) override;
  void resetLastUpdateTimeForGetFileIDListHit(OptionalSender sender) override;
  void ignoreFileStatusErrorHit(OptionalSender sender) override;
  void reUploadFileHit(OptionalSender sender) override;
  void startOrStopPelluxPollingIfNeededWithFireNow(bool fireNow) override { polling_.startOrStopIfNeeded(fireNow); }
  bool pelluxPolling() const override { return polling_.polling(); }
  void uploadNewRecord(const RecordRef& record, NoticeTarget target) override;
  void uploadCardsSavedElsewhere(const RecordList& records, NoticeTarget target) override;

  // The update items that take the upload mark off the cards (those not uploaded yet); the
  // others get a failure item.
  static QVariantMap cancelUploading(const RecordList& records);

 private:
  UserInterface& ui_;
  CardList& cards_;
  NoticeBoard& notices_;
  AccountState& accountState_;
  PelluxAccount& account_;
  ServiceWork work_;
  ServicePolling polling_;
};
