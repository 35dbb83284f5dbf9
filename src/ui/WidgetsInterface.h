/*
 * Declares the Qt side of UserInterface: the controller works through the overrides, while the
 * start-up code also uses attach() and the accessors to reach the windows themselves. An object
 * has two phases, before and after attach(), and its window pointers are null in the first.
 */
#pragma once

#include <memory>

#include "app/UserInterface.h"

// Forward declarations are enough for the pointers below, but unique_ptr must see the whole
// MainWindow to delete it. The constructor and destructor are therefore defined in the source
// file.
class AccountSheet;
class ReUploadSheet;
class ClassificationManager;
class MainWindow;
class PelluxClientAppDelegate;
class QDialog;

// The Qt Widgets windows as the controller's UserInterface. Create it, create the controller
// with it, then attach the controller so the windows can be built around it.
class WidgetsInterface : public UserInterface {
 public:
  WidgetsInterface();
  ~WidgetsInterface() override;

  // Does not keep the controller; it passes it to the main window and hands its preferences to the
  // windows that need them.
  void attach(PelluxClientAppDelegate& app);
  // This and the two accessors below return null until attach() has run, and the caller does not
  // own the result.
  MainWindow* mainWindow() const { return mainWindow_.get(); }
  ClassificationManager* classificationManager() const { return classificationManager_; }
  AccountSheet* accountSheet() const { return accountSheet_; }

  Button runAlert(const Alert& alert) override;
  void openUrl(const QUrl& url) override;
  bool isMainWindowVisible() const override;
  void showMainWindow() override;
  void setMainWindowTitle(const QString& title) override;
  void setLink(Link link, const QUrl& url) override;
  void rotateImageView(int degrees) override;
  RecordList selectedRecords() const override;
  void clearSelection() override;
  void showAccountSheet(const QString& user, std::function<void(const LogIn&)> completion,
                        std::function<void()> cancelled) override;
  void showReUploadSheet(std::function<void(const std::optional<QList<int>>&)> completion) override;
  std::optional<QString> askSaveFile(const QString& extension) override;
  void setClipboardTexts(const QStringList& texts) override;
  void setClipboardFiles(const QStringList& paths) override;
  void flashImageRotatingNotice() override;
  void showPreferenceWindow() override;
  void showAdvancedPreferenceWindow() override;
  void showClassificationWindow(const std::optional<QString>& firstSelection, const QString& hint,
                                std::function<void(const std::optional<QString>&)> completion) override;
  void showProgressSheet(const QString& title, const QString& message, std::function<void()> cancelled) override;
  void closeProgressSheet() override;
  void showTestImage(const QByteArray& jpeg) override;
  void setScannerInfoItem(const ItemLook& look) override;
  void setPollingItem(const ItemLook& look) override;
  void setSyncPollingItem(const ItemLook& look) override;
  void flashScannerHint() override;
  void quit() override;

 private:
  // Owns the main window. The raw pointers below are not deleted by this class; each was built
  // with this window as its last argument.
  std::unique_ptr<MainWindow> mainWindow_;
  QDialog* preferenceWindow_ = nullptr;
  QDialog* advancedPreferenceWindow_ = nullptr;
  ClassificationManager* classificationManager_ = nullptr;
  AccountSheet* accountSheet_ = nullptr;
  ReUploadSheet* reUploadSheet_ = nullptr;
};
