/*
 * Stands between the controller and a test in place of real windows. Calls that only show
 * something are added to lists or counters, questions are answered from fields the test fills
 * beforehand, and sheets leave their callbacks here for the test to invoke later. Nothing waits
 * for a user, so each call returns at once and the test decides when a sheet is finished.
 */
#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <optional>

#include "app/UserInterface.h"

// A window stand-in for controller tests: records what the controller showed and answers alerts
// from a queue (the default button when the queue is empty; none for Escape, which gives the
// alert's escape answer).
class ScriptedUserInterface : public UserInterface {
 public:
  // Used up from the front, one for each alert. An entry without a value stands for Escape.
  std::deque<std::optional<Button>> answers;
  QList<Alert> alerts;
  QList<QUrl> openedUrls;
  QStringList titles;
  QList<std::pair<Link, QUrl>> links;
  QList<int> rotations;
  RecordList selection;
  bool mainWindowVisible = true;
  int quitCount = 0;
  // Counts the ordinary and the advanced preference window together.
  int preferenceWindows = 0;
  // Kept from the latest classification window; the test calls it to play the user's choice. It
  // stays set after use.
  std::function<void(const std::optional<QString>&)> classificationCompletion;
  std::optional<QString> classificationFirstSelection;
  QStringList accountSheets;  // the mail address each log-in sheet opened with
  std::function<void(const LogIn&)> accountCompletion;
  std::function<void()> accountCancel;
  std::function<void(const std::optional<QList<int>>&)> reUploadCompletion;
  QStringList progressSheets;                 // the title of each progress sheet shown
  std::function<void()> progressSheetCancel;  // the open sheet's "Cancel"; none when closed
  QList<QByteArray> testImages;
  // These hold only the latest look of each item, not a history.
  ItemLook scannerInfoItem, pollingItem, syncPollingItem;
  int scannerHints = 0;

  Button runAlert(const Alert& alert) override {
    alerts.append(alert);
    // An unexpected alert does not block the test; it gets the default button and can still be
    // found in the alert list.
    if (answers.empty()) return Button::Default;
    const std::optional<Button> answer = answers.front();
    answers.pop_front();
    // With a queue of Escape then Default, the first alert returns its own escapeButton, the
    // second Default, and a third finds the queue empty and gets Default again.
    return answer.value_or(alert.escapeButton);
  }
  void openUrl(const QUrl& url) override { openedUrls.append(url); }
  bool isMainWindowVisible() const override { return mainWindowVisible; }
  void showMainWindow() override { mainWindowVisible = true; }
  void setMainWindowTitle(const QString& title) override { titles.append(title); }
  void setLink(Link link, const QUrl& url) override { links.append({link, url}); }
  void rotateImageView(int degrees) override { rotations.append(degrees); }
  RecordList selectedRecords() const override { return selection; }
  // Empties the same list that selectedRecords() returns, so the controller sees its own clearing.
  void clearSelection() override { selection.clear(); }
  void showAccountSheet(const QString& user, std::function<void(const LogIn&)> completion,
                        std::function<void()> cancelled) override {
    accountSheets << user;
    // Both callbacks are replaced when a new sheet opens, so the test reaches only the latest one.
    accountCompletion = std::move(completion);
    accountCancel = std::move(cancelled);
  }
  void showReUploadSheet(std::function<void(const std::optional<QList<int>>&)> completion) override {
    reUploadCompletion = std::move(completion);
  }
  QList<QStringList> clipboardTexts, clipboardFiles;
  int imageRotatingNotices = 0;
  void setClipboardTexts(const QStringList& texts) override { clipboardTexts.append(texts); }
  void setClipboardFiles(const QStringList& paths) override { clipboardFiles.append(paths); }
  void flashImageRotatingNotice() override { ++imageRotatingNotices; }
  // The save dialog's answer (none: cancelled) and the extensions it was opened for.
  std::optional<QString> saveFile;
  // One entry for each time the dialog was asked for, cancelled or not.
  QStringList saveDialogs;
  std::optional<QString> askSaveFile(const QString& extension) override {
    saveDialogs << extension;
    // Unlike the alert answers this one is not used up: each dialog gets it until the test changes
    // it.
    return saveFile;
  }
  void showPreferenceWindow() override { ++preferenceWindows; }
  void showAdvancedPreferenceWindow() override { ++preferenceWindows; }
  void showClassificationWindow(const std::optional<QString>& firstSelection, const QString&,
                                std::function<void(const std::optional<QString>&)> completion) override {
    classificationFirstSelection = firstSelection;
    classificationCompletion = std::move(completion);
  }
  void showProgressSheet(const QString& title, const QString&, std::function<void()> cancelled) override {
    progressSheets << title;
    // An empty function here is allowed and looks the same as no open sheet.
    progressSheetCancel = std::move(cancelled);
  }
  // Dropping the callback makes a later cancelProgressSheet() do nothing.
  void closeProgressSheet() override { progressSheetCancel = nullptr; }
  void showTestImage(const QByteArray& jpeg) override { testImages << jpeg; }
  void setScannerInfoItem(const ItemLook& look) override { scannerInfoItem = look; }
  void setPollingItem(const ItemLook& look) override { pollingItem = look; }
  void setSyncPollingItem(const ItemLook& look) override { syncPollingItem = look; }
  void flashScannerHint() override { ++scannerHints; }
  // Presses "Cancel" on the open progress sheet.
  void cancelProgressSheet() {
    // The field is emptied before the callback runs, so the callback may close the sheet or open
    // another without its new state being overwritten. A second press finds nothing to call.
    if (auto cancel = std::exchange(progressSheetCancel, nullptr)) cancel();
  }
  // Only counts, so the test goes on and can check that quitting was asked for once.
  void quit() override { ++quitCount; }

  // Titles in the order shown, which lets a test compare the whole run of alerts in one assertion.
  QStringList alertTitles() const {
    QStringList titles;
    for (const Alert& alert : alerts) titles << alert.title;
    return titles;
  }
};
