/*
 * Builds the main window's menu bar and toolbar and ties their commands to the window, the app
 * delegate and its collaborators. The menus come first: they create the two polling actions that
 * the toolbar shows again, and the Find action whose enabling follows the toolbar's visibility.
 * Most commands pass a Sender whose tag selects the variant, so one method serves several menu
 * entries. Commands that need selected cards are gathered in two lists as they are created. Check
 * marks and scanner commands then follow the signals of the scanner state, and the search field
 * and the card list keep each other in step.
 */
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "app/CardListController.h"
#include "app/PelluxClientAppDelegate.h"
#include "base/Localization.h"
#include "ui/DuplicateReview.h"
#include "ui/MainWindow.h"
#include "ui/RecordSearch.h"

// The main window's menus and toolbar: each command goes to the collaborator that does it.

void MainWindow::buildMenus() {
  QMenu* application = menuBar()->addMenu(localized("&Quillory"));
  // Most Linux desktops have no standard key for preferences: Ctrl+, as elsewhere.
  application->addAction(localized("Preferences…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), &app_,
                         &PelluxClientAppDelegate::showPreference);
  application->addAction(localized("Advanced Preferences…"), &app_, &PelluxClientAppDelegate::showAdvancedPreference);
  application->addAction(localized("Check for Updates…"), [this] { app_.checkUpdateHit(true); });
  application->addSeparator();
  application->addAction(localized("Quit"), QKeySequence::Quit, qApp, &QApplication::quit);

  QMenu* file = menuBar()->addMenu(localized("&File"));
  file->addAction(localized("Import Card Image…"), QKeySequence::Open, this, &MainWindow::chooseImageFiles);
  // While the cursor is in the search field, the standard editing keys belong to it: QLineEdit
  // claims paste, copy, undo, select all and delete before they count as menu shortcuts. The card
  // commands on the same keys get them when the focus is elsewhere.
  file->addAction(localized("Paste Card Image"), QKeySequence::Paste, this, &MainWindow::pasteImage);
  file->addSeparator();
  buildExportMenu(file);

  QMenu* edit = menuBar()->addMenu(localized("&Edit"));
  // Always at hand (Ctrl+Z): with no merge to undo, it says so.
  edit->addAction(localized("Undo Merge"), QKeySequence::Undo,
                  [this] { app_.collaborators().cards->undoLatestMergeHit(); });

  QMenu* cards = menuBar()->addMenu(localized("&Cards"));
  // The search field does not exist yet when this action is made; the lambda reads search_ only
  // when Find is triggered. buildToolbar must therefore have run before the command can be used.
  findAction_ = cards->addAction(localized("Find"), QKeySequence::Find, [this] { search_->setFocus(); });
  // Whatever goes into someCardsActions_ is enabled and disabled together with the selection. A
  // new command on selected cards has to be added to that list as well as to the menu, or its
  // state will not follow the selection.
  someCardsActions_ << cards->addAction(localized("Classify Selected Cards…"), QKeySequence(Qt::CTRL | Qt::Key_K),
                                        &app_, &PelluxClientAppDelegate::selectClassificationHit);
  cards->addSeparator();
  // Copy needs a selected card with text; select all, a card in the list; deselect all, a selection.
  selectAllAction_ = cards->addAction(localized("Select All"), QKeySequence::SelectAll, table_, &QTableView::selectAll);
  deselectAllAction_ = cards->addAction(localized("Deselect All"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A),
                                        table_, &QTableView::clearSelection);
  copyAction_ = cards->addAction(localized("Copy Cards as Text"), QKeySequence::Copy,
                                 [this] { app_.collaborators().cards->copyHit(Sender{}); });
  // For the turns the tag is the angle in degrees: -90 to the left, 90 to the right, 180 for the
  // half turn. All three go through rotateImageHit.
  someCardsActions_ << cards->addAction(localized("Copy Image Files"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C),
                                        [this] { app_.collaborators().cards->copyImageHit(Sender{}); })
                    << cards->addAction(localized("Turn Left"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
                                        [this] { app_.collaborators().cards->rotateImageHit(Sender{-90}); })
                    << cards->addAction(localized("Turn Right"), QKeySequence(Qt::CTRL | Qt::Key_BracketRight),
                                        [this] { app_.collaborators().cards->rotateImageHit(Sender{90}); })
                    << cards->addAction(localized("Half Turn"),
                                        [this] { app_.collaborators().cards->rotateImageHit(Sender{180}); });
  cards->addSeparator();
  // Both delete commands call the same method. Only the tag of the second tells it to delete cards
  // that are on the service too, so the plain Sender here must stay without it.
  someCardsActions_ << cards->addAction(localized("Delete Cards"), QKeySequence::Delete,
                                        [this] { app_.collaborators().cards->deleteLocalFilesHit(Sender{}); })
                    << cards->addAction(
                           localized("Delete Cards Even If on the Service"), QKeySequence(Qt::SHIFT | Qt::Key_Delete),
                           [this] {
                             app_.collaborators().cards->deleteLocalFilesHit(Sender{kDeleteEvenIfOnServiceTag});
                           });
  cards->addSeparator();
  cards->addAction(localized("Find Duplicates…"), this, &MainWindow::reviewDuplicates);
  cards->addSeparator();
  cards->addAction(localized("Choose Classification…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K), &app_,
                   &PelluxClientAppDelegate::showClassificationPreference);
  cards->addAction(localized("Show All Classifications"), &app_, &PelluxClientAppDelegate::resetClassification);

  // These two calls place their menus between Cards and Help, since the menu bar keeps the order
  // of creation. They also set pollingAction_ and syncPollingAction_, which buildToolbar needs.
  buildScannerMenu();
  buildServiceMenu();

  QMenu* help = menuBar()->addMenu(localized("&Help"));
  help->addAction(localized("Quillory Help"), QKeySequence::HelpContents, this, &MainWindow::showHelpPage);
  help->addAction(localized("Service Help Page"), &app_, &PelluxClientAppDelegate::showHelp);
  help->addMenu(localized("Debug"))
      ->addAction(localized("Show Selected Cards as Text"), &app_, &PelluxClientAppDelegate::testHit);
}

// A submenu for each format and for the address book: all digitized cards of the classification or
// the selected ones, each also without the cards already exported there.
void MainWindow::buildExportMenu(QMenu* file) {
  QMenu* exports = file->addMenu(localized("Export"));
  // Object names are not translated, so a lookup by name works whatever language the titles are
  // shown in.
  exports->setObjectName(QStringLiteral("exportMenu"));
  // One row for each file format: the code that starts the tag, the title, which is shown
  // untranslated, and the letter for the shortcut. The letter is used with Ctrl+Shift, where A, B,
  // E, K and R are already taken by other commands of this window; Qt runs neither command when
  // two enabled ones share a key.
  const struct {
    int format;
    const char* name;
    Qt::Key key;
  } formats[] = {{kExportFormatVCard, "vCard", Qt::Key_V},
                 {kExportFormatCsv, "CSV", Qt::Key_C},
                 {kExportFormatContactXml, "ContactXML", Qt::Key_X}};
  for (const auto& format : formats) {
    QMenu* menu = exports->addMenu(QLatin1String(format.name));
    // The actions fire long after this loop has ended, so each lambda keeps its own copy of the
    // code rather than a reference to the table row.
    const int code = format.format;
    menu->addAction(localized("All Cards…"),
                    [this, code] { app_.collaborators().exports->exportToFileHit(Sender{code}); });
    menu->addAction(localized("Selected Cards…"), QKeySequence(Qt::CTRL | Qt::SHIFT | format.key),
                    [this, code] { app_.collaborators().exports->exportToFileHit(Sender{code | kExportSelectedTag}); });
    menu->addAction(localized("All Cards Not Yet Exported…"),
                    [this, code] { app_.collaborators().exports->exportToFileHit(Sender{code | kExportOnlyNewTag}); });
    // The tag is the format code with flags added by bitwise or. For CSV this entry sends
    // kExportFormatCsv | kExportSelectedTag | kExportOnlyNewTag, and "All Cards…" sends
    // kExportFormatCsv alone. A new format code must not share bits with the two flags, or the
    // parts can't be told apart.
    menu->addAction(localized("Selected Cards Not Yet Exported…"), [this, code] {
      app_.collaborators().exports->exportToFileHit(Sender{code | kExportSelectedTag | kExportOnlyNewTag});
    });
  }
  QMenu* book = exports->addMenu(localized("Address Book"));
  // The address book has its own method and needs no format code: the tag holds only the flags,
  // and 0 means all cards, exported before or not.
  book->addAction(localized("All Cards"), [this] { app_.collaborators().exports->exportToAddressbookHit(Sender{0}); });
  book->addAction(localized("Selected Cards"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B),
                  [this] { app_.collaborators().exports->exportToAddressbookHit(Sender{kExportSelectedTag}); });
  book->addAction(localized("All Cards Not Yet Exported"),
                  [this] { app_.collaborators().exports->exportToAddressbookHit(Sender{kExportOnlyNewTag}); });
  book->addAction(localized("Selected Cards Not Yet Exported"), [this] {
    app_.collaborators().exports->exportToAddressbookHit(Sender{kExportSelectedTag | kExportOnlyNewTag});
  });
}

void MainWindow::buildScannerMenu() {
  QMenu* scanner = menuBar()->addMenu(localized("&Scanner"));
  scanner->setObjectName(QStringLiteral("scannerMenu"));
  // A Sender without a tag stands for the plain form of a command. The lambdas copy it, because
  // this local is gone by the time they run.
  const Sender fromWindow{};
  pollingAction_ = scanner->addAction(localized("Auto Scan"), QKeySequence(Qt::CTRL | Qt::Key_R), [this, fromWindow] {
    // Qt has already flipped the check mark when this runs. With polling off, a click checks the
    // item, this line unchecks it again, and the mark comes back only with scannerPollingChanged.
    // If the scanner never starts, the item stays unchecked.
    pollingAction_->setChecked(app_.scannerState().scannerPolling());  // it changes once the scanner says so
    app_.collaborators().scanner->togglePollingHit(fromWindow);
  });
  // Checked while the scanner reads continuously, also where the theme has no stop image.
  pollingAction_->setCheckable(true);
  // setChecked does not emit triggered, so a change reported by the scanner moves the mark without
  // calling togglePollingHit again.
  connect(&app_.scannerState(), &ScannerState::scannerPollingChanged, pollingAction_, &QAction::setChecked);
  QAction* readOne =
      scanner->addAction(localized("Read One Card"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
                         [this, fromWindow] { app_.collaborators().scanner->startReadingHit(fromWindow); });
  QAction* testScan = scanner->addAction(
      localized("Test Scan"), [this] { app_.collaborators().scanner->startReadingHit(Sender{kTestScanTag}); });
  QAction* stop = scanner->addAction(localized("Stop Scanner"), QKeySequence(Qt::CTRL | Qt::Key_Period),
                                     [this, fromWindow] { app_.collaborators().scanner->stopHit(fromWindow); });
  scanner->addSeparator();
  QAction* calibrate = scanner->addAction(localized("Calibrate Scanner…"), [this, fromWindow] {
    app_.collaborators().scanner->startCalibrationHit(fromWindow);
  });
  QAction* clean = scanner->addAction(
      localized("Clean Scanner…"), [this, fromWindow] { app_.collaborators().scanner->startCleaningHit(fromWindow); });
  scanner->addSeparator();
  buildScannerDeviceMenu(scanner->addMenu(localized("Scan With")));
  // The TS860's commands while it is chosen and attached; another scanner is tried when asked.
  const auto enable = [this, readOne, testScan, stop, calibrate, clean] {
    const ScannerState& state = app_.scannerState();
    // With another scanner chosen, Auto Scan, Read One Card and Stop are enabled whatever the
    // connection, and Test Scan, Calibrate and Clean are disabled. With the TS860 chosen, all six
    // are enabled while it is connected and disabled while it is not.
    const bool ts860 = state.ts860Chosen();
    for (QAction* action : {pollingAction_, readOne, stop}) action->setEnabled(!ts860 || state.scannerConnected());
    for (QAction* action : {testScan, calibrate, clean}) action->setEnabled(ts860 && state.scannerConnected());
  };
  // The signals report later changes only, so the first state has to be set here. The menu is the
  // context of both connections, which end when it is destroyed.
  enable();
  connect(&app_.scannerState(), &ScannerState::scannerConnectedChanged, scanner, enable);
  connect(&app_.scannerState(), &ScannerState::devicesChanged, scanner, enable);
}

// The scanners to read cards with, the chosen one checked; the list follows the scanners found.
void MainWindow::buildScannerDeviceMenu(QMenu* devices) {
  devices->setObjectName(QStringLiteral("scannerDeviceMenu"));
  const auto fill = [this, devices] {
    // Clearing the menu removes the actions but not the action group, which is a separate child of
    // the menu. Without the deletion below, each refill would leave one more group behind.
    devices->clear();
    qDeleteAll(devices->findChildren<QActionGroup*>());
    const ScannerState& state = app_.scannerState();
    // A copy, so the entries added below for absent scanners stay out of the scanner state.
    std::vector<ScannerDevice> listed = state.devices();
    // The TS860 is always offered, and the chosen scanner stays while it is away (the TS860
    // unplugged, a network scanner switched off).
    const auto listedAs = [&listed](const QString& name) {
      return std::any_of(listed.begin(), listed.end(), [&name](const ScannerDevice& d) { return d.name == name; });
    };
    // An absent TS860 that is also the chosen scanner is left to the next check, which keeps it
    // from being listed twice. Both checks insert at the front: with only A found, B chosen and
    // the TS860 away, the menu reads TS860, B, A.
    if (!listedAs(state.chosenDevice()) && !state.ts860Chosen())
      listed.insert(listed.begin(), ScannerDevice{state.chosenDevice(), {}, localized("not found now"), {}});
    if (!listedAs(QString::fromLatin1(kTs860DeviceName)))
      listed.insert(
          listed.begin(),
          ScannerDevice{
              QString::fromLatin1(kTs860DeviceName), QStringLiteral("TARVO"), localized("TS860, not attached"), {}});
    auto* choice = new QActionGroup(devices);
    for (const ScannerDevice& device : listed) {
      // The trim removes the space that join leaves when one part is empty: no vendor and the
      // model "X1" give " X1", then "X1". With both empty the entry shows the device name alone.
      const QString model = QStringList{device.vendor, device.model}.join(u' ').trimmed();
      QAction* action =
          devices->addAction(model.isEmpty() ? device.name : QStringLiteral("%1 (%2)").arg(model, device.name),
                             [this, name = device.name] { app_.collaborators().scanner->chooseScannerDevice(name); });
      action->setCheckable(true);
      action->setChecked(device.name == state.chosenDevice());
      // The group is exclusive by default, so picking one scanner unchecks the one before it.
      choice->addAction(action);
    }
    devices->addSeparator();
    devices->addAction(localized("Look for Scanners Again"),
                       [this] { app_.collaborators().scanner->refreshScannerDevices(); });
  };
  fill();
  connect(&app_.scannerState(), &ScannerState::devicesChanged, devices, fill);
}

void MainWindow::buildServiceMenu() {
  QMenu* service = menuBar()->addMenu(localized("Ser&vice"));
  service->setObjectName(QStringLiteral("serviceMenu"));
  const Sender fromWindow{};
  service->addAction(localized("Synchronize"), QKeySequence(Qt::CTRL | Qt::Key_E),
                     [this, fromWindow] { app_.collaborators().service->synchronizePelluxHit(fromWindow); });
  service->addAction(localized("Synchronize Everything"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
                     [this] { app_.collaborators().service->synchronizePelluxHit(Sender{kFullSynchronizationTag}); });
  // Unlike Auto Scan, this toggles first and then reads the state back. The mark that the click
  // has already flipped is thus corrected at once if polling did not change.
  syncPollingAction_ = service->addAction(localized("Auto Sync"), [this, fromWindow] {
    app_.collaborators().service->togglePelluxPollingHit(fromWindow);
    syncPollingAction_->setChecked(app_.collaborators().service->pelluxPolling());
  });
  syncPollingAction_->setCheckable(true);
  service->addSeparator();
  someCardsActions_ << service->addAction(localized("Upload Selected Cards"), [this, fromWindow] {
    app_.collaborators().service->uploadFileHit(fromWindow);
  }) << service->addAction(localized("Download Selected Cards"), [this, fromWindow] {
    app_.collaborators().service->getFileDataHit(fromWindow);
  }) << service->addAction(localized("Delete Selected Cards from the Service"), [this, fromWindow] {
    app_.collaborators().service->deleteFileHit(fromWindow);
  }) << service->addAction(localized("Cancel Uploading"), [this, fromWindow] {
    app_.collaborators().service->cancelUploadingHit(fromWindow);
  });
  // Both commands call reUploadFileHit for a single card, and kReworkTag alone marks the request
  // to have it read again. They belong to oneCardActions_, so a selection of two cards disables
  // them.
  oneCardActions_ << service->addAction(localized("Report Wrong Fields…"), [this, fromWindow] {
    app_.collaborators().service->reUploadFileHit(fromWindow);
  }) << service->addAction(localized("Have the Card Read Again…"), [this] {
    app_.collaborators().service->reUploadFileHit(Sender{kReworkTag});
  });
  QAction* ignore = service->addAction(localized("Ignore Card State Refusals"));
  ignore->setCheckable(true);
  // Connected to toggled, not triggered, so a change of the mark made from code reaches the
  // service too. Nothing is sent while the menu is built: the item starts unchecked, and the first
  // call comes with the first change.
  connect(ignore, &QAction::toggled, this, [this](bool on) {
    app_.collaborators().service->ignoreFileStatusErrorHit(on ? Sender{kIgnoreFileStatusErrorTag} : Sender{});
  });
  service->addSeparator();
  QMenu* list = service->addMenu(localized("List Files on the Service"));
  list->addAction(localized("Changed"),
                  [this, fromWindow] { app_.collaborators().service->getFileIDListHit(fromWindow); });
  // One entry for each filter in the table, titled with its status text untranslated. The tag is
  // copied into the lambda under its own name, since the binding ends with each pass of the loop.
  for (const auto& [tag, status] : kFileListFilterTags)
    list->addAction(QLatin1String(status),
                    [this, tag = tag] { app_.collaborators().service->getFileIDListHit(Sender{tag}); });
  service->addAction(localized("Forget What Was Listed"), [this, fromWindow] {
    app_.collaborators().service->resetLastUpdateTimeForGetFileIDListHit(fromWindow);
  });
  service->addSeparator();
  service->addAction(localized("Log In…"), &app_, &PelluxClientAppDelegate::navigateToCheckAccountHit);
  service->addAction(localized("Check Account"),
                     [this, fromWindow] { app_.collaborators().account->getAccountInformation(true); });
}

void MainWindow::buildToolbar() {
  QToolBar* toolbar = toolbar_ = addToolBar(localized("Toolbar"));
  // Find works through the search field of the toolbar: only while the toolbar shows.
  connect(toolbar, &QToolBar::visibilityChanged, this, [this] { findAction_->setEnabled(findEnable()); });
  toolbar->setObjectName(QStringLiteral("toolbar"));
  toolbar->setMovable(false);
  toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The same action object as in the Scanner menu, so the button shares its check mark and enabled
  // state without further code. The Auto Sync button below works the same way.
  toolbar->addAction(pollingAction_);
  toolbar->addAction(localized("Read Card"), [this] { app_.collaborators().scanner->startReadingHit(Sender{}); });
  toolbar->addSeparator();
  toolbar->addAction(syncPollingAction_);
  toolbar->addAction(localized("Sync"), [this] { app_.collaborators().service->synchronizePelluxHit(Sender{}); });
  toolbar->addSeparator();
  toolbar->addAction(localized("Classify"), &app_, &PelluxClientAppDelegate::selectClassificationHit);
  toolbar->addAction(localized("Classification"), &app_, &PelluxClientAppDelegate::showClassificationPreference);
  toolbar->addAction(localized("Preferences"), &app_, &PelluxClientAppDelegate::showPreference);
  // An empty widget that takes all the spare width and so pushes the scanner button and the search
  // field to the far end of the toolbar.
  auto* spacer = new QWidget(toolbar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolbar->addWidget(spacer);

  scannerInfo_ = new QToolButton(toolbar);
  scannerInfo_->setObjectName(QStringLiteral("scannerInfo"));
  scannerInfo_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  scannerInfo_->setAutoRaise(true);
  connect(scannerInfo_, &QToolButton::clicked, this, [this] {
    // The mask drops modifiers such as the keypad flag, and the comparison then asks for Alt
    // alone: Alt passes true, while Alt+Shift or no key passes false.
    const Qt::KeyboardModifiers held = QApplication::keyboardModifiers() &
                                       (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    app_.scannerInfoHit(held == Qt::AltModifier);
  });
  toolbar->addWidget(scannerInfo_);
  toolbar->addSeparator();

  search_ = new QLineEdit(toolbar);
  search_->setObjectName(QStringLiteral("searchField"));
  search_->setPlaceholderText(localized("Search"));
  search_->setClearButtonEnabled(true);
  search_->setMaximumWidth(260);
  // textChanged also comes from the clear button and from changes made by code, so the filter
  // follows the field however its text changes.
  connect(search_, &QLineEdit::textChanged, this,
          [this](const QString& text) { app_.cardList().setFindPredicate(recordSearch(text)); });
  // A scanned card clears the search so that it shows; the field says so.
  connect(&app_.cardList(), &CardListController::findPredicateCleared, search_, [this] {
    // The list has already dropped its filter when this runs. Without the blocker, clear() would
    // emit textChanged and set a filter again from the empty text.
    const QSignalBlocker quiet(search_);
    search_->clear();
  });
  toolbar->addWidget(search_);
}

void MainWindow::reviewDuplicates() {
  // Each use of the command makes a new review that deletes itself when closed. The window is its
  // parent and destroys one that is still there when the window goes.
  auto* review = new DuplicateReview(app_, this);
  review->setAttribute(Qt::WA_DeleteOnClose);
  // The groups are looked for before the review opens, so it does not appear first and fill
  // afterwards.
  review->findGroups();
  review->open();
}
