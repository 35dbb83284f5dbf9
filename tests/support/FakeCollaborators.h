/*
 * Stands in for the account, scanner and service sides of the controller with one object that does
 * no real work. Requests append a line of text to one shared list, so a test can check both what
 * the controller asked for and in which order across the three sides. Records handed over for
 * upload are also kept. The getters answer with fixed or preset values and leave no trace in the
 * list.
 */
#pragma once

#include <QStringList>
#include <optional>

#include "app/Collaborators.h"

// The controller's collaborators as a test sees them: each request is recorded, and the scanner
// monitor's start fails when told to.
class FakeCollaborators : public AccountSide, public ScannerSide, public ServiceSide {
 public:
  QStringList calls;
  // While empty, starting the monitor succeeds; a test sets it before the start it wants to fail.
  std::optional<PelluxError> monitorFailure;
  QString description = QStringLiteral("taro@example.jp");
  // Both upload methods append here and nothing empties it, so it holds the records of all uploads
  // so far, in order.
  RecordList uploaded;

  // The same object fills all three places, by pointer, so it must outlive every use of the
  // result.
  Collaborators all() { return {this, this, this}; }
  // Counts whole entries only: after "startReading window", count("startReading") is still 0.
  int count(const QString& call) const { return int(calls.count(call)); }

  void loadPelluxAccount(std::function<void()> loaded) override {
    calls << QStringLiteral("loadPelluxAccount");
    // Runs before this method returns, so the caller sees the account loaded at once; an empty
    // function is skipped because calling it would throw.
    if (loaded) loaded();
  }
  void getAccountInformation(bool askedByWindow) override {
    calls << (askedByWindow ? QStringLiteral("getAccountInformation(window)")
                            : QStringLiteral("getAccountInformation"));
  }
  // The password is left out of the entry; a window's login as "a" gives "logInAs(window) a".
  void logInAs(const QString& user, const QString&, bool askedByWindow) override {
    calls << (askedByWindow ? QStringLiteral("logInAs(window) ") : QStringLiteral("logInAs ")) + user;
  }
  QString accountDescription() const override { return description; }
  void pelluxUserChanged(const QString& user) override { calls << QStringLiteral("pelluxUserChanged ") + user; }
  void pelluxPassChanged() override { calls << QStringLiteral("pelluxPassChanged"); }

  // The attempt is recorded even when it fails.
  std::optional<PelluxError> startScannerMonitor() override {
    calls << QStringLiteral("startScannerMonitor");
    return monitorFailure;
  }
  void stopScannerMonitor() override { calls << QStringLiteral("stopScannerMonitor"); }
  // Each scanner command is recorded by its name, with " window" when a window gave it.
  void togglePollingHit(OptionalSender sender) override { record("togglePolling", sender); }
  void startPollingHit(OptionalSender sender) override { record("startPolling", sender); }
  void startReadingHit(OptionalSender sender) override { record("startReading", sender); }
  void startCalibrationHit(OptionalSender sender) override { record("startCalibration", sender); }
  void startCleaningHit(OptionalSender sender) override { record("startCleaning", sender); }
  void stopHit(OptionalSender sender) override { record("stop", sender); }
  // Only the sender's presence counts: "stop" becomes "stop window" with one and stays "stop"
  // without.
  void record(const char* command, OptionalSender sender) {
    calls << QLatin1String(command) + (sender ? QStringLiteral(" window") : QString());
  }

  void stopPelluxPolling() override { calls << QStringLiteral("stopPelluxPolling"); }
  void uploadNewRecord(const RecordRef& record, NoticeTarget) override {
    calls << QStringLiteral("uploadNewRecord");
    uploaded << record;
  }
  // One entry per call, however many records it brings, so the entries can be fewer than the
  // uploaded records.
  void uploadCardsSavedElsewhere(const RecordList& records, NoticeTarget) override {
    calls << QStringLiteral("uploadCardsSavedElsewhere");
    uploaded << records;
  }
  void uploadFileHit(OptionalSender sender) override { record("uploadFileHit", sender); }
  void getFileIDListHit(OptionalSender sender) override { record("getFileIDListHit", sender); }
  void getFileDataHit(OptionalSender sender) override { record("getFileDataHit", sender); }
  void deleteFileHit(OptionalSender sender) override { record("deleteFileHit", sender); }
  void cancelUploadingHit(OptionalSender sender) override { record("cancelUploadingHit", sender); }
  void synchronizePelluxHit(OptionalSender sender) override { record("synchronizePelluxHit", sender); }
  void togglePelluxPollingHit(OptionalSender sender) override { record("togglePelluxPollingHit", sender); }
  void resetLastUpdateTimeForGetFileIDListHit(OptionalSender sender) override {
    record("resetLastUpdateTimeForGetFileIDListHit", sender);
  }
  void ignoreFileStatusErrorHit(OptionalSender sender) override { record("ignoreFileStatusErrorHit", sender); }
  void reUploadFileHit(OptionalSender sender) override { record("reUploadFileHit", sender); }
  void startOrStopPelluxPollingIfNeededWithFireNow(bool fireNow) override {
    calls << QStringLiteral("startOrStopPelluxPollingIfNeeded%1").arg(fireNow ? QStringLiteral(" now") : QString());
  }
  // Stays false even after a request to start polling.
  bool pelluxPolling() const override { return false; }
};
