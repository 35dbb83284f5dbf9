#include "app/PelluxClientAppDelegate.h"

#include <QUrl>

#include "app/CardListController.h"
#include "app/Notices.h"
#include "app/UnavailableCollaborators.h"
#include "app/UnavailableService.h"
#include "app/UpdateCheck.h"
#include "app/UserInterface.h"
#include "base/AppInfo.h"
#include "base/Format.h"
#include "base/Localization.h"
#include "base/VariantText.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "records/RecordStore.h"

PelluxClientAppDelegate::PelluxClientAppDelegate(UserInterface& ui, PreferenceStore& preferences, RecordStore& store,
                                                 QObject* parent)
    : QObject(parent),
      ui_(ui),
      preferences_(preferences),
      notices_(std::make_unique<Notices>(*this)),
      cardList_(std::make_unique<CardListController>(
          store, CardListController::Needs{ui, preferences, *notices_, progress_, accountState_, current_})),
      updateCheck_(std::make_unique<UpdateCheck>(ui, preferences, progress_)),
      unavailableAccount_(std::make_unique<UnavailableAccount>(*notices_)),
      unavailableScanner_(std::make_unique<UnavailableScanner>(*notices_)),
      unavailableService_(std::make_unique<UnavailableService>(*notices_, *cardList_)),
      unavailableExport_(std::make_unique<UnavailableExport>(*notices_)),
      unavailableCards_(std::make_unique<UnavailableCardList>(*notices_)) {
  setCollaborators({});
}

// Defined here because the header only forward-declares Notices and UpdateCheck, and unique_ptr
// needs the complete types to delete them.
PelluxClientAppDelegate::~PelluxClientAppDelegate() = default;

void PelluxClientAppDelegate::setCollaborators(const Collaborators& collaborators) {
  current_.account = collaborators.account ? collaborators.account : unavailableAccount_.get();
  current_.scanner = collaborators.scanner ? collaborators.scanner : unavailableScanner_.get();
  current_.service = collaborators.service ? collaborators.service : unavailableService_.get();
  current_.exports = collaborators.exports ? collaborators.exports : unavailableExport_.get();
  current_.cards = collaborators.cards ? collaborators.cards : unavailableCards_.get();
  // Set again on every call because the account pointer may just have changed.
  accountState_.setListener(current_.account);
}

// The result holds references to members, so it must not be used after this object is gone. As
// current_ is passed by reference too, a collaborator set later is seen through roles handed out
// earlier.
ControllerRoles PelluxClientAppDelegate::roles() {
  return {ui_, preferences_, *cardList_, *notices_, scannerState_, accountState_, progress_, current_};
}

NoticeBoard& PelluxClientAppDelegate::notices() { return *notices_; }

// ---- application events ----

void PelluxClientAppDelegate::awakeFromNib() {
  scannerState_.reset();
  progress_.setPelluxWorking(false);
  cardList_->resetImageViewRotation();
  ui_.setMainWindowTitle(localized(QLatin1String(AppInfo::kDisplayName)));
  const QString pages = userPageBaseUrl();
  ui_.setLink(UserInterface::Link::Registration, QUrl(localized(pages + QStringLiteral("regist_account.html"))));
  ui_.setLink(UserInterface::Link::PasswordReset, QUrl(localized(pages + QStringLiteral("reset_password.html"))));
}

void PelluxClientAppDelegate::applicationDidFinishLaunching() {
  progress_.setTerminating(false);
  // The rest waits for the update check's answer, and does not run when the user quits for it.
  if (preferences_.boolValue(QLatin1String(kPelluxClientPreference_key_AutoVersionCheck)))
    return updateCheck_->checkUpdateHit(false, [this] { finishLaunching(); });
  // Reached only with the automatic check switched off; otherwise the return above leaves this
  // call to the callback, so start-up runs once.
  finishLaunching();
}

void PelluxClientAppDelegate::finishLaunching() {
  // The card list is opened from the callback, after the password look-up has been answered, so
  // the account is settled before afterListOpened asks whether there is one.
  current_.account->loadPelluxAccount([this] { openAndLogIn(); });
}

