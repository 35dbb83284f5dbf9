#include "app/PelluxClientAppDelegate.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QUrl>

#include "app/Notices.h"
#include "app/UnavailableCollaborators.h"
#include "app/UpdateCheck.h"
#include "app/UserInterface.h"
#include "base/AppInfo.h"
#include "base/Format.h"
#include "base/Localization.h"
#include "base/VariantText.h"
#include "imagefile/ImageFile.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "records/PelluxFileObject.h"
#include "records/RecordBatchUpdate.h"
#include "records/RecordStore.h"

namespace {

const QStringList kImageExtensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                   QStringLiteral("gif"), QStringLiteral("bmp"),  QStringLiteral("tiff"),
                                   QStringLiteral("tif")};

std::optional<QString> optionalText(const QString& text) { return text.isEmpty() ? std::nullopt : std::optional(text); }

// A pasted picture, or a photo turned upright, is encoded as JPEG; at this quality it loses nothing
// the reader sees.
constexpr int kPictureQuality = 92;

}  // namespace

PelluxClientAppDelegate::PelluxClientAppDelegate(UserInterface& ui, PreferenceStore& preferences, RecordStore& store,
                                                 QObject* parent)
    : QObject(parent),
      ui_(ui),
      preferences_(preferences),
      store_(store),
      locking_(store),
      notices_(std::make_unique<Notices>(*this)),
      updateCheck_(std::make_unique<UpdateCheck>(*this)),
      unavailableAccount_(std::make_unique<UnavailableAccount>(*this)),
      unavailableScanner_(std::make_unique<UnavailableScanner>(*this)),
      unavailableService_(std::make_unique<UnavailableService>(*this)),
      unavailableExport_(std::make_unique<UnavailableExport>(*this)),
      unavailableCards_(std::make_unique<UnavailableCardList>(*this)),
      account_(unavailableAccount_.get()),
      scanner_(unavailableScanner_.get()),
      service_(unavailableService_.get()),
      exports_(unavailableExport_.get()),
      cards_(unavailableCards_.get()) {
  // Cards another Quillory saved meanwhile show at once.
  store_.setMergeListener([this] { emit recordsChanged(); });
  store_.setFailureListener([this](const PelluxError& failure) {
    noticeErrors(QVariant::fromValue(failure), localized(QStringLiteral("Saving the Card List")),
                 kPelluxError_Code_FileAccess, NoticeTarget::StatusLine);
  });
}

PelluxClientAppDelegate::~PelluxClientAppDelegate() {
  store_.waitForWrites();  // the writer hands its merge to records_
  store_.setMergeListener(nullptr);
  store_.setFailureListener(nullptr);
}

void PelluxClientAppDelegate::setCollaborators(const Collaborators& collaborators) {
  account_ = collaborators.account ? collaborators.account : unavailableAccount_.get();
  scanner_ = collaborators.scanner ? collaborators.scanner : unavailableScanner_.get();
  service_ = collaborators.service ? collaborators.service : unavailableService_.get();
  exports_ = collaborators.exports ? collaborators.exports : unavailableExport_.get();
  cards_ = collaborators.cards ? collaborators.cards : unavailableCards_.get();
}

// ---- application events ----

void PelluxClientAppDelegate::awakeFromNib() {
  for (auto setter :
       {&PelluxClientAppDelegate::setScannerConnected, &PelluxClientAppDelegate::setScannerWorking,
        &PelluxClientAppDelegate::setScannerWorkingOne, &PelluxClientAppDelegate::setScannerWorkingInProgress,
        &PelluxClientAppDelegate::setScannerPolling, &PelluxClientAppDelegate::setPelluxWorking})
    (this->*setter)(false);
  currentImageViewRotation_ = 0;
  ui_.setMainWindowTitle(localized(QLatin1String(AppInfo::kDisplayName)));
  const QString pages = userPageBaseUrl();
  ui_.setLink(UserInterface::Link::Registration, QUrl(localized(pages + QStringLiteral("regist_account.html"))));
  ui_.setLink(UserInterface::Link::PasswordReset, QUrl(localized(pages + QStringLiteral("reset_password.html"))));
}

