#pragma once

#include <memory>
#include <optional>

#include "app/Collaborators.h"
#include "errors/PelluxError.h"
#include "scanner/TS860Controller.h"

class ControllerContext;

// The application's side of the scanner. It owns the scanner controller, whose monitor the
// application controller starts at launch and stops at quit, and it keeps the controller's
// scanner state and status line in step with the scanner being opened, closed and failing.
// Scanning commands and what becomes of a scanned card build on it. Scanner jobs run on the given
// runner.
class ScannerCommands : public ScannerSide {
 public:
  ScannerCommands(ControllerContext& app, JobRunner& jobs);
  ~ScannerCommands();
  ScannerCommands(const ScannerCommands&) = delete;
  ScannerCommands& operator=(const ScannerCommands&) = delete;

  TS860Controller& scannerController() { return controller_; }

  std::optional<PelluxError> startScannerMonitor() override;
  void stopScannerMonitor() override;
  void startReading() override;

 private:
  class Delegate;

  void ts860DidOpened();
  void ts860DidClosed();
  void ts860Errored(const PelluxError& error);
  // Whether a scanner error comes up as an alert on the main window.
  bool hasSender_ts860() const;

  ControllerContext& app_;
  TS860Controller controller_;
  std::shared_ptr<Delegate> delegate_;
};
