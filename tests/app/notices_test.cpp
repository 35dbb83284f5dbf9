/*
 * Hands operation outcomes, packed in a QVariant, to the app's notices object and checks what
 * reaches the user: the status line, the alert with its title, text and alternate button, and the
 * effect of the chosen answer. The fixture's `ui` plays the user, so a test fills `ui.answers`
 * before it raises an alert and reads the recorded alerts, account sheets, opened URLs or quit
 * count afterwards. Table tests run their rows against one app object, so whatever a row changes
 * stays in place for the next row unless the loop resets it.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "AppFixture.h"
#include "QtPrinters.h"
#include "TestHttpServer.h"
#include "WaitFor.h"
#include "base/SystemLog.h"
#include "records/PelluxFileObject.h"

namespace {

using Button = UserInterface::Button;

PelluxError failure(qint64 code, const char* message) {
  return PelluxError::pelluxErrorWithCode(code, QString::fromUtf8(message));
}

// Unlike the errors from `failure`, this one carries a flag in its user info beside the code and
// the text. The tests that raise it expect the alert to offer switching off the black area check
// for the next scan.
PelluxError tooMuchBlackArea() {
  return PelluxError::pelluxErrorWithCode(kPelluxError_Code_Image,
                                          QStringLiteral("Scanned image has too much blank area."), {},
                                          {{QLatin1String(kPelluxError_UserInfoKey_TS860TooMuchBlackArea), true}});
}

class NoticesTest : public AppFixture {};

TEST_F(NoticesTest, OutcomesAndTheirFollowUps) {
  struct Case {
    const char* name;
    // Empty for success, otherwise one PelluxError or a QList of them. The last row holds a plain
    // QVariantList, a different type from a list of errors, and must therefore count as success.
    QVariant errors;
    const char* what;
    // The number passed beside the errors, separate from the code inside them: the start-up row
    // has error code 10 but 99 here, and it is the row that expects the offer to terminate.
    qint64 from;
    // Goes through `noticeTargetFor`. The two rows with the same pair of failures differ only
    // here: with false the status line still reports both, but no alert appears.
    bool to;
    // False empties both user and password. For the failure with 42 this adds the question about
    // logging in and the "Log in" button; with an account the same failure gives its bare message.
    bool account;
    // False adds the advice to connect the scanner in the row with 30. The start-up row is
    // unplugged too, yet its text is about terminating and says nothing of the scanner.
    bool scannerConnected;
    // Several messages are joined by spaces here, whereas the alert puts each on a line of its
    // own: "Failed to access /a. Not digitized." against "Failed to access /a.\nNot digitized.\n".
    const char* status;        // expected status line
    const char* alertMessage;  // null: no alert
    // An empty string demands an alert without an alternate button; it is not a wildcard.
    const char* alternate;     // expected alternate button
  } cases[] = {
      {"success", QVariant(), "Upload", 42, true, true, true, "Upload Completed.", nullptr, ""},
      {"two failures with a target",
       QVariant::fromValue(QList<PelluxError>{failure(12, "Failed to access /a."), failure(4, "Not digitized.")}),
       "Export", 12, true, true, true, "Export ERROR: Failed to access /a. Not digitized.",
       "Failed to access /a.\nNot digitized.\n", ""},
      {"two failures without a target",
       QVariant::fromValue(QList<PelluxError>{failure(12, "Failed to access /a."), failure(4, "Not digitized.")}),
       "Export", 12, false, true, true, "Export ERROR: Failed to access /a. Not digitized.", nullptr, ""},
      {"service error without an account", QVariant::fromValue(failure(42, "PELLUX internal error.")), "Upload", 42,
       true, false, true, "Upload ERROR: PELLUX internal error.",
       "PELLUX internal error.\n\nLogging in to PELLUX is required to use PELLUX OCR.\nWould you log in PELLUX now?\n",
       "Log in"},
      {"service error with an account", QVariant::fromValue(failure(42, "PELLUX internal error.")), "Upload", 42, true,
       true, true, "Upload ERROR: PELLUX internal error.", "PELLUX internal error.\n", ""},
      {"scanner error, scanner unplugged", QVariant::fromValue(failure(30, "Scanner access failed: connection lost.")),
       "Scan", 30, true, true, false, "Scan ERROR: Scanner access failed: connection lost.",
       "Scanner access failed: connection lost.\n\nPlease connect the scanner correctly.\n", ""},
      {"black area", QVariant::fromValue(tooMuchBlackArea()), "Scan", 30, true, true, true,
       "Scan ERROR: Scanned image has too much blank area.", "Scanned image has too much blank area.\n",
       "Disable black area checking next scan"},
      {"start-up failure", QVariant::fromValue(failure(10, "System error.")), "Scanner Initialization", 99, true, false,
       false, "Scanner Initialization ERROR: System error.",
       "System error.\n\nThe application may not work correctly.\nWould you terminate the application now?\n",
       "Terminate"},
      {"a list of anything else is success", QVariant(QVariantList{1, QStringLiteral("x")}), "Delete", 12, true, true,
       true, "Delete Completed.", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the count below would include the alerts of earlier rows.
    ui.alerts.clear();
    app.accountState().setPelluxUser(c.account ? QStringLiteral("taro@example.jp") : QString());
    app.accountState().setPelluxPass(c.account ? QStringLiteral("secret") : QString());
    app.scannerState().setScannerConnected(c.scannerConnected);
    // Created anew for each row, so the log check at the end of the loop sees only what this row
    // wrote.
    SystemLogCapture log;
    app.notices().noticeErrors(c.errors, QString::fromUtf8(c.what), c.from, noticeTargetFor(c.to));
    EXPECT_EQ(app.progress().statusMessage(), QString::fromUtf8(c.status)) << c.name;
    EXPECT_EQ(ui.alerts.size(), c.alertMessage ? 1 : 0) << c.name;
    // EXPECT does not stop the test, so a missing alert has to be skipped here before
    // `ui.alerts[0]` is read. Rows that expect no alert end here as well, and their log is not
    // checked.
    if (!c.alertMessage || ui.alerts.isEmpty()) continue;
    EXPECT_EQ(ui.alerts[0].title, QString::fromUtf8(c.what) + QStringLiteral(" Error")) << c.name;
    EXPECT_EQ(ui.alerts[0].message, QString::fromUtf8(c.alertMessage)) << c.name;
    EXPECT_EQ(ui.alerts[0].alternateButton, QString::fromUtf8(c.alternate)) << c.name;
    EXPECT_FALSE(log.lines().isEmpty()) << c.name;
  }
}

// The service's function names are no title: each operation is named in words.
TEST_F(NoticesTest, AlertTitlesAreWords) {
  // The first five names must be translated into words, while "Upload" and "Synchronizing" are
  // readable already and just gain " Error".
  const struct {
    const char* operation;
    const char* title;
  } cases[] = {{"CheckAccount", "Account Check Error"},
               {"GetFileList", "File List Error"},
               {"GetFileData", "Download Error"},
               {"ReUpload", "Rework Request Error"},
               {"PelluxReport", "Wrong Field Report Error"},
               {"Upload", "Upload Error"},
               {"Synchronizing", "Synchronizing Error"}};
  app.accountState().setPelluxUser(QStringLiteral("taro@example.jp"));
  app.accountState().setPelluxPass(QStringLiteral("secret"));
  SystemLogCapture log;
  for (const auto& c : cases) {
    ui.alerts.clear();
    app.notices().noticeErrors(QVariant::fromValue(failure(11, "Network access failed.")),
                               QString::fromUtf8(c.operation), 11, NoticeTarget::Window);
    // Compares the whole list of titles, so a second alert for the same failure would also fail
    // the row.
    EXPECT_EQ(ui.alertTitles(), QStringList{QString::fromUtf8(c.title)});
  }
}

TEST_F(NoticesTest, TheAlternateButtonsAct) {
  SystemLogCapture log;

  // The answer has to be in place before the call, because the effects are checked right after it
  // without running the event loop.
  ui.answers = {Button::Alternate};
  app.notices().noticeErrors(QVariant::fromValue(failure(42, "No account.")), QStringLiteral("Upload"), 42,
                             NoticeTarget::Window);
  EXPECT_EQ(ui.accountSheets.size(), 1);
  // Choosing to log in must also stop the polling, exactly once, besides opening the account
  // sheet.
  EXPECT_EQ(collaborators.count(QStringLiteral("stopPelluxPolling")), 1);

  ui.answers = {Button::Alternate};
  app.notices().noticeErrors(QVariant::fromValue(tooMuchBlackArea()), QStringLiteral("Scan"), 30, NoticeTarget::Window);
  // The flag is set before `noticeErrors` returns, but the new reading starts later from the event
  // loop: the count is still 0 here and 1 after 0.7 seconds. A longer delay in the app would need
  // a longer wait below.
  EXPECT_TRUE(app.scannerState().disableCropBitmapOnceMode());
  EXPECT_EQ(collaborators.count(QStringLiteral("startReading")), 0);
  runEventLoopFor(0.7);
  EXPECT_EQ(collaborators.count(QStringLiteral("startReading")), 1);

  // For 99 the alternate button is the one that terminates, so the default button must leave the
  // quit count at 0.
  ui.answers = {Button::Default};
  app.notices().noticeErrors(QVariant::fromValue(failure(99, "x")), QStringLiteral("Start"), 99, NoticeTarget::Window);
  EXPECT_EQ(ui.quitCount, 0);
}

// Escape (or closing the alert) on each alert that offers a change gives the answer that changes
// nothing.
TEST_F(NoticesTest, EscapeOnEveryAlertChangesNothing) {
  SystemLogCapture log;
  // Declared before the table because the update row takes its URL from it; build 99999 is meant
  // to be higher than the app's own.
  TestHttpServer newer({200, "text/plain", "99999\nhttps://example.org/dl\n"});
  const QString damaged = QStringLiteral("<plist><array><dict>");
  struct Case {
    const char* name;
    // Must bring up exactly one alert by the time it returns; the loop counts them straight
    // afterwards.
    std::function<void()> raise;
    // Looks for the effect that the alert's offer would have had. Sheets, opened URLs and the quit
    // count are not cleared between rows, so a change made by an earlier row also fails a later
    // row that looks at the same record.
    std::function<bool()> unchanged;
  } cases[] = {
      {"log in at start-up", [&] { app.applicationDidFinishLaunching(); },
       [&] { return ui.accountSheets.isEmpty() && ui.openedUrls.isEmpty(); }},
      {"unreadable card list",
       [&] {
         // QFile does not create missing folders, so the folder must exist before the file is
         // opened for writing.
         QDir().mkpath(folder + QStringLiteral("/data"));
         QFile file(store.recordsFilePath());
         file.open(QIODevice::WriteOnly);
         // The property list breaks off inside its first dictionary, so opening the store cannot
         // parse it and has to ask the user.
         file.write(damaged.toUtf8());
         file.close();
         app.cardList().openRecordStore();
       },
       [&] {
         // Comparing the bytes proves that the damaged file was neither replaced nor emptied after
         // Escape.
         QFile file(store.recordsFilePath());
         return file.open(QIODevice::ReadOnly) && file.readAll() == damaged.toUtf8();
       }},
      {"failure at start-up",
       [&] {
         app.notices().noticeErrors(QVariant::fromValue(failure(99, "x")), QStringLiteral("Start"), 99,
                                    NoticeTarget::Window);
       },
       [&] { return ui.quitCount == 0; }},
      {"service error without an account",
       [&] {
         app.notices().noticeErrors(QVariant::fromValue(failure(42, "No account.")), QStringLiteral("Upload"), 42,
                                    NoticeTarget::Window);
       },
       [&] { return ui.accountSheets.isEmpty(); }},
      {"too much black area",
       [&] {
         app.notices().noticeErrors(QVariant::fromValue(tooMuchBlackArea()), QStringLiteral("Scan"), 30,
                                    NoticeTarget::Window);
       },
       [&] { return !app.scannerState().disableCropBitmapOnceMode(); }},
      {"update found",
       [&] {
         // The address is read from the preferences, so it must be set before the check begins.
         preferences.setValue(QStringLiteral("VersionCheckUrl"), newer.url().toString());
         app.checkUpdateHit(true);
         // The server's reply arrives through the event loop, so the alert comes up only after
         // `checkUpdateHit` has returned. If it never comes, the alert count in the loop below
         // fails.
         waitFor([&] { return !ui.alerts.isEmpty(); });
       },
       [&] { return !app.progress().terminating() && ui.openedUrls.isEmpty(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.alerts.clear();
    // An empty optional stands for Escape or a closed alert, as opposed to any of the buttons.
    ui.answers = {std::nullopt};
    c.raise();
    EXPECT_EQ(ui.alerts.size(), 1);
    EXPECT_TRUE(c.unchanged());
  }
}

TEST_F(NoticesTest, ASynchronisationNamesTheTimeAndTheAccount) {
  app.notices().noticeErrors(QVariant(), QStringLiteral("Synchronizing"), 42, NoticeTarget::StatusLine);
  // The pattern is anchored at both ends but leaves the date format open: only a time such as
  // 10:00:00 must appear within the parentheses, followed by the account in brackets.
  const QRegularExpression shape(
      QStringLiteral("^Synchronizing Completed\\. \\(.*\\d\\d:\\d\\d:\\d\\d.*\\) \\[taro@example\\.jp\\]$"));
  EXPECT_TRUE(shape.match(app.progress().statusMessage()).hasMatch()) << app.progress().statusMessage().toStdString();
}

TEST_F(NoticesTest, AFailureHistoryIsShownOnceAndForgotten) {
  app.cardList().openRecordStore();
  RecordRef card = PelluxFileObject::pelluxFileObject();
  card->setValue(PelluxFileObject::key_localLastError(),
                 QStringLiteral("Upload ERROR: Not uploaded. (2026-12-11 10:00:00 +0900)"));
  // With this card selected, the successful upload reported below shows the card's stored error in
  // place of "Upload Completed.".
  ui.selection = {card};
  app.progress().setStatusMessage(QStringLiteral("before"));
  app.notices().noticeErrors(QVariant(), QStringLiteral("Upload"), 42, NoticeTarget::StatusLine);
  EXPECT_EQ(app.progress().statusMessage(), QStringLiteral("Upload ERROR: Not uploaded. (2026-12-11 10:00:00 +0900)"));
  // Showing the error removes it from the card, which is why the second request below finds
  // nothing to show and leaves "later" standing.
  EXPECT_FALSE(card->contains(PelluxFileObject::key_localLastError()));
  app.progress().setStatusMessage(QStringLiteral("later"));
  app.setStatusMessageForSelection();
  EXPECT_EQ(app.progress().statusMessage(), QStringLiteral("later"));
}

// Both conditions must hold, and both are looked up at each call: preference on and window visible
// gives true, while hiding the window or turning the preference off gives false on the same
// object.
TEST_F(NoticesTest, BackgroundWorkReportsToAVisibleWindowWhenAskedTo) {
  preferences.setValue(QStringLiteral("ShowBackgroundError"), true);
  EXPECT_TRUE(app.notices().hasSender());
  ui.mainWindowVisible = false;
  EXPECT_FALSE(app.notices().hasSender());
  ui.mainWindowVisible = true;
  preferences.setValue(QStringLiteral("ShowBackgroundError"), false);
  EXPECT_FALSE(app.notices().hasSender());
}

}  // namespace
