/*
 * Answers requests for parts that are not there, so that callers can use a collaborator without
 * testing for null. Commands end in Unavailable::report, which picks the notice's target from
 * whether a window asked. Requests with a result return an error, false or an empty text, and
 * those that stop something do nothing.
 */
#pragma once

#include "app/Collaborators.h"

class NoticeBoard;

// Stand-ins for collaborators a controller was created without (the service side's is in
// UnavailableService.h). Each request that needs the missing part reports that it is not
// available, through the controller's notices; stopping something that cannot have started does
// nothing.
class Unavailable {
 public:
  explicit Unavailable(NoticeBoard& notices) : notices_(notices) {}

 protected:
  // Reports that the part is not available: the message (English, localized here) with the
  // error's code, under the operation's name.
  void report(bool askedByWindow, qint64 code, const char* message, const char* what) const;

 private:
  NoticeBoard& notices_;
};

class UnavailableAccount : public AccountSide, Unavailable {
 public:
  using Unavailable::Unavailable;
  // Runs the callback before returning, because start-up continues from it; without the call the
  // record store would not be opened. An empty callback is skipped, since calling an empty
  // std::function throws.
  void loadPelluxAccount(std::function<void()> loaded) override {
    if (loaded) loaded();
  }
  void getAccountInformation(bool askedByWindow) override {
    report(askedByWindow, kPelluxError_Code_Pellux, "The service account is not available.", "CheckAccount");
  }
  void logInAs(const QString&, const QString&, bool askedByWindow) override {
    report(askedByWindow, kPelluxError_Code_Pellux, "The service account is not available.", "CheckAccount");
  }
  // Empty, so the status line stays blank when no card is selected.
  QString accountDescription() const override { return {}; }
  void pelluxUserChanged(const QString&) override {}
  void pelluxPassChanged() override {}
};

class UnavailableScanner : public ScannerSide, Unavailable {
 public:
  using Unavailable::Unavailable;
  std::optional<PelluxError> startScannerMonitor() override;
  void stopScannerMonitor() override {}
  void togglePollingHit(OptionalSender sender) override { report(sender); }
  void startPollingHit(OptionalSender sender) override { report(sender); }
  void startReadingHit(OptionalSender sender) override { report(sender); }
  void startCalibrationHit(OptionalSender sender) override { report(sender); }
  void startCleaningHit(OptionalSender sender) override { report(sender); }
  void stopHit(OptionalSender) override {}

 private:
  // Hides the base class's report of the same name, which is why the call inside is qualified. A
  // sender that is present means a window asked.
  void report(OptionalSender sender) const {
    Unavailable::report(sender.has_value(), kPelluxError_Code_Ts860, "The scanner is not available.", "Scanner Access");
  }
};

class UnavailableCardList : public CardListSide, Unavailable {
 public:
  using Unavailable::Unavailable;
  void deleteLocalFilesHit(OptionalSender sender) override { report(sender); }
  void rotateImageHit(OptionalSender sender) override { report(sender); }
  void copyHit(OptionalSender sender) override { report(sender); }
  void copyImageHit(OptionalSender sender) override { report(sender); }
  // Has no sender parameter, so it passes a Sender of its own and the report counts as asked for
  // by a window. False tells the caller that nothing was edited.
  bool editSelectedField(int, const QString&) override {
    report(Sender{});
    return false;
  }
  // Reports as for a window and returns false, leaving the records unmerged.
  bool mergeCardsHit(const RecordRef&, const RecordList&, const QMap<int, RecordRef>&) override {
    report(Sender{});
    return false;
  }
  bool undoLatestMergeHit() override {
    report(Sender{});
    return false;
  }

 private:
  void report(OptionalSender sender) const {
    Unavailable::report(sender.has_value(), kPelluxError_Code_FileAccess, "The card commands are not available.",
                        "Cards");
  }
};

class UnavailableExport : public ExportSide, Unavailable {
 public:
  using Unavailable::Unavailable;
  void exportToFileHit(OptionalSender sender) override {
    report(sender.has_value(), kPelluxError_Code_FileAccess, "Exporting is not available.", "Export");
  }
  // Shares the file export's answer, so both commands report the same message under the same
  // operation name.
  void exportToAddressbookHit(OptionalSender sender) override { exportToFileHit(sender); }
  std::optional<PelluxError> exportFilesToAddressbookAutomatically(const RecordList&) override;
};