void PelluxClientAppDelegate::applicationDidFinishLaunching() {
  setTerminating(false);
  dataReady_ = false;
  if (preferences_.boolValue(QLatin1String(kPelluxClientPreference_key_AutoVersionCheck))) {
    checkUpdateHit(false);
    if (terminating_) return;
  }
  account_->loadPelluxAccount();
  openRecordStore();
  ui_.clearSelection();
  if (std::optional<PelluxError> error = scanner_->startScannerMonitor())
    noticeErrors(QVariant::fromValue(*error), localized(QStringLiteral("Scanner Initialization")),
                 kPelluxError_Code_Fatal, NoticeTarget::Window);
  if (hasPelluxAccount()) {
    account_->getAccountInformation(true);
    return;
  }
  askToLogIn();
}

void PelluxClientAppDelegate::openRecordStore() {
  setClassificationTag(std::nullopt, true);
  loadRecordList();
  followRecordStore();
  dataReady_ = true;
  emit dataReadyChanged(true);
}

void PelluxClientAppDelegate::loadRecordList() {
  store_.loadRecords(records_);
  // The status texts are derived; they are worked out again in the user's present language.
  for (const RecordRef& record : records_) PelluxFileObject::updateRecordStatus(*record);
  emit recordsChanged();
  if (store_.loadState() == RecordStore::LoadState::Unreadable) return offerToSetAsideUnreadableStore();
  // Images left without a card (a crash between storing an image and saving its card).
  if (const QStringList moved = store_.moveUnreferencedImages(records_); !moved.isEmpty())
    setStatusMessage(formatted(localized(QStringLiteral("%d image file(s) that no card refers to were moved to %@.")),
                               moved.size(), store_.lostAndFoundFolder()));
}

void PelluxClientAppDelegate::followRecordStore() {
  const std::optional<QString> folder = store_.dataDirectory();
  if (!folder || dataFolderWatcher_) return;
  dataFolderWatcher_ = std::make_unique<QFileSystemWatcher>(QStringList{*folder});
  // At most one look every few tenths of a second, however busy the folder is.
  refreshTimer_.setSingleShot(true);
  refreshTimer_.setInterval(200);
  connect(dataFolderWatcher_.get(), &QFileSystemWatcher::directoryChanged, this, [this] {
    if (!refreshTimer_.isActive()) refreshTimer_.start();
  });
  connect(&refreshTimer_, &QTimer::timeout, this, [this] {
    if (!terminating_) store_.refreshRecords(records_);
  });
}

void PelluxClientAppDelegate::offerToSetAsideUnreadableStore() {
  setStatusMessage(store_.loadProblem());
  const UserInterface::Alert alert{
      localized(QStringLiteral("The card list cannot be read")),
      store_.loadProblem() + u'\n' +
          localized(QStringLiteral("Set it aside to start a new card list? It is kept beside the new one.")),
      localized(QStringLiteral("Keep It")),
      localized(QStringLiteral("Set Aside")),
      {}};
  if (ui_.runAlert(alert) != UserInterface::Button::Alternate) return;
  std::optional<PelluxError> error;
  if (store_.setAsideUnreadableRecords(&error))
    setStatusMessage(QString());
  else if (error)
    noticeErrors(QVariant::fromValue(*error), localized(QStringLiteral("Set Aside")), kPelluxError_Code_FileAccess,
                 NoticeTarget::Window);
}

void PelluxClientAppDelegate::askToLogIn() {
  const UserInterface::Alert alert{
      localized(QStringLiteral("Please Log in PELLUX")),
      localized(
          QStringLiteral("Logging in to PELLUX is required to use PELLUX OCR.\nWould you log in PELLUX now?\nPlease "
                         "regist if you do not have PELLUX account.")),
      localized(QStringLiteral("Log in")),
      localized(QStringLiteral("Cancel")),
      localized(QStringLiteral("Regist")),
      UserInterface::Button::Alternate};
  switch (ui_.runAlert(alert)) {
    case UserInterface::Button::Other:
      openUserPage(QStringLiteral("regist_account.html"));
      [[fallthrough]];
    case UserInterface::Button::Default:
      navigateToCheckAccountHit();
      break;
    case UserInterface::Button::Alternate:
      break;
  }
}

