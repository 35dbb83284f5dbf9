#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "app/Collaborators.h"
#include "app/ControllerRoles.h"
#include "errors/PelluxError.h"
#include "scanner/TS860Controller.h"

class TS860ScanParamWrapper;

// The application's side of the scanner: the scanner commands (continuous reading, one card, a
// test scan, calibration, cleaning, stop), the progress sheets that ask for a card or a special
// sheet, the calibration every scan needs first, the scan parameters from the settings, the
// scanner's state in the controller and the window, and what becomes of each scanned card (a
// JPEG, cropped unless the black-area check refuses it, stored as a card). It owns the scanner
// controller, whose monitor the application controller starts at launch and stops at quit;
// scanner jobs run on the given runner.
class ScannerCommands : public ScannerSide {
 public:
  ScannerCommands(const ControllerRoles& roles, JobRunner& jobs);
  ~ScannerCommands() override;
  ScannerCommands(const ScannerCommands&) = delete;
  ScannerCommands& operator=(const ScannerCommands&) = delete;

  TS860Controller& scannerController() { return controller_; }

  std::optional<PelluxError> startScannerMonitor() override;
  void stopScannerMonitor() override;
  void togglePollingHit(OptionalSender sender) override;
  void startPollingHit(OptionalSender sender) override;
  void startReadingHit(OptionalSender sender) override;
  void startCalibrationHit(OptionalSender sender) override;
  void startCleaningHit(OptionalSender sender) override;
  void stopHit(OptionalSender sender) override;

  bool testscanMode() const { return testscanMode_; }
  bool progressSheetShown() const { return progressSheet_; }
  // Whether a job started here has not yet reported its end, or a sheet still waits.
  bool busy() const { return jobsInFlight_ > 0 || progressSheet_; }
  // The scans refused so far for too much black area (no card was made of them).
  int cardsRefusedForBlackArea() const { return cardsRefusedForBlackArea_; }
  // Told of each card a scan here stored (not of those another program adds meanwhile).
  void setCardStoredListener(std::function<void(const RecordRef&)> listener) {
    cardStoredListener_ = std::move(listener);
  }
  // Off: an opened scanner never starts reading by itself, whatever "AutoStartScannerReading"
  // says (for a terminal command that reads on request).
  void setStartsPollingWhenOpened(bool starts) { startsPollingWhenOpened_ = starts; }
  // Whether a scanner error comes up as an alert on the main window.
  bool hasSender_ts860() const;
  // Runs the event loop until no progress sheet shows and no single operation runs (or the
  // scanner is gone); gives whether the scanner is still connected.
  bool waitForScannerWorkCompleted();

  // ---- the scanner session's reports, on the main thread while the session waits ----
  void ts860DidOpened();
  void ts860DidClosed();
  void ts860DidStartWorking();
  void ts860DidStopWorking();
  void ts860DidStartPolling();
  void ts860DidStopPolling();
  void ts860Errored(const PelluxError& error);
  void ts860GotPaper(QVariantMap& info);
  void ts860ReadParameter(TS860ScanParamWrapper& parameters);
  void ts860ReadCompleted(const QByteArray& bitmap);
  void ts860CalibrateCompleted(TS860ScanParamWrapper& parameters);

 private:
  class Delegate;
  using Command = void (ScannerCommands::*)(OptionalSender);

  // state > 0: a step runs (status "what ..."); 0: it ended (noticed with the error, or "what
  // Completed."); < 0: only the notice.
  void updateScannerWorkingInProgress(int state, const QString& what, NoticeTarget target,
                                      const std::optional<PelluxError>& error = std::nullopt);
  NoticeTarget scannerTarget() const;
  void reportUnreadableScan();
  // 0 when calibrated; else asks: 1 "Calibration", 3 "Cancel", 2 anything else.
  int checkScannerCalibrated();
  bool checkScannerCalibratedWithWaiting(bool wait);
  // Takes the command over while polling: polling is stopped and the command runs once it has.
  bool interruptPollingForSelector(Command command, OptionalSender sender);
  // A single operation (calibration, cleaning) with its sheet.
  void startSingleOperation(std::optional<PelluxError> (TS860Controller::*start)(), const char* what,
                            const char* sheetTitle, const char* sheetMessage, OptionalSender sender);
  bool refuseUnsuitableSettings(OptionalSender sender);
  // Starts a job on the session, counting it until it reports its end.
  std::optional<PelluxError> startJob(std::optional<PelluxError> (TS860Controller::*start)());
  void startProgressSheet(const QString& title, const QString& message);
  void endProgressSheet(int returnCode);
  void progressSheetDidEnd(int returnCode);
  void updateScannerInfoToolbarItem();
  void updatePollingItem();

  UserInterface& ui_;
  PreferenceStore& preferences_;
  CardList& cards_;
  NoticeBoard& notices_;
  WorkProgress& progress_;
  AccountState& accountState_;
  ScannerState& scannerState_;
  TS860Controller controller_;
  std::shared_ptr<Delegate> delegate_;
  QObject context_;  // for the calls this schedules on the event loop

  bool progressSheet_ = false;
  bool testscanMode_ = false;
  Command scannerStoppedFor_ = nullptr;
  OptionalSender scannerStoppedForSender_;
  int scannerCalibratingForPolling_ = 0;
  int jobsInFlight_ = 0;
  int cardsRefusedForBlackArea_ = 0;
  std::function<void(const RecordRef&)> cardStoredListener_;
  bool startsPollingWhenOpened_ = true;
};
