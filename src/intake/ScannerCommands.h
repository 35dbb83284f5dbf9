#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "app/Collaborators.h"
#include "app/ControllerRoles.h"
#include "errors/PelluxError.h"
#include "intake/ScanToCard.h"
#include "scanner/TS860Controller.h"

// The application's side of the scanner, for the window and quillory-cli alike: the scanner
// commands (continuous reading, one card, a test scan, calibration, cleaning, stop), the progress
// sheets that ask for a card or a special sheet, the calibration every scan needs first (stored in
// the settings), the scan parameters from the settings, the scanner's state, and what becomes of
// each scanned card (a JPEG, cropped unless the black-area check refuses it, stored as a card). It
// owns the one scanner controller, whose monitor the application controller starts at launch and
// stops at quit; scanner jobs run on the given runner.
class ScannerCommands : public ScannerSide {
 public:
  ScannerCommands(const ControllerRoles& roles, JobRunner& jobs);
  ~ScannerCommands() override;
  ScannerCommands(const ScannerCommands&) = delete;
  ScannerCommands& operator=(const ScannerCommands&) = delete;

  TS860Controller& scannerController() { return controller_; }
  // Where the scanner session's reports arrive (a test or a benchmark may play the session).
  TS860Delegate& sessionReports();

  std::optional<PelluxError> startScannerMonitor() override;
  void stopScannerMonitor() override;
  void togglePollingHit(OptionalSender sender) override;
  void startPollingHit(OptionalSender sender) override;
  void startReadingHit(OptionalSender sender) override;
  void startCalibrationHit(OptionalSender sender) override;
  void startCleaningHit(OptionalSender sender) override;
  void stopHit(OptionalSender sender) override;

  // Opens the scanner now, without the monitor (quillory-cli's scanner commands); why it could not.
  std::optional<PelluxError> openScanner();
  // Lets the scanner go; a running job keeps it until the job has ended.
  void closeScanner() { controller_.closeScanner(); }
  // Reads one card and hands over its bitmap as scanned instead of storing a card; no calibration
  // is asked for (the stored one is used when there is one).
  void startRawReading(std::function<void(const QByteArray&)> taken, OptionalSender sender);

  bool testscanMode() const { return testscanMode_; }
  // Whether a command's job or its progress sheet is still on.
  bool busy() const { return jobsInFlight_ > 0 || progressSheet_; }
  int cardsRefusedForBlackArea() const { return scanToCard_.refusedForBlackArea(); }
  // What a terminal follows besides the notices: each card stored, a calibration stored, a
  // cleaning finished, and each error of the scanner, also one the window would only have put in
  // its status line.
  struct Observer {
    std::function<void(const RecordRef&)> cardStored = {};
    std::function<void()> calibrated = {};
    std::function<void()> cleaned = {};
    std::function<void(const PelluxError&)> failed = {};
  };
  void setObserver(Observer observer) { observer_ = std::move(observer); }
  // Whether opening the scanner starts continuous reading when the settings ask for it (yes).
  void setStartsPollingWhenOpened(bool starts) { startsPollingWhenOpened_ = starts; }

 private:
  // Takes the scanner session's reports (also defines what each of them does here).
  class Delegate;
  using Command = void (ScannerCommands::*)(OptionalSender);

  void updateScannerWorkingInProgress(int state, const QString& what, NoticeTarget target,
                                      const std::optional<PelluxError>& error = std::nullopt);
  NoticeTarget scannerTarget() const;
  // Whether reports reach the window: while a command runs, or as the settings say.
  bool hasSenderTs860() const;
  int checkScannerCalibrated();
  // True when the scanner is calibrated; else asks, and when the user agrees calibrates first and
  // gives the command again once the calibration has been stored.
  bool calibratedOrCalibrating(Command then, OptionalSender sender);
  bool interruptPollingForSelector(Command command, OptionalSender sender);
  void startSingleOperation(std::optional<PelluxError> (TS860Controller::*start)(), const char* what,
                            const char* sheetTitle, const char* sheetMessage, OptionalSender sender);
  bool refuseUnsuitableSettings(OptionalSender sender);
  std::optional<PelluxError> startJob(std::optional<PelluxError> (TS860Controller::*start)());
  void takeScan(const QByteArray& bitmap);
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
  ScanToCard scanToCard_;
  std::shared_ptr<Delegate> delegate_;
  QObject context_;  // for the calls this schedules on the event loop

  bool progressSheet_ = false;
  bool testscanMode_ = false;
  std::function<void(const QByteArray&)> rawReader_;
  Command scannerStoppedFor_ = nullptr;
  OptionalSender scannerStoppedForSender_;
  // The command a calibration started for runs once the calibration is stored (its state: 0 none,
  // 1 calibrating, 2 stored).
  int calibratingFor_ = 0;
  Command afterCalibration_ = nullptr;
  OptionalSender afterCalibrationSender_;
  int jobsInFlight_ = 0;
  Observer observer_;
  bool startsPollingWhenOpened_ = true;
};
