/*
 * Tests the update check at two levels: first the parsing of the version file against a given
 * build number, then the whole run against a local HTTP server. In a run the address comes from
 * the preferences, the reply decides which alert is shown, and the end callback lets the launch go
 * on. The run is asynchronous, so the tests wait until `checking()` is false before they look at
 * any result.
 */
#include "AppFixture.h"
#include "TestHttpServer.h"
#include "WaitFor.h"
#include "app/UpdateCheck.h"
#include "base/SystemLog.h"

namespace {

TEST(UpdateCheckTest, TheVersionFileRules) {
  struct Case {
    // The first line holds the build number and the second the download address; further lines are
    // ignored. A missing or unusable address means no offer, even when the number is higher.
    const char* file;
    // An offer needs a strictly higher number: 120 beats 119 but not 120. Text without a leading
    // number counts as 0, so "new" beats -1 but not 0, and "121 (beta)" counts as 121.
    int ownBuild;
    const char* offered;  // null: no update
  } cases[] = {
      {"120\r\nhttps://example.org/dl\r\n", 119, "https://example.org/dl"},
      {"120\r\nhttps://example.org/dl\r\n", 120, nullptr},
      {"120\nhttps://example.org/dl\nignored", 7, "https://example.org/dl"},
      {"120", 7, nullptr},
      {"new\nhttps://example.org/dl", -1, "https://example.org/dl"},
      {"new\nhttps://example.org/dl", 0, nullptr},
      {"121 (beta)\nhttps://example.org/dl", 120, "https://example.org/dl"},
      {"121\nnot a url at all", 120, nullptr},
      {"", 0, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<QUrl> offered = UpdateCheck::newerVersion(QByteArray(c.file), c.ownBuild);
    EXPECT_EQ(offered.has_value(), c.offered != nullptr) << c.file;
    if (offered && c.offered) {
      EXPECT_EQ(offered->toString(), QString::fromUtf8(c.offered));
    }
  }
}

class UpdateCheckOverHttpTest : public AppFixture {};

TEST_F(UpdateCheckOverHttpTest, AnswersFromARealServer) {
  TestHttpServer newer({200, "text/plain", "99999\nhttps://example.org/dl\n"});
  TestHttpServer same({200, "text/plain", QByteArray::number(QUILLORY_BUILD_NUMBER) + "\nhttps://example.org/dl\n"});
  struct Case {
    QString url;
    // True when the user asked for the check. Only then is "no update" announced; a check that
    // nobody asked for stays silent unless it finds one.
    bool bySender;
    QStringList alerts;
  } cases[] = {
      {newer.url().toString(), false, {QStringLiteral("Found update")}},
      {same.url().toString(), false, {}},
      {same.url().toString(), true, {QStringLiteral("You are using the current version.")}},
      {QString(), true, {QStringLiteral("You are using the current version.")}},
      {QString(), false, {}},
  };
  // The alternate answer declines the update, so at the end nothing is terminating and no address
  // has been opened.
  ui.answers = {UserInterface::Button::Alternate};
  UpdateCheck check(ui, preferences, app.progress());
  for (const Case& c : cases) {
    ui.alerts.clear();
    preferences.setValue(QStringLiteral("VersionCheckUrl"), c.url);
    bool ended = false;
    check.checkUpdateHit(c.bySender, [&ended] { ended = true; });
    ASSERT_TRUE(waitFor([&] { return !check.checking(); }));
    EXPECT_TRUE(ended) << "the launch goes on when the user does not quit for the update";
    EXPECT_EQ(ui.alertTitles(), c.alerts) << c.url.toStdString();
  }
  EXPECT_FALSE(app.progress().terminating());
  EXPECT_TRUE(ui.openedUrls.isEmpty());
  ASSERT_FALSE(newer.requests().isEmpty());
  // The request must ask caches to stand aside, or an old version file could hide a new build.
  EXPECT_TRUE(newer.requests()[0].head.contains("Cache-Control: no-cache")) << newer.requests()[0].head.toStdString();
}

TEST_F(UpdateCheckOverHttpTest, AServerThatNeverAnswersTimesOut) {
  TestHttpServer silent({200, {}, {}, false, true});
  preferences.setValue(QStringLiteral("VersionCheckUrl"), silent.url().toString());
  // The last argument shortens the time-out so that the test need not sit through the default one.
  UpdateCheck check(ui, preferences, app.progress(), 1);
  SystemLogCapture log;
  check.checkUpdateHit(true);
  ASSERT_TRUE(waitFor([&] { return !check.checking(); }));
  // To the user a failed check looks the same as having the current version; the reason goes only
  // to the log.
  EXPECT_EQ(ui.alertTitles(), QStringList{QStringLiteral("You are using the current version.")});
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(
      log.lines()[0].startsWith(QStringLiteral("checkUpdate: NSURLConnection failed: ") + silent.url().toString()));
}

}  // namespace
