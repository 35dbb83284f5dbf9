#pragma once

#include "app/UserInterface.h"

// The terminal as the controller's window: alerts are printed and answered with their default
// button (or the button a command chose in advance, as a sheet would be filled in from its
// arguments); there is no window, selection or editor.
class TerminalInterface : public UserInterface {
 public:
  // The answer every alert gets.
  Button answer = Button::Default;
  // How many alerts were printed.
  int alertsShown = 0;

  Button runAlert(const Alert& alert) override;
  void openUrl(const QUrl& url) override;
  bool isMainWindowVisible() const override { return false; }
  void showMainWindow() override {}
  void setMainWindowTitle(const QString&) override {}
  void setLink(Link, const QUrl&) override {}
  void rotateImageView(int) override {}
  RecordList selectedRecords() const override { return {}; }
  void clearSelection() override {}
  void showAccountSheet(const QString& user, std::function<void(const LogIn&)> completion,
                        std::function<void()> cancelled) override;
  // The terminal has its own report and rework commands.
  void showReUploadSheet(std::function<void(const std::optional<QList<int>>&)> completion) override {
    completion(std::nullopt);
  }
  void showPreferenceWindow() override;
  void showAdvancedPreferenceWindow() override;
  void showClassificationWindow(const std::optional<QString>&, const QString&,
                                std::function<void(const std::optional<QString>&)>) override {}
  void quit() override;

  // The progress sheets' messages go to standard error; the last test-scan image is kept for the
  // command that asked for it.
  void showProgressSheet(const QString& title, const QString& message, std::function<void()> cancelled) override;
  void closeProgressSheet() override {}
  void showTestImage(const QByteArray& jpeg) override { testImage = jpeg; }
  void setScannerInfoItem(const ItemLook&) override {}
  void setPollingItem(const ItemLook&) override {}
  void setSyncPollingItem(const ItemLook&) override {}
  void flashScannerHint() override {}
  QByteArray testImage;
};
