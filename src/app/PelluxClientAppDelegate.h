#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "app/Collaborators.h"
#include "app/ControllerContext.h"
#include "errors/PelluxError.h"
#include "records/ClassificationTags.h"
#include "records/Record.h"
#include "records/RecordLocking.h"

class Notices;
class PreferenceStore;
class QFileSystemWatcher;
class RecordStore;
class UpdateCheck;
class UserInterface;

// The one application controller: owns the record list and the locks, holds the state the
// windows show (as properties with change signals), runs the start-up, saves the store when the
// application deactivates or quits, and reports every outcome. It talks to the windows only
// through UserInterface, and to the account, the scanner side and the service side through the
// interfaces of app/Collaborators.h, which the application object hands it (setCollaborators).
class QImage;
class PelluxClientAppDelegate : public QObject, public ControllerContext {
  Q_OBJECT
  Q_PROPERTY(QString statusMessage READ statusMessage WRITE setStatusMessage NOTIFY statusMessageChanged)
  Q_PROPERTY(bool scannerConnected READ scannerConnected WRITE setScannerConnected NOTIFY scannerConnectedChanged)
  Q_PROPERTY(bool scannerWorking READ scannerWorking WRITE setScannerWorking NOTIFY scannerWorkingChanged)
  Q_PROPERTY(bool scannerWorkingOne READ scannerWorkingOne WRITE setScannerWorkingOne NOTIFY scannerWorkingOneChanged)
  Q_PROPERTY(bool scannerWorkingInProgress READ scannerWorkingInProgress WRITE setScannerWorkingInProgress NOTIFY
                 scannerWorkingInProgressChanged)
  Q_PROPERTY(bool scannerPolling READ scannerPolling WRITE setScannerPolling NOTIFY scannerPollingChanged)
  Q_PROPERTY(bool pelluxWorking READ pelluxWorking WRITE setPelluxWorking NOTIFY pelluxWorkingChanged)
  Q_PROPERTY(bool hasPelluxAccount READ hasPelluxAccount NOTIFY hasPelluxAccountChanged)
  Q_PROPERTY(bool terminating READ terminating WRITE setTerminating NOTIFY terminatingChanged)
  Q_PROPERTY(bool dataReady READ dataReady NOTIFY dataReadyChanged)
  Q_PROPERTY(bool disableCropBitmapOnceMode READ disableCropBitmapOnceMode WRITE setDisableCropBitmapOnceMode NOTIFY
                 disableCropBitmapOnceModeChanged)
  Q_PROPERTY(int currentImageViewRotation READ currentImageViewRotation NOTIFY currentImageViewRotationChanged)

 public:
  PelluxClientAppDelegate(UserInterface& ui, PreferenceStore& preferences, RecordStore& store,
                          QObject* parent = nullptr);
  ~PelluxClientAppDelegate() override;

  // The collaborators to use from now on; one left out keeps its unavailable stand-in.
  void setCollaborators(const Collaborators& collaborators);

  UserInterface& ui() override { return ui_; }
  PreferenceStore& preferences() override { return preferences_; }
  RecordStore& store() override { return store_; }
  RecordLocking& locking() override { return locking_; }

  // ---- application events ----
  // The main window has been built: the state the windows show is reset and the window titled
  // and linked (the name comes from the platform the controller was first written for).
  void awakeFromNib();
  void applicationDidFinishLaunching();
  void applicationWillResignActive();
  void applicationWillTerminate();
  bool applicationOpenUntitledFile();
  // What the terminal front end runs instead of the window's start-up: the classification and
  // the record list, nothing that needs a window, the scanner or the service.
  void openRecordStore();

