#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "app/AccountState.h"
#include "app/CardListController.h"
#include "app/Collaborators.h"
#include "app/ControllerRoles.h"
#include "app/ScannerState.h"
#include "app/WorkProgress.h"

class Notices;
class PreferenceStore;
class RecordStore;
class UpdateCheck;
class UserInterface;

// The application controller: runs the start-up, saves the card list when the application
// deactivates or quits, and gives the commands that are neither the scanner's, the service's, the
// exports' nor the card list's. It keeps the roles its collaborators are handed (the card list,
// the notices, the scanner's, the account's and the work's state) and the collaborators themselves,
// which the application object hands it (setCollaborators); the windows and quillory-cli call the
// collaborators directly. It talks to the windows only through UserInterface.
class PelluxClientAppDelegate : public QObject {
  Q_OBJECT
 public:
  PelluxClientAppDelegate(UserInterface& ui, PreferenceStore& preferences, RecordStore& store,
                          QObject* parent = nullptr);
  ~PelluxClientAppDelegate() override;

  // The collaborators to use from now on; one left out keeps its unavailable stand-in.
  void setCollaborators(const Collaborators& collaborators);
  // The collaborators at work now, none of them missing.
  const Collaborators& collaborators() const { return current_; }

  // ---- the roles ----
  ControllerRoles roles();
  CardListController& cardList() const { return *cardList_; }
  NoticeBoard& notices();
  ScannerState& scannerState() { return scannerState_; }
  AccountState& accountState() { return accountState_; }
  WorkProgress& progress() { return progress_; }
  PreferenceStore& preferences() { return preferences_; }
  UserInterface& ui() { return ui_; }

  // ---- application events ----
  // The main window has been built: the state the windows show is reset and the window titled
  // and linked (the name comes from the platform the controller was first written for).
  void awakeFromNib();
  void applicationDidFinishLaunching();
  void applicationWillResignActive();
  void applicationWillTerminate();
  bool applicationOpenUntitledFile();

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
  void selectClassificationHit();
  // Stops service polling and shows the log-in sheet; a confirmed sheet logs in with what it holds.
  void navigateToCheckAccountHit();
  // The scanner information item: with only the Option (Alt) key held it opens the advanced settings.
  void scannerInfoHit(bool onlyOptionKeyHeld);
  // The record table's selection changed: the status line is cleared, and with nothing selected
  // shows the account.
  void selectionDidChange();
  // Shows the failure history of the single selected card once, then forgets it.
  void setStatusMessageForSelection();
  // The base address of the service's user pages.
  QString userPageBaseUrl() const;

 private:
  // The start-up after the update check: the account, then (once its password has been looked
  // up) the card list, the scanner and the log-in.
  void finishLaunching();
  void openAndLogIn();
  // The rest of the start-up, once the card list is open: the scanner and the log-in.
  void afterListOpened();
  void askToLogIn();
  void openUserPage(const QString& page);

  UserInterface& ui_;
  PreferenceStore& preferences_;
  ScannerState scannerState_;
  AccountState accountState_;
  WorkProgress progress_;
  Collaborators current_;
  std::unique_ptr<Notices> notices_;
  std::unique_ptr<CardListController> cardList_;
  std::unique_ptr<UpdateCheck> updateCheck_;
  std::unique_ptr<AccountSide> unavailableAccount_;
  std::unique_ptr<ScannerSide> unavailableScanner_;
  std::unique_ptr<ServiceSide> unavailableService_;
  std::unique_ptr<ExportSide> unavailableExport_;
  std::unique_ptr<CardListSide> unavailableCards_;
};