void PelluxClientAppDelegate::applicationWillResignActive() {
  if (dataReady_ && !terminating_) saveRecords();
}

void PelluxClientAppDelegate::applicationWillTerminate() {
  scanner_->stopScannerMonitor();
  if (dataReady_ && !terminating_) saveRecords();
  store_.waitForWrites();
  service_->stopPelluxPolling();
}

bool PelluxClientAppDelegate::applicationOpenUntitledFile() {
  ui_.showMainWindow();
  return true;
}

// ---- commands ----

void PelluxClientAppDelegate::showPreference() { ui_.showPreferenceWindow(); }

void PelluxClientAppDelegate::showAdvancedPreference() { ui_.showAdvancedPreferenceWindow(); }

void PelluxClientAppDelegate::showHelp() {
  ui_.openUrl(QUrl(preferences_.stringValue(QStringLiteral("PelluxSupportUrl"))));
}

void PelluxClientAppDelegate::testHit() {
  preferences_.synchronize();
  QVariantList selected;
  for (const RecordRef& record : ui_.selectedRecords()) selected.append(record->values());
  ui_.runAlert(
      {localized(QStringLiteral("This_Is_A_Test")), textOf(selected), localized(QStringLiteral("OK")), {}, {}});
}

void PelluxClientAppDelegate::checkUpdateHit(bool bySender) { updateCheck_->checkUpdateHit(bySender); }

void PelluxClientAppDelegate::openUserPage(const QString& page) {
  ui_.openUrl(QUrl(localized(userPageBaseUrl() + page)));
}

QString PelluxClientAppDelegate::userPageBaseUrl() const {
  return PelluxClientPreference::serviceEndpoints(preferences_).userPage;
}

void PelluxClientAppDelegate::showClassificationPreference() {
  const QString current = preferences_.stringValue(QLatin1String(kPelluxClientPreference_key_ClassificationSelection));
  ui_.showClassificationWindow(
      optionalText(current),
      localized(
          QStringLiteral("Newly scanned item is classified into this selection, and only record that is classified "
                         "into this selection will be displayed.")),
      [this](const std::optional<QString>& tag) { setClassificationTag(tag, false); });
}

void PelluxClientAppDelegate::resetClassification() { setClassificationTag(std::nullopt, false); }

QString PelluxClientAppDelegate::hiddenCardsSummary(const QString& searchText) const {
  const std::optional<QString> classification = ClassificationTags::nameForTag(
      optionalText(preferences_.stringValue(QLatin1String(kPelluxClientPreference_key_ClassificationSelection))),
      ClassificationTags::tags(preferences_));
  QStringList filters;
  if (classification) filters << *classification;
  if (!searchText.trimmed().isEmpty()) filters << localized(QStringLiteral("search “%1”")).arg(searchText.trimmed());
  if (filters.isEmpty()) return {};
  return localized(QStringLiteral("%1 of %2 cards")).arg(arrangedRecords().size()).arg(records_.size()) +
         QStringLiteral(" — ") + filters.join(localized(QStringLiteral(", ")));
}

void PelluxClientAppDelegate::selectClassificationHit() {
  const RecordList selected = ui_.selectedRecords();
  if (selected.isEmpty()) return;
  ui_.showClassificationWindow(
      ClassificationTags::sharedTag(selected), QString(),
      [this, selected](const std::optional<QString>& tag) { setClassification(tag, selected); });
}

void PelluxClientAppDelegate::navigateToCheckAccountHit() {
  service_->stopPelluxPolling();
  // The sheet changes the mail address and password only when confirmed, so a cancelled sheet
  // leaves them as they were; polling resumes as the settings ask.
  ui_.showAccountSheet(
      pelluxUser_,
      [this](const UserInterface::LogIn& logIn) {
        setPelluxUser(logIn.user);
        setPelluxPass(logIn.password);
        account_->getAccountInformation(true);
      },
      [this] { service_->startOrStopPelluxPollingIfNeededWithFireNow(false); });
}