  // ---- commands ----
  void showPreference();
  void showAdvancedPreference();
  void showHelp();
  // A diagnostic: writes the settings out and shows the selected cards' keys and values.
  void testHit();
  // bySender: the user asked (Help menu), so "up to date" and failures are shown too.
  void checkUpdateHit(bool bySender);
  void showClassificationPreference();
  void resetClassification();
  // What hides cards from the list, in words ("3 of 120 cards — Suppliers, search “abc”"); empty
  // when every card shows. The search text is the window's.
  QString hiddenCardsSummary(const QString& searchText) const;
  void selectClassificationHit();
  // Stops service polling and shows the log-in sheet; a confirmed sheet logs in with what it holds.
  void navigateToCheckAccountHit();
  // Logs in with the account as it stands (checks it with the service).
  void getAccountInformationHit(OptionalSender sender) { account_->getAccountInformation(sender.has_value()); }
  // The scanner commands (sender: the menu item, toolbar item or button that gave the command).
  // ---- service commands (the service side does them) ----
  void uploadFileHit(OptionalSender sender) { service_->uploadFileHit(sender); }
  void getFileIDListHit(OptionalSender sender) { service_->getFileIDListHit(sender); }
  void getFileDataHit(OptionalSender sender) { service_->getFileDataHit(sender); }
  void deleteFileHit(OptionalSender sender) { service_->deleteFileHit(sender); }
  void cancelUploadingHit(OptionalSender sender) { service_->cancelUploadingHit(sender); }
  void synchronizePelluxHit(OptionalSender sender) { service_->synchronizePelluxHit(sender); }
  void togglePelluxPollingHit(OptionalSender sender) { service_->togglePelluxPollingHit(sender); }
  void resetLastUpdateTimeForGetFileIDListHit(OptionalSender sender) {
    service_->resetLastUpdateTimeForGetFileIDListHit(sender);
  }
  void ignoreFileStatusErrorHit(OptionalSender sender) { service_->ignoreFileStatusErrorHit(sender); }
  void reUploadFileHit(OptionalSender sender) { service_->reUploadFileHit(sender); }
  void exportToFileHit(OptionalSender sender) { exports_->exportToFileHit(sender); }
  void deleteLocalFilesHit(OptionalSender sender) { cards_->deleteLocalFilesHit(sender); }
  void rotateImageHit(OptionalSender sender) { cards_->rotateImageHit(sender); }
  void copyHit(OptionalSender sender) { cards_->copyHit(sender); }
  void copyImageHit(OptionalSender sender) { cards_->copyImageHit(sender); }
  bool editSelectedField(int type, const QString& text) { return cards_->editSelectedField(type, text); }
  void exportToAddressbookHit(OptionalSender sender) { exports_->exportToAddressbookHit(sender); }
  std::optional<PelluxError> exportFilesToAddressbookAutomatically(const RecordList& records) override {
    return exports_->exportFilesToAddressbookAutomatically(records);
  }
  bool pelluxPolling() const { return service_->pelluxPolling(); }

  void togglePollingHit(OptionalSender sender = std::nullopt);
  void startPollingHit(OptionalSender sender = std::nullopt);
  // Reads one card; a test scan when the sender carries the test-scan tag.
  void startReadingHit(OptionalSender sender = std::nullopt);
  void startCalibrationHit(OptionalSender sender = std::nullopt);
  void startCleaningHit(OptionalSender sender = std::nullopt);
  void stopHit(OptionalSender sender = std::nullopt);
  // The scanner information item: with only the Option (Alt) key held it opens the advanced settings.
  void scannerInfoHit(bool onlyOptionKeyHeld);
  // Whether a file can become a card: an image by its extension (jpg, jpeg, png, gif, bmp, tiff).
  static bool acceptsImageFile(const QString& path);
  // Makes a card of an image file, as dropping it on the window does; gives the reason on failure.
  std::optional<PelluxError> importImageFile(const QString& path);
  // A picture copied from another program (a browser, a screenshot tool) made a card, as JPEG.
  std::optional<PelluxError> importPastedImage(const QImage& image);

  // ---- records ----
  const RecordList& records() const override { return records_; }
  void addRecords(const RecordList& records) override;
  // The records the list shows: those of the current classification that pass the search.
  RecordList arrangedRecords() const;
  bool saveRecords() override;
  RecordList updateRecords(const QVariantList& entries, const QString& function, int* errorCount,
                           QList<PelluxError>* errors) override;
  void setClassification(const std::optional<QString>& tag, const RecordList& records);
  // Changes (or, from the start-up, restores) the current classification.
  void setClassificationTag(const std::optional<QString>& tag, bool restoringAtStartUp);
  void setFindPredicate(ClassificationTags::RecordPredicate predicate);
  void updateRecordPredicate();

  // ---- notices ----
  void noticeErrors(const QVariant& errors, const QString& what, qint64 from, NoticeTarget to) override;
  // hasSender: whether background work reports to the window.
  bool hasSender() const override;
  // The account as the status line shows it after a synchronisation.
  QString accountDescription() const;
  void setStatusMessageForSelection();
  // The record table's selection changed: the status line is cleared, and with nothing selected
  // shows the account.
  void selectionDidChange();

