#pragma once

#include "app/UserInterface.h"

// The terminal as the controller's window: alerts are printed and answered with their default
// button (or the button a command chose in advance, as a sheet would be filled in from its
// arguments); the selection and the save dialog's file come from the command's arguments.
class TerminalInterface : public UserInterface {
 public:
  // The answer every alert gets.
  Button answer = Button::Default;
  // A question is asked only where a command chose its answer in advance.
  bool asksQuestions() const override { return answer != Button::Default; }
  // How many alerts were printed.
  int alertsShown = 0;

  Button runAlert(const Alert& alert) override;
  void openUrl(const QUrl& url) override;
  bool isMainWindowVisible() const override { return false; }
  void showMainWindow() override {}
  void setMainWindowTitle(const QString&) override {}
  void setLink(Link, const QUrl&) override {}
  void rotateImageView(int) override {}
  // The cards a command named, standing for the window's selection.
  RecordList selection;
  RecordList selectedRecords() const override { return selection; }
  void clearSelection() override { selection.clear(); }
  // The clipboard is the standard output: each text, then an empty line.
  void setClipboardTexts(const QStringList& texts) override;
  void setClipboardFiles(const QStringList& paths) override;
  void flashImageRotatingNotice() override {}
  // The file a command named, answering the save dialog.
  std::optional<QString> saveFile;
  std::optional<QString> askSaveFile(const QString&) override { return saveFile; }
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
