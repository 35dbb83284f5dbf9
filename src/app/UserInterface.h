#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "records/Record.h"

// Everything the application controller asks of the windows. The Qt Widgets windows implement
// it, the terminal front end answers it in text, and tests script it.
class UserInterface {
 public:
  enum class Button { Default, Alternate, Other };
  enum class Link { Registration, PasswordReset };

  struct Alert {
    QString title;
    QString message;
    QString defaultButton;    // localized; "OK" when empty
    QString alternateButton;  // none when empty
    QString otherButton;      // none when empty
    // What Escape, or closing the alert, answers: the choice that changes nothing.
    Button escapeButton = Button::Default;
  };

  virtual ~UserInterface() = default;

  // Shows a modal alert and gives the button the user chose.
  virtual Button runAlert(const Alert& alert) = 0;
  // Whether an alert's question is put to someone who can answer it (a terminal prints alerts and
  // answers them itself, so it is asked nothing).
  virtual bool asksQuestions() const { return true; }
  // Opens a web address in the user's browser.
  virtual void openUrl(const QUrl& url) = 0;

  virtual bool isMainWindowVisible() const = 0;
  virtual void showMainWindow() = 0;
  virtual void setMainWindowTitle(const QString& title) = 0;
  // Turns one of the main window's labels into a link to the address.
  virtual void setLink(Link link, const QUrl& url) = 0;
  // Turns the card image view by the given degrees (positive: counter-clockwise, so a record
  // turned clockwise by 90 degrees turns the view by -90).
  virtual void rotateImageView(int degrees) = 0;

  // Replaces the clipboard's content: texts, one item each (joined by an empty line where the
  // clipboard holds one), or files.
  virtual void setClipboardTexts(const QStringList& texts) = 0;
  virtual void setClipboardFiles(const QStringList& paths) = 0;
  // Shows the notice beside the image that a card still with the service was turned here (the
  // service's answer may turn it again), for two seconds.
  virtual void flashImageRotatingNotice() = 0;

  // The records selected in the record table, in table order.
  virtual RecordList selectedRecords() const = 0;
  virtual void clearSelection() = 0;

  struct LogIn {
    QString user;
    QString password;
  };
  // Shows the log-in sheet on the main window, filled in with the mail address; completion receives
  // what the user confirmed with "Log in", cancelled is called when the sheet is cancelled.
  virtual void showAccountSheet(const QString& user, std::function<void(const LogIn&)> completion,
                                std::function<void()> cancelled) = 0;
  // Shows the re-upload sheet (a check box per field type, all off); completion receives the field
  // types checked when the user sends it, none when the sheet is cancelled.
  virtual void showReUploadSheet(std::function<void(const std::optional<QList<int>>&)> completion) = 0;

  // The save dialog for an export file of the extension ("vcf", "csv", "xml"): folders may be
  // created, the only file type is the extension. The chosen path; none when cancelled.
  virtual std::optional<QString> askSaveFile(const QString& extension) = 0;

  virtual void showPreferenceWindow() = 0;
  virtual void showAdvancedPreferenceWindow() = 0;
  // Opens the classification editor with the tag to select first; completion receives the tag
  // the user confirmed (none for no tag) and is not called when the window is closed otherwise.
  virtual void showClassificationWindow(const std::optional<QString>& firstSelection, const QString& hint,
                                        std::function<void(const std::optional<QString>&)> completion) = 0;

  // ---- the scanner ----
  // The progress sheet on the main window: a title, a message and a "Cancel" button; cancelled
  // runs when the user presses it. closeProgressSheet closes it without running cancelled.
  virtual void showProgressSheet(const QString& title, const QString& message, std::function<void()> cancelled) = 0;
  virtual void closeProgressSheet() = 0;
  // Shows a test scan's image (JPEG) in the second image view.
  virtual void showTestImage(const QByteArray& jpeg) = 0;
  // How a toolbar item looks: its image's name, its label and its tool tip.
  struct ItemLook {
    QString image;
    QString label;
    QString toolTip;
    bool operator==(const ItemLook&) const = default;
  };
  virtual void setScannerInfoItem(const ItemLook& look) = 0;
  virtual void setPollingItem(const ItemLook& look) = 0;
  // The automatic synchronisation's toolbar item.
  virtual void setSyncPollingItem(const ItemLook& look) = 0;
  // Shows the hint beside the card image (insert cards into the scanner) for five seconds.
  virtual void flashScannerHint() = 0;

  // Quits the application the normal way (the controller's termination runs).
  virtual void quit() = 0;
};
