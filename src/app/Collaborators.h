#pragma once

#include <QMap>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "app/NoticeBoard.h"
#include "errors/PelluxError.h"
#include "records/Record.h"

// The application controller's collaborators, each reached through one of these interfaces. The
// application object (application/QuilloryApplication) creates the implementations, which live in their
// own folders; a controller created without one uses its unavailable stand-in
// (app/UnavailableCollaborators), which reports a clear error instead of doing nothing.

// The service account (service/PelluxAccount).
class AccountSide {
 public:
  virtual ~AccountSide() = default;
  // Restores the account of the last session: the mail address from the settings, the password
  // from the secret store; loaded runs once the secret store has answered.
  virtual void loadPelluxAccount(std::function<void()> loaded) = 0;
  // Checks the account with the service in the background; askedByWindow: its errors come up as
  // alerts on the window.
  virtual void getAccountInformation(bool askedByWindow) = 0;
  // Logs in with the mail address and password: checked with the service first, the account
  // changes to them only once the service accepts them; refused, the previous account stays as it
  // was (the refusal is reported).
  virtual void logInAs(const QString& user, const QString& password, bool askedByWindow) = 0;
  // The account as the status line shows it after a synchronisation.
  virtual QString accountDescription() const = 0;
  // The controller's mail address, or its password, has just changed.
  virtual void pelluxUserChanged(const QString& user) = 0;
  virtual void pelluxPassChanged() = 0;
};

// Who gave a command: a menu item, toolbar item or button of the main window, with its tag. A
// command the program gives itself has no sender.
struct Sender {
  int tag = 0;
};
using OptionalSender = std::optional<Sender>;
// The tag of the commands that ask for a test scan.
inline constexpr int kTestScanTag = 258;

// The application's side of the scanner (intake/ScannerCommands): the scanner commands.
class ScannerSide {
 public:
  virtual ~ScannerSide() = default;
  // Starts following the scanner's arrival and removal; an error when that cannot start.
  virtual std::optional<PelluxError> startScannerMonitor() = 0;
  virtual void stopScannerMonitor() = 0;
  // Continuous reading: stops it when it runs, else starts it.
  virtual void togglePollingHit(OptionalSender sender) = 0;
  virtual void startPollingHit(OptionalSender sender) = 0;
  // Reads one card (a test scan when the sender carries the test-scan tag).
  virtual void startReadingHit(OptionalSender sender) = 0;
  virtual void startCalibrationHit(OptionalSender sender) = 0;
  virtual void startCleaningHit(OptionalSender sender) = 0;
  virtual void stopHit(OptionalSender sender) = 0;
  // Reads cards with this scanner from now on (a name from the scanner state's devices).
  virtual void chooseScannerDevice(const QString& /*name*/) {}
  // Looks for scanners again; the scanner state's devices change once found.
  virtual void refreshScannerDevices() {}
};

// The tags of the service commands' variants.
inline constexpr int kFullSynchronizationTag = 259;
inline constexpr int kIgnoreFileStatusErrorTag = 265;
inline constexpr int kReworkTag = 264;
// getFileIDListHit: the status filter of each tag; any other tag lists without a filter.
inline constexpr std::pair<int, const char*> kFileListFilterTags[] = {
    {11, "accepted"}, {12, "ocring"}, {13, "committed"}, {14, "rejected"}, {15, "removed"}, {19, "all_with_removed"}};