void PelluxClientAppDelegate::togglePollingHit(OptionalSender sender) { scanner_->togglePollingHit(sender); }
void PelluxClientAppDelegate::startPollingHit(OptionalSender sender) { scanner_->startPollingHit(sender); }
void PelluxClientAppDelegate::startReadingHit(OptionalSender sender) { scanner_->startReadingHit(sender); }
void PelluxClientAppDelegate::startCalibrationHit(OptionalSender sender) { scanner_->startCalibrationHit(sender); }
void PelluxClientAppDelegate::startCleaningHit(OptionalSender sender) { scanner_->startCleaningHit(sender); }
void PelluxClientAppDelegate::stopHit(OptionalSender sender) { scanner_->stopHit(sender); }

void PelluxClientAppDelegate::scannerInfoHit(bool onlyOptionKeyHeld) {
  if (onlyOptionKeyHeld) ui_.showAdvancedPreferenceWindow();
}

bool PelluxClientAppDelegate::acceptsImageFile(const QString& path) {
  return kImageExtensions.contains(QFileInfo(path).suffix().toLower());
}

std::optional<QString> PelluxClientAppDelegate::cardsRefused(const QString& what) const {
  if (!dataReady_)
    return formatted(localized(QStringLiteral("%@ was not added: the card list is not loaded yet.")), what);
  if (store_.loadState() == RecordStore::LoadState::Unreadable)
    return formatted(localized(QStringLiteral("%@ was not added: the card list cannot be read. Set it aside "
                                              "(\"Set Aside\", or quillory-cli recover) to add cards.")),
                     what);
  return std::nullopt;
}

std::optional<PelluxError> PelluxClientAppDelegate::addCardWithImage(const QByteArray& data, NoticeTarget target,
                                                                     bool clearSearch, RecordRef* added) {
  const RecordRef record = store_.recordWithImageData(data, preferences_);
  if (!record) return PelluxError::pelluxErrorWithSystemFunction(QStringLiteral("PelluxFileObject with Image"), 0);
  if (added) *added = record;
  records_.append(record);
  if (clearSearch)
    setFindPredicate(nullptr);
  else
    emit recordsChanged();
  if (!saveRecords()) return PelluxError::pelluxErrorWithFilePath(store_.recordsFilePath());
  if ((record->statusFlags() & StatusFlagUploading) && hasPelluxAccount() && locking_.lockRecord(record))
    service_->uploadNewRecord(record, target);
  return std::nullopt;
}

RecordRef PelluxClientAppDelegate::addScannedCard(const QByteArray& jpeg, NoticeTarget target) {
  std::optional<PelluxError> failure;
  RecordRef card;
  if (const std::optional<QString> refused = cardsRefused(localized(QStringLiteral("The scanned card"))))
    failure = PelluxError::pelluxErrorWithCode(kPelluxError_Code_FileAccess, *refused);
  else
    failure = addCardWithImage(jpeg, target, true, &card);  // the new card shows whatever the search held
  if (!failure) return card;
  noticeErrors(QVariant::fromValue(*failure), localized(QStringLiteral("Creating Item")), 0, target);
  return nullptr;
}

std::optional<PelluxError> PelluxClientAppDelegate::importImageFile(const QString& path) {
  if (const std::optional<QString> refused = cardsRefused(path))
    return PelluxError::pelluxErrorWithFilePath(path, *refused);
  const QString notAnImage =
      formatted(localized(QStringLiteral("%@ is not an image file (jpg, jpeg, png, gif, bmp, tiff or tif).")), path);
  if (!acceptsImageFile(path)) return PelluxError::pelluxErrorWithFilePath(path, notAnImage);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return PelluxError::pelluxErrorWithFilePath(path, std::nullopt, file.errorString());
  // The bytes must decode as an image, whatever the file's name says (a small version of it shows
  // that); a photo its camera marked as lying on its side is stored upright.
  const QByteArray data = file.readAll();
  if (const ImageFile::Decoded check = ImageFile::decode(data, 256); check.image.isNull())
    return PelluxError::pelluxErrorWithFilePath(path, check.tooLarge ? check.problem : notAnImage, check.problem);
  const std::optional<QByteArray> upright = ImageFile::uprightBytes(data, kPictureQuality);
  if (!upright) return PelluxError::pelluxErrorWithFilePath(path, notAnImage);
  return addCardWithImage(*upright, NoticeTarget::Window, false);
}