  // ---- state ----
  QString statusMessage() const { return statusMessage_; }
  void setStatusMessage(const QString& message) override;
  bool scannerConnected() const override { return scannerConnected_; }
  void setScannerConnected(bool value) override;
  bool scannerWorking() const { return scannerWorking_; }
  void setScannerWorking(bool value) override;
  bool scannerWorkingOne() const override { return scannerWorkingOne_; }
  void setScannerWorkingOne(bool value) override;
  bool scannerWorkingInProgress() const override { return scannerWorkingInProgress_; }
  void setScannerWorkingInProgress(bool value) override;
  bool scannerPolling() const override { return scannerPolling_; }
  void setScannerPolling(bool value) override;
  bool pelluxWorking() const { return pelluxWorking_; }
  void setPelluxWorking(bool value) override;
  bool terminating() const { return terminating_; }
  void setTerminating(bool value);
  bool dataReady() const { return dataReady_; }
  bool disableCropBitmapOnceMode() const override { return disableCropBitmapOnceMode_; }
  void setDisableCropBitmapOnceMode(bool value) override;
  int currentImageViewRotation() const { return currentImageViewRotation_; }
  void setImageViewRotation(int degrees) override;

  QString pelluxUser() const override { return pelluxUser_; }
  void setPelluxUser(const QString& user) override;
  QString pelluxPass() const override { return pelluxPass_; }
  void setPelluxPass(const QString& password) override;
  bool hasPelluxAccount() const override { return !pelluxUser_.isEmpty() && !pelluxPass_.isEmpty(); }

  // The base address of the service's user pages.
  QString userPageBaseUrl() const;

 signals:
  void statusMessageChanged(const QString&);
  void scannerConnectedChanged(bool);
  void scannerWorkingChanged(bool);
  void scannerWorkingOneChanged(bool);
  void scannerWorkingInProgressChanged(bool);
  void scannerPollingChanged(bool);
  void pelluxWorkingChanged(bool);
  void hasPelluxAccountChanged(bool);
  void terminatingChanged(bool);
  void dataReadyChanged(bool);
  void disableCropBitmapOnceModeChanged(bool);
  void currentImageViewRotationChanged(int);
  void pelluxUserChanged(const QString&);
  void pelluxPassChanged(const QString&);
  // The list's records, or the filter that arranges them, changed.
  void recordsChanged();
  // The fields of these records changed in place.
  void recordsUpdated(const RecordList&);
  // The search filter was taken away (a scanned card is to show): the search field empties too.
  void findPredicateCleared();

 private:
  void setFlag(bool& field, bool value, void (PelluxClientAppDelegate::*changed)(bool));
  // Whether the field changed.
  bool setAccountField(QString& field, const QString& value, void (PelluxClientAppDelegate::*changed)(const QString&));
  void loadRecordList();
  // Why no card can be added now (the list not loaded, or unreadable and kept); none when one can.
  std::optional<QString> cardsRefused(const QString& what) const;
  // Stores the image as a new card, lists it (clearing the search when asked, so that it shows),
  // saves the list, and starts its upload when it is marked for one; the upload reports to target.
  std::optional<PelluxError> addCardWithImage(const QByteArray& data, NoticeTarget target, bool clearSearch,
                                              RecordRef* added = nullptr);
  RecordRef addScannedCard(const QByteArray& jpeg, NoticeTarget target) override;
  // Shows what other programs (quillory-cli, a second window) save to the card list, as they save it.
  void followRecordStore();
  void offerToSetAsideUnreadableStore();
  void askToLogIn();
  void openUserPage(const QString& page);

  UserInterface& ui_;
  PreferenceStore& preferences_;
  RecordStore& store_;
  RecordLocking locking_;
  std::unique_ptr<Notices> notices_;
  std::unique_ptr<UpdateCheck> updateCheck_;
  std::unique_ptr<AccountSide> unavailableAccount_;
  std::unique_ptr<ScannerSide> unavailableScanner_;
  std::unique_ptr<ServiceSide> unavailableService_;
  std::unique_ptr<ExportSide> unavailableExport_;
  std::unique_ptr<CardListSide> unavailableCards_;
  AccountSide* account_;
  ScannerSide* scanner_;
  ServiceSide* service_;
  ExportSide* exports_;
  CardListSide* cards_;

  RecordList records_;
  std::unique_ptr<QFileSystemWatcher> dataFolderWatcher_;
  QTimer refreshTimer_;
  ClassificationTags::RecordPredicate findPredicate_;
  ClassificationTags::RecordPredicate recordPredicate_;

  QString statusMessage_;
  bool scannerConnected_ = false;
  bool scannerWorking_ = false;
  bool scannerWorkingOne_ = false;
  bool scannerWorkingInProgress_ = false;
  bool scannerPolling_ = false;
  bool pelluxWorking_ = false;
  bool terminating_ = false;
  bool dataReady_ = false;
  bool disableCropBitmapOnceMode_ = false;
  int currentImageViewRotation_ = 0;
  QString pelluxUser_;
  QString pelluxPass_;
};
