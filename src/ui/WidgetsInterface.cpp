/*
 * Forwards the controller's requests to the main window and to the sheets and windows built in
 * attach(), and serves the others itself with message boxes, the file dialog and the clipboard.
 * Answers come back in two ways: runAlert() and askSaveFile() block and return the choice, while
 * the sheets and the classification window are handed callbacks. attach() has to run first,
 * because the forwarding methods use their pointers unchecked; runAlert() and
 * isMainWindowVisible() also work before it.
 */
#include "ui/WidgetsInterface.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>

#include "app/PelluxClientAppDelegate.h"
#include "base/Localization.h"
#include "ui/AccountSheet.h"
#include "ui/CardImageView.h"
#include "ui/ClassificationManager.h"
#include "ui/MainWindow.h"
#include "ui/PlainMessageBox.h"
#include "ui/PreferenceWindows.h"
#include "ui/ReUploadSheet.h"

WidgetsInterface::WidgetsInterface() = default;

WidgetsInterface::~WidgetsInterface() = default;

// The main window is built first because every later call here takes it as an argument. The
// preference windows and the classification manager also share the controller's preferences.
void WidgetsInterface::attach(PelluxClientAppDelegate& app) {
  mainWindow_ = std::make_unique<MainWindow>(app);
  preferenceWindow_ = makePreferenceWindow(app.preferences(), mainWindow_.get());
  advancedPreferenceWindow_ = makeAdvancedPreferenceWindow(app.preferences(), mainWindow_.get());
  classificationManager_ = new ClassificationManager(app.preferences(), mainWindow_.get());
  accountSheet_ = new AccountSheet(mainWindow_.get());
  reUploadSheet_ = new ReUploadSheet(mainWindow_.get());
}

UserInterface::Button WidgetsInterface::runAlert(const Alert& alert) {
  // A hidden or not yet built main window is not used as the parent; the alert is then a window of
  // its own.
  QMessageBox box(mainWindow_ && mainWindow_->isVisible() ? mainWindow_.get() : nullptr);
  box.setWindowTitle(alert.title);
  setPlainTexts(box, alert.title, alert.message);
  // An empty title gives this button the localized "OK", so there is at least one button to answer
  // with. The other two are added only if they have a title.
  QPushButton* defaultButton = box.addButton(
      alert.defaultButton.isEmpty() ? localized(QStringLiteral("OK")) : alert.defaultButton, QMessageBox::AcceptRole);
  QPushButton* alternate =
      alert.alternateButton.isEmpty() ? nullptr : box.addButton(alert.alternateButton, QMessageBox::RejectRole);
  QPushButton* other =
      alert.otherButton.isEmpty() ? nullptr : box.addButton(alert.otherButton, QMessageBox::ActionRole);
  box.setDefaultButton(defaultButton);
  // Escape and the window's close button answer the alert's safe choice, not whichever button
  // happens to have the reject role.
  QPushButton* escape = alert.escapeButton == Button::Alternate ? alternate
                        : alert.escapeButton == Button::Other   ? other
                                                                : defaultButton;
  // If escapeButton names a button that had no title, the pointer is null and Escape answers the
  // default instead.
  box.setEscapeButton(escape ? escape : defaultButton);
  box.exec();
  // The pointer is tested before the comparison so that an absent button cannot match a null
  // clickedButton(). Whatever matches neither button answers Default.
  if (alternate && box.clickedButton() == alternate) return Button::Alternate;
  if (other && box.clickedButton() == other) return Button::Other;
  return Button::Default;
}

void WidgetsInterface::openUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

bool WidgetsInterface::isMainWindowVisible() const { return mainWindow_ && mainWindow_->isVisible(); }

void WidgetsInterface::showMainWindow() {
  // show() does nothing for a window that is already open behind others, so it is raised and asked
  // to take the focus as well.
  mainWindow_->show();
  mainWindow_->raise();
  mainWindow_->activateWindow();
}

// The window system adds the program's name to every window title ("Suppliers — Quillory"): the
// name is not given twice.
void WidgetsInterface::setMainWindowTitle(const QString& title) {
  // With the display name "Quillory", the title "Quillory - Suppliers" loses 8 + 3 = 11 characters
  // and becomes "Suppliers", and "Quillory" alone becomes empty. Other titles are passed on whole.
  const QString name = QGuiApplication::applicationDisplayName();
  QString shown = title;
  if (shown == name)
    shown.clear();
  else if (shown.startsWith(name + QStringLiteral(" - ")))
    shown = shown.mid(name.size() + 3);
  mainWindow_->setWindowTitle(shown);
}