std::optional<PelluxError> PelluxClientAppDelegate::importPastedImage(const QImage& image) {
  const QString what = localized(QStringLiteral("The pasted picture"));
  if (const std::optional<QString> refused = cardsRefused(what))
    return PelluxError::pelluxErrorWithCode(kPelluxError_Code_FileAccess, *refused);
  const std::optional<QByteArray> jpeg = ImageFile::jpegOf(image, kPictureQuality);
  if (!jpeg)
    return PelluxError::pelluxErrorWithCode(kPelluxError_Code_FileAccess,
                                            formatted(localized(QStringLiteral("%@ is not an image.")), what));
  return addCardWithImage(*jpeg, NoticeTarget::Window, false);
}

// ---- records ----

RecordList PelluxClientAppDelegate::arrangedRecords() const {
  if (!recordPredicate_) return records_;
  RecordList shown;
  for (const RecordRef& record : records_)
    if (recordPredicate_(*record)) shown.append(record);
  return shown;
}

bool PelluxClientAppDelegate::saveRecords() { return store_.saveRecords(records_); }

void PelluxClientAppDelegate::addRecords(const RecordList& records) {
  if (records.isEmpty()) return;
  records_.append(records);
  emit recordsChanged();
  saveRecords();
}

RecordList PelluxClientAppDelegate::updateRecords(const QVariantList& entries, const QString& function, int* errorCount,
                                                  QList<PelluxError>* errors) {
  RecordBatchUpdate batch(records_, locking_, store_,
                          {[this] {
                             const RecordList selected = ui_.selectedRecords();
                             return selected.size() == 1 ? selected.first() : RecordRef();
                           },
                           [this](int degrees) { setImageViewRotation(degrees); }});
  const qsizetype before = records_.size();
  const RecordList updated = batch.updateRecords(entries, function, errorCount, errors);
  if (records_.size() != before)
    emit recordsChanged();
  else
    emit recordsUpdated(updated);
  return updated;
}

void PelluxClientAppDelegate::setClassification(const std::optional<QString>& tag, const RecordList& records) {
  ClassificationTags::setClassification(tag, records, records_, store_);
  updateRecordPredicate();
}

void PelluxClientAppDelegate::setClassificationTag(const std::optional<QString>& tag, bool restoringAtStartUp) {
  const QString key = QLatin1String(kPelluxClientPreference_key_ClassificationSelection);
  std::optional<QString> selection = tag;
  if (restoringAtStartUp)
    selection = optionalText(preferences_.stringValue(key));
  else if (tag)
    preferences_.setValue(key, *tag);
  else
    preferences_.removeValue(key);
  QString title = localized(QLatin1String(AppInfo::kDisplayName));
  if (selection) {
    const std::optional<QString> name =
        ClassificationTags::nameForTag(selection, ClassificationTags::tags(preferences_));
    if (name) title += formatted(QStringLiteral(" - %@"), *name);
  }
  ui_.setMainWindowTitle(title);
  updateRecordPredicate();
}

void PelluxClientAppDelegate::setFindPredicate(ClassificationTags::RecordPredicate predicate) {
  findPredicate_ = std::move(predicate);
  updateRecordPredicate();
  if (!findPredicate_) emit findPredicateCleared();
}

void PelluxClientAppDelegate::updateRecordPredicate() {
  recordPredicate_ = ClassificationTags::recordPredicate(
      preferences_.stringValue(QLatin1String(kPelluxClientPreference_key_ClassificationSelection)), findPredicate_);
  emit recordsChanged();
}