void PelluxClientAppDelegate::openAndLogIn() {
  cardList_->openRecordStore([this] { afterListOpened(); });
}

void PelluxClientAppDelegate::afterListOpened() {
  ui_.clearSelection();
  // A monitor that cannot start is reported on the window, but start-up goes on to the log-in.
  if (std::optional<PelluxError> error = current_.scanner->startScannerMonitor())
    notices_->noticeErrors(QVariant::fromValue(*error), localized(QStringLiteral("Scanner Initialization")),
                           kPelluxError_Code_Fatal, NoticeTarget::Window);
  if (accountState_.hasPelluxAccount()) {
    current_.account->getAccountInformation(true);
    return;
  }
  askToLogIn();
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
    // Registering opens the web page and then falls through to the log-in sheet, where the new
    // account can be entered.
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
  // Deactivation can happen while start-up still waits for a callback, before the list has been
  // opened; dataReady holds the save back until then.
  if (cardList_->dataReady() && !progress_.terminating()) cardList_->saveRecords();
}

void PelluxClientAppDelegate::applicationWillTerminate() {
  current_.scanner->stopScannerMonitor();
  if (cardList_->dataReady() && !progress_.terminating()) cardList_->saveRecords();
  // Outside the condition above, so writes begun earlier are waited for even when nothing was
  // saved here.
  cardList_->store().waitForWrites();
  current_.service->stopPelluxPolling();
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

// No continuation is passed, unlike at launch, so a check made by command does not run the rest of
// start-up again.
void PelluxClientAppDelegate::checkUpdateHit(bool bySender) { updateCheck_->checkUpdateHit(bySender); }

void PelluxClientAppDelegate::openUserPage(const QString& page) {
  // Base address and page name are joined before localized is called, so the whole address is the
  // text looked up.
  ui_.openUrl(QUrl(localized(userPageBaseUrl() + page)));
}

QString PelluxClientAppDelegate::userPageBaseUrl() const {
  return PelluxClientPreference::serviceEndpoints(preferences_).userPage;
}

void PelluxClientAppDelegate::showClassificationPreference() {
  ui_.showClassificationWindow(
      cardList_->classificationSelection(),
      localized(
          QStringLiteral("Newly scanned item is classified into this selection, and only record that is classified "
                         "into this selection will be displayed.")),
      [this](const std::optional<QString>& tag) { cardList_->setClassificationTag(tag, false); });
}

void PelluxClientAppDelegate::resetClassification() { cardList_->setClassificationTag(std::nullopt, false); }

void PelluxClientAppDelegate::selectClassificationHit() {
  // The selection is copied into the callback below, so the tag goes to the cards selected when
  // the window was opened, even if the selection changes meanwhile.
  const RecordList selected = ui_.selectedRecords();
  if (selected.isEmpty()) return;
  ui_.showClassificationWindow(
      ClassificationTags::sharedTag(selected), QString(),
      [this, selected](const std::optional<QString>& tag) { cardList_->setClassification(tag, selected); });
}

void PelluxClientAppDelegate::navigateToCheckAccountHit() {
  current_.service->stopPelluxPolling();
  // The sheet changes the mail address and password only when confirmed, so a cancelled sheet
  // leaves them as they were; polling resumes as the settings ask.
  ui_.showAccountSheet(
      accountState_.pelluxUser(),
      [this](const UserInterface::LogIn& logIn) { current_.account->logInAs(logIn.user, logIn.password, true); },
      [this] { current_.service->startOrStopPelluxPollingIfNeededWithFireNow(false); });
}

void PelluxClientAppDelegate::scannerInfoHit(bool onlyOptionKeyHeld) {
  if (onlyOptionKeyHeld) ui_.showAdvancedPreferenceWindow();
}

// ---- notices ----

void PelluxClientAppDelegate::setStatusMessageForSelection() { notices_->setStatusMessageForSelection(); }

void PelluxClientAppDelegate::selectionDidChange() {
  // Must come before the call below: that one may put a card's failure history in the status line,
  // which this message would otherwise overwrite.
  progress_.setStatusMessage(ui_.selectedRecords().isEmpty() ? current_.account->accountDescription() : QString());
  setStatusMessageForSelection();
}
