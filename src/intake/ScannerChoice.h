#pragma once

#include <QObject>
#include <memory>
#include <vector>

#include "app/Collaborators.h"
#include "app/ControllerRoles.h"
#include "app/ScannerState.h"
#include "intake/SaneScanning.h"

class ScannerCommands;
class ScannerDeviceMonitor;

// The scanner commands as the window gives them, for whichever scanner the user reads cards with:
// the TS860's own commands, or a session on the chosen SANE device. It keeps the list of scanners
// (looked for away from the main thread, at start, on request and as USB devices come and go) and
// the choice (in the settings).
class ScannerChoice : public ScannerSide {
 public:
  ScannerChoice(const ControllerRoles& roles, ScannerCommands& ts860, JobRunner& jobs);
  ~ScannerChoice() override;
  ScannerChoice(const ScannerChoice&) = delete;
  ScannerChoice& operator=(const ScannerChoice&) = delete;

  // Looks for scanners now, blocking for as long as SANE's backends take: the TS860 when attached
  // (or simulated), then every SANE device. problem: why SANE's search failed, when it did.
  static std::vector<ScannerDevice> findDevices(QString* problem = nullptr);
  // The sessions on SANE devices (the terminal starts its own with the settings it is given).
  SaneScanning& saneScanning() { return saneScanning_; }

  std::optional<PelluxError> startScannerMonitor() override;
  void stopScannerMonitor() override;
  void togglePollingHit(OptionalSender sender) override;
  void startPollingHit(OptionalSender sender) override;
  void startReadingHit(OptionalSender sender) override;
  void startCalibrationHit(OptionalSender sender) override;
  void startCleaningHit(OptionalSender sender) override;
  void stopHit(OptionalSender sender) override;
  void chooseScannerDevice(const QString& name) override;
  void refreshScannerDevices() override;

 private:
  void startSaneSession(bool waitForPaper, OptionalSender sender);
  void reportSession(const SaneScanning::Report& report, NoticeTarget target);
  void stopSaneSessionAndWait();

  const ControllerRoles roles_;  // references, copied
  ScannerCommands& ts860_;
  JobRunner& jobs_;
  SaneScanning saneScanning_;
  std::unique_ptr<ScannerDeviceMonitor> usbMonitor_;
  QObject context_;
  bool looking_ = false;
  bool lookAgain_ = false;
};
