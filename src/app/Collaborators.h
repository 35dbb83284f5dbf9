#pragma once

#include <QString>
#include <optional>

#include "errors/PelluxError.h"
#include "records/Record.h"

// The application controller's collaborators, each reached through one of these interfaces. The
// application object (app/QuilloryApplication) creates the implementations, which live in their
// own folders; a controller created without one uses its unavailable stand-in
// (app/UnavailableCollaborators), which reports a clear error instead of doing nothing.

// The service account (service/PelluxAccount).
class AccountSide {
 public:
  virtual ~AccountSide() = default;
  // Restores the account of the last session: the mail address from the settings, the password
  // from the secret store.
  virtual void loadPelluxAccount() = 0;
  // Checks the account with the service in the background; askedByWindow: its errors come up as
  // alerts on the window.
  virtual void getAccountInformation(bool askedByWindow) = 0;
  // The account as the status line shows it after a synchronisation.
  virtual QString accountDescription() const = 0;
  // The controller's mail address, or its password, has just changed.
  virtual void pelluxUserChanged(const QString& user) = 0;
  virtual void pelluxPassChanged() = 0;
};

// The application's side of the scanner (intake/ScannerCommands).
class ScannerSide {
 public:
  virtual ~ScannerSide() = default;
  // Starts following the scanner's arrival and removal; an error when that cannot start.
  virtual std::optional<PelluxError> startScannerMonitor() = 0;
  virtual void stopScannerMonitor() = 0;
  // Asks the scanner for the next card (the read command without a window asking).
  virtual void startReading() = 0;
};

// The service commands: polling and uploads.
class ServiceSide {
 public:
  virtual ~ServiceSide() = default;
  // Stops the service polling timer.
  virtual void stopPelluxPolling() = 0;
  // Uploads a new card, which the caller has locked; the record is unlocked when this ends.
  virtual void uploadNewRecord(const RecordRef& record) = 0;
};

struct Collaborators {
  AccountSide* account = nullptr;
  ScannerSide* scanner = nullptr;
  ServiceSide* service = nullptr;
};