// The service commands, polling and uploads (sync/ServiceCommands).
class ServiceSide {
 public:
  virtual ~ServiceSide() = default;
  // Stops the service polling timer.
  virtual void stopPelluxPolling() = 0;
  // The commands on the cards selected in the window, and on all cards.
  virtual void uploadFileHit(OptionalSender sender) = 0;
  virtual void getFileIDListHit(OptionalSender sender) = 0;
  virtual void getFileDataHit(OptionalSender sender) = 0;
  virtual void deleteFileHit(OptionalSender sender) = 0;
  virtual void cancelUploadingHit(OptionalSender sender) = 0;
  virtual void synchronizePelluxHit(OptionalSender sender) = 0;
  virtual void togglePelluxPollingHit(OptionalSender sender) = 0;
  virtual void resetLastUpdateTimeForGetFileIDListHit(OptionalSender sender) = 0;
  virtual void ignoreFileStatusErrorHit(OptionalSender sender) = 0;
  // The re-upload sheet for the one selected card: report its wrong fields, or (tag 264) have it
  // read again.
  virtual void reUploadFileHit(OptionalSender sender) = 0;
  // Polling as the settings ask, after the log-in sheet was cancelled.
  virtual void startOrStopPelluxPollingIfNeededWithFireNow(bool fireNow) = 0;
  // Whether a synchronisation is scheduled.
  virtual bool pelluxPolling() const = 0;
  // Uploads a new card, which the caller has locked and claimed (UploadClaims) before saving it;
  // the record is unlocked and its claim let go when this ends. Its errors go to the target.
  virtual void uploadNewRecord(const RecordRef& record, NoticeTarget target) = 0;
  // Uploads cards another program saved that wait for their upload, which the caller has locked;
  // those another program is uploading are left to it. Unlocked when this ends.
  virtual void uploadCardsSavedElsewhere(const RecordList& records, NoticeTarget target) = 0;
};

// The export command's tag: the format in the low four bits, and two flags.
inline constexpr int kExportFormatMask = 0xf;
inline constexpr int kExportFormatCsv = 1;
inline constexpr int kExportFormatVCard = 2;
inline constexpr int kExportFormatContactXml = 3;
inline constexpr int kExportSelectedTag = 0x10;  // the selected cards, not all digitized ones
inline constexpr int kExportOnlyNewTag = 0x20;   // leave out cards already exported in the format

// Exports to files (export/ExportCommands).
class ExportSide {
 public:
  virtual ~ExportSide() = default;
  // Asks for a file and exports the cards the tag names to it.
  virtual void exportToFileHit(OptionalSender sender) = 0;
  // Exports the cards the tag names (0x10 the selected ones, 0x20 leaving out those exported
  // before) into the address book.
  virtual void exportToAddressbookHit(OptionalSender sender) = 0;
  // The synchronisation's export of downloaded cards marked for the address book: the cards,
  // locked by the caller, are exported in automatic mode and marked; the errors, when any.
  virtual std::optional<PelluxError> exportFilesToAddressbookAutomatically(const RecordList& records) = 0;
};

// The tag of the delete command that also deletes cards still on the service.
inline constexpr int kDeleteEvenIfOnServiceTag = 260;

// The commands on the card list that are neither service commands nor exports
// (cards/CardListCommands).
class CardListSide {
 public:
  virtual ~CardListSide() = default;
  // Deletes the selected cards and their image files; cards still on the service only with the
  // tag 260.
  virtual void deleteLocalFilesHit(OptionalSender sender) = 0;
  // Turns the selected cards' images by the tag's degrees (clockwise positive).
  virtual void rotateImageHit(OptionalSender sender) = 0;
  // Puts the selected cards' texts (their fields in export order, one a line) on the clipboard.
  virtual void copyHit(OptionalSender sender) = 0;
  // Puts the selected cards' image files on the clipboard.
  virtual void copyImageHit(OptionalSender sender) = 0;
  // A field of the selected cards edited to the text (empty: cleared): stored in each card with
  // the bookkeeping of its search text and status, and saved. False, with the lock error
  // reported, when another command holds one of the cards; then nothing changes.
  virtual bool editSelectedField(int type, const QString& text) = 0;
  // Merges one person's cards into the kept one: each field listed takes the value of the card
  // given for it, every other value goes into the kept card's memo, and the others are left out of
  // lists and exports (their images stay). False, reported, when a card is busy or the list could
  // not be saved.
  virtual bool mergeCardsHit(const RecordRef& kept, const RecordList& others,
                             const QMap<int, RecordRef>& valueFrom) = 0;
  // Undoes the latest merge; false, reported, when there is none.
  virtual bool undoLatestMergeHit() = 0;
};

struct Collaborators {
  AccountSide* account = nullptr;
  ScannerSide* scanner = nullptr;
  ServiceSide* service = nullptr;
  ExportSide* exports = nullptr;
  CardListSide* cards = nullptr;
};