// The Link value is passed as its integer, so the numbering of the enum has to agree with what the
// main window expects.
void WidgetsInterface::setLink(Link link, const QUrl& url) { mainWindow_->setLink(int(link), url); }

void WidgetsInterface::rotateImageView(int degrees) { mainWindow_->imageView()->rotateBy(degrees); }

RecordList WidgetsInterface::selectedRecords() const { return mainWindow_->selectedRecords(); }

void WidgetsInterface::clearSelection() { mainWindow_->clearSelection(); }

void WidgetsInterface::showAccountSheet(const QString& user, std::function<void(const LogIn&)> completion,
                                        std::function<void()> cancelled) {
  accountSheet_->open(user, std::move(completion), std::move(cancelled));
}

void WidgetsInterface::showReUploadSheet(std::function<void(const std::optional<QList<int>>&)> completion) {
  reUploadSheet_->open(std::move(completion));
}

std::optional<QString> WidgetsInterface::askSaveFile(const QString& extension) {
  QFileDialog dialog(mainWindow_.get(), localized(QStringLiteral("Export")));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // With "csv" as the extension, a name typed as "friends" comes back as "friends.csv".
  dialog.setDefaultSuffix(extension);
  dialog.setNameFilter(QStringLiteral("*.") + extension);
  // The Documents folder where there is one, else the home folder (never the program's own).
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // writableLocation() can name a folder that was never created, so the folder is tested before it
  // is used.
  dialog.setDirectory(QFileInfo(documents).isDir() ? documents : QDir::homePath());
  dialog.selectFile(localized(QStringLiteral("Cards")) + QLatin1Char('.') + extension);
  // nullopt tells the caller that the user cancelled. Nothing is written here in either case; the
  // result is just a path.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

// The clipboard holds one text: the cards' texts joined by an empty line.
void WidgetsInterface::setClipboardTexts(const QStringList& texts) {
  QGuiApplication::clipboard()->setText(texts.join(QLatin1Char('\n')));
}

void WidgetsInterface::setClipboardFiles(const QStringList& paths) {
  // Created without a parent and not deleted here: setMimeData() hands the object over to the
  // clipboard, which frees it.
  auto* files = new QMimeData;
  QList<QUrl> urls;
  for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
  // Both forms are offered at once: a file manager can paste the files from the URLs, a text
  // editor the paths, one on each line.
  files->setUrls(urls);
  files->setText(paths.join(QLatin1Char('\n')));
  QGuiApplication::clipboard()->setMimeData(files);
}

void WidgetsInterface::flashImageRotatingNotice() { mainWindow_->flashImageRotatingNotice(); }

void WidgetsInterface::showPreferenceWindow() {
  preferenceWindow_->show();
  preferenceWindow_->raise();
}

void WidgetsInterface::showAdvancedPreferenceWindow() {
  advancedPreferenceWindow_->show();
  advancedPreferenceWindow_->raise();
}

void WidgetsInterface::showClassificationWindow(const std::optional<QString>& firstSelection, const QString& hint,
                                                std::function<void(const std::optional<QString>&)> completion) {
  classificationManager_->showClassificationWindow(firstSelection, hint, std::move(completion));
}

void WidgetsInterface::showProgressSheet(const QString& title, const QString& message,
                                         std::function<void()> cancelled) {
  mainWindow_->showProgressSheet(title, message, std::move(cancelled));
}

void WidgetsInterface::closeProgressSheet() { mainWindow_->closeProgressSheet(); }

void WidgetsInterface::showTestImage(const QByteArray& jpeg) { mainWindow_->showTestImage(jpeg); }

void WidgetsInterface::setScannerInfoItem(const ItemLook& look) { mainWindow_->setScannerInfoItem(look); }

void WidgetsInterface::setPollingItem(const ItemLook& look) { mainWindow_->setPollingItem(look); }
void WidgetsInterface::setSyncPollingItem(const ItemLook& look) { mainWindow_->setSyncPollingItem(look); }

void WidgetsInterface::flashScannerHint() { mainWindow_->flashScannerHint(); }

// This needs a running event loop. main() calls applicationDidFinishLaunching from a zero timer
// inside exec(), so a quit asked for during start-up takes effect.
void WidgetsInterface::quit() { QApplication::quit(); }
