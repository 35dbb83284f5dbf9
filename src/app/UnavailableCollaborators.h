#pragma once

#include "app/Collaborators.h"

class CardList;
class NoticeBoard;

// Stand-ins for collaborators a controller was created without. Each request that needs the
// missing part reports that it is not available, through the controller's notices; stopping
// something that cannot have started does nothing.
class UnavailableAccount : public AccountSide {
 public:
  explicit UnavailableAccount(NoticeBoard& notices) : notices_(notices) {}
  void loadPelluxAccount(std::function<void()> loaded) override {
    if (loaded) loaded();
  }
  void getAccountInformation(bool askedByWindow) override;
  QString accountDescription() const override { return {}; }
  void pelluxUserChanged(const QString&) override {}
  void pelluxPassChanged() override {}

 private:
  NoticeBoard& notices_;
};

class UnavailableScanner : public ScannerSide {
 public:
  explicit UnavailableScanner(NoticeBoard& notices) : notices_(notices) {}
  std::optional<PelluxError> startScannerMonitor() override;
  void stopScannerMonitor() override {}
  void togglePollingHit(OptionalSender sender) override { report(sender); }
  void startPollingHit(OptionalSender sender) override { report(sender); }
  void startReadingHit(OptionalSender sender) override { report(sender); }
  void startCalibrationHit(OptionalSender sender) override { report(sender); }
  void startCleaningHit(OptionalSender sender) override { report(sender); }
  void stopHit(OptionalSender) override {}

 private:
  void report(OptionalSender sender);

  NoticeBoard& notices_;
};

class UnavailableService : public ServiceSide {
 public:
  UnavailableService(NoticeBoard& notices, CardList& cards) : notices_(notices), cards_(cards) {}
  void stopPelluxPolling() override {}
  void uploadNewRecord(const RecordRef& record, NoticeTarget target) override;
  void uploadFileHit(OptionalSender sender) override { report(sender); }
  void getFileIDListHit(OptionalSender sender) override { report(sender); }
  void getFileDataHit(OptionalSender sender) override { report(sender); }
  void deleteFileHit(OptionalSender sender) override { report(sender); }
  void cancelUploadingHit(OptionalSender sender) override { report(sender); }
  void synchronizePelluxHit(OptionalSender sender) override { report(sender); }
  void togglePelluxPollingHit(OptionalSender sender) override { report(sender); }
  void resetLastUpdateTimeForGetFileIDListHit(OptionalSender) override {}
  void ignoreFileStatusErrorHit(OptionalSender) override {}
  void reUploadFileHit(OptionalSender sender) override { report(sender); }
  void startOrStopPelluxPollingIfNeededWithFireNow(bool) override {}
  bool pelluxPolling() const override { return false; }

 private:
  void report(OptionalSender sender);
  NoticeBoard& notices_;
  CardList& cards_;
};

class UnavailableCardList : public CardListSide {
 public:
  explicit UnavailableCardList(NoticeBoard& notices) : notices_(notices) {}
  void deleteLocalFilesHit(OptionalSender sender) override { report(sender); }
  void rotateImageHit(OptionalSender sender) override { report(sender); }
  void copyHit(OptionalSender sender) override { report(sender); }
  void copyImageHit(OptionalSender sender) override { report(sender); }
  bool editSelectedField(int, const QString&) override {
    report(Sender{});
    return false;
  }

 private:
  void report(OptionalSender sender);
  NoticeBoard& notices_;
};

class UnavailableExport : public ExportSide {
 public:
  explicit UnavailableExport(NoticeBoard& notices) : notices_(notices) {}
  void exportToFileHit(OptionalSender sender) override;
  void exportToAddressbookHit(OptionalSender sender) override { exportToFileHit(sender); }
  std::optional<PelluxError> exportFilesToAddressbookAutomatically(const RecordList&) override;

 private:
  NoticeBoard& notices_;
};
