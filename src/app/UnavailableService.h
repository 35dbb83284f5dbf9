/*
 * Takes the service side's calls with no service behind them: most user commands become a notice,
 * while the polling controls do nothing.
 */
#pragma once

#include "app/UnavailableCollaborators.h"

class CardList;

// The service side's stand-in: a new card marked for upload is let go and keeps waiting.
class UnavailableService : public ServiceSide, Unavailable {
 public:
  UnavailableService(NoticeBoard& notices, CardList& cards) : Unavailable(notices), cards_(cards) {}
  void stopPelluxPolling() override {}
  void uploadNewRecord(const RecordRef& record, NoticeTarget target) override;
  void uploadCardsSavedElsewhere(const RecordList& records, NoticeTarget) override;
  void uploadFileHit(OptionalSender sender) override { report(sender); }
  void getFileIDListHit(OptionalSender sender) override { report(sender); }
  void getFileDataHit(OptionalSender sender) override { report(sender); }
  void deleteFileHit(OptionalSender sender) override { report(sender); }
  void cancelUploadingHit(OptionalSender sender) override { report(sender); }
  void synchronizePelluxHit(OptionalSender sender) override { report(sender); }
  void togglePelluxPollingHit(OptionalSender sender) override { report(sender); }
  // This and the next method stay silent even when given a sender, unlike the other Hit methods.
  void resetLastUpdateTimeForGetFileIDListHit(OptionalSender) override {}
  void ignoreFileStatusErrorHit(OptionalSender) override {}
  void reUploadFileHit(OptionalSender sender) override { report(sender); }
  void startOrStopPelluxPollingIfNeededWithFireNow(bool) override {}
  // Constant, so toggling polling raises a notice but never changes this answer.
  bool pelluxPolling() const override { return false; }

 private:
  // Hides the base class's report, hence the qualified call. A sender holding a value counts as
  // asked by the window, an empty one does not.
  void report(OptionalSender sender) const {
    Unavailable::report(sender.has_value(), kPelluxError_Code_Pellux, "The service is not available.", "PELLUX");
  }
  // Not owned: the list must outlive this object.
  CardList& cards_;
};
