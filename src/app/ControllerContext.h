#pragma once

#include <QString>
#include <QVariant>

#include "errors/PelluxError.h"
#include "records/Record.h"

class QByteArray;
class PreferenceStore;
class RecordLocking;
class RecordStore;
class UserInterface;

// Where a notice goes: the status line and the log only, or also an alert on the window that
// asked for the operation.
enum class NoticeTarget { StatusLine, Window };

// What the controller's collaborators (the account, the scanner side, the service side) may use of
// the application controller. The controller implements it; collaborators are given it when the
// application object creates them, so none of them depends on the controller's own library.
class ControllerContext {
 public:
  virtual ~ControllerContext() = default;

  virtual PreferenceStore& preferences() = 0;
  virtual UserInterface& ui() = 0;
  virtual RecordLocking& locking() = 0;

  // The card list and where it is stored.
  virtual const RecordList& records() const = 0;
  virtual RecordStore& store() = 0;
  // Applies a command's update items to the cards: changes merged, failures noted in the cards,
  // cards removed where asked, locks released, the list saved. Gives the cards that changed;
  // errorCount receives the items that failed, errors their errors.
  virtual RecordList updateRecords(const QVariantList& entries, const QString& function, int* errorCount,
                                   QList<PelluxError>* errors) = 0;
  // Appends new cards to the list and saves it.
  virtual void addRecords(const RecordList& records) = 0;
  // Saves the card list as it stands; false when it could not be saved (the failure is reported).
  virtual bool saveRecords() = 0;

  // Reports an outcome: errors is one PelluxError, a list of them, or anything else for none; what
  // is the operation's localized name; from is the operation's kind (an error code).
  virtual void noticeErrors(const QVariant& errors, const QString& what, qint64 from, NoticeTarget to) = 0;
  // Whether background work reports to the window (background errors shown, main window visible).
  virtual bool hasSender() const = 0;
  // Shows the image view turned clockwise by the degrees from the card's stored orientation.
  virtual void setImageViewRotation(int degrees) = 0;
  virtual void setStatusMessage(const QString& message) = 0;

  virtual QString pelluxUser() const = 0;
  virtual void setPelluxUser(const QString& user) = 0;
  virtual QString pelluxPass() const = 0;
  virtual void setPelluxPass(const QString& password) = 0;
  virtual bool hasPelluxAccount() const = 0;
  virtual void setPelluxWorking(bool working) = 0;

  virtual bool scannerConnected() const = 0;
  virtual void setScannerConnected(bool connected) = 0;
  virtual void setScannerWorking(bool working) = 0;
  virtual bool scannerWorkingOne() const = 0;
  virtual void setScannerWorkingOne(bool workingOne) = 0;
  virtual bool scannerWorkingInProgress() const = 0;
  virtual void setScannerWorkingInProgress(bool inProgress) = 0;
  virtual bool scannerPolling() const = 0;
  virtual void setScannerPolling(bool polling) = 0;
  virtual bool disableCropBitmapOnceMode() const = 0;
  virtual void setDisableCropBitmapOnceMode(bool disable) = 0;

  // The synchronisation's export into the address book (see ExportSide).
  virtual std::optional<PelluxError> exportFilesToAddressbookAutomatically(const RecordList& records) = 0;

  // Makes a card of a scanned image: stored, added to the list with the search cleared so that it
  // shows, the list saved, and its upload started when it is marked for one and an account
  // exists. A failure is noticed to the target. Gives the card, none when it was not stored.
  virtual RecordRef addScannedCard(const QByteArray& jpeg, NoticeTarget target) = 0;
};

// The target of a notice for an operation that a window did, or did not, ask for.
inline NoticeTarget noticeTargetFor(bool askedByWindow) {
  return askedByWindow ? NoticeTarget::Window : NoticeTarget::StatusLine;
}