// ---- notices ----

void PelluxClientAppDelegate::noticeErrors(const QVariant& errors, const QString& what, qint64 from, NoticeTarget to) {
  notices_->noticeErrors(errors, what, from, to);
}

bool PelluxClientAppDelegate::hasSender() const { return notices_->hasSender(); }

QString PelluxClientAppDelegate::accountDescription() const { return account_->accountDescription(); }

void PelluxClientAppDelegate::setStatusMessageForSelection() { notices_->setStatusMessageForSelection(); }

void PelluxClientAppDelegate::selectionDidChange() {
  setStatusMessage(ui_.selectedRecords().isEmpty() ? accountDescription() : QString());
  setStatusMessageForSelection();
}

// ---- state ----

void PelluxClientAppDelegate::setFlag(bool& field, bool value, void (PelluxClientAppDelegate::*changed)(bool)) {
  if (field == value) return;
  field = value;
  emit(this->*changed)(value);
}

void PelluxClientAppDelegate::setStatusMessage(const QString& message) {
  if (statusMessage_ == message) return;
  statusMessage_ = message;
  emit statusMessageChanged(message);
}

void PelluxClientAppDelegate::setScannerConnected(bool value) {
  setFlag(scannerConnected_, value, &PelluxClientAppDelegate::scannerConnectedChanged);
}
void PelluxClientAppDelegate::setScannerWorking(bool value) {
  setFlag(scannerWorking_, value, &PelluxClientAppDelegate::scannerWorkingChanged);
}
void PelluxClientAppDelegate::setScannerWorkingOne(bool value) {
  setFlag(scannerWorkingOne_, value, &PelluxClientAppDelegate::scannerWorkingOneChanged);
}
void PelluxClientAppDelegate::setScannerWorkingInProgress(bool value) {
  setFlag(scannerWorkingInProgress_, value, &PelluxClientAppDelegate::scannerWorkingInProgressChanged);
}
void PelluxClientAppDelegate::setScannerPolling(bool value) {
  setFlag(scannerPolling_, value, &PelluxClientAppDelegate::scannerPollingChanged);
}
void PelluxClientAppDelegate::setPelluxWorking(bool value) {
  setFlag(pelluxWorking_, value, &PelluxClientAppDelegate::pelluxWorkingChanged);
}
void PelluxClientAppDelegate::setTerminating(bool value) {
  setFlag(terminating_, value, &PelluxClientAppDelegate::terminatingChanged);
}
void PelluxClientAppDelegate::setDisableCropBitmapOnceMode(bool value) {
  setFlag(disableCropBitmapOnceMode_, value, &PelluxClientAppDelegate::disableCropBitmapOnceModeChanged);
}

void PelluxClientAppDelegate::setImageViewRotation(int degrees) {
  // The view turns by the difference; the remainder keeps its sign, so 90 to 270 turns by -180.
  ui_.rotateImageView((currentImageViewRotation_ - degrees) % 360);
  currentImageViewRotation_ = degrees;
  emit currentImageViewRotationChanged(degrees);
}

bool PelluxClientAppDelegate::setAccountField(QString& field, const QString& value,
                                              void (PelluxClientAppDelegate::*changed)(const QString&)) {
  if (field == value && field.isNull() == value.isNull()) return false;
  const bool had = hasPelluxAccount();
  field = value;
  emit(this->*changed)(value);
  if (had != hasPelluxAccount()) emit hasPelluxAccountChanged(hasPelluxAccount());
  return true;
}

void PelluxClientAppDelegate::setPelluxUser(const QString& user) {
  if (setAccountField(pelluxUser_, user, &PelluxClientAppDelegate::pelluxUserChanged))
    account_->pelluxUserChanged(user);
}

void PelluxClientAppDelegate::setPelluxPass(const QString& password) {
  if (setAccountField(pelluxPass_, password, &PelluxClientAppDelegate::pelluxPassChanged))
    account_->pelluxPassChanged();
}
