/*
 * Runs the account through log-in, log-out and restore, with a local HTTP server playing the
 * service and passwords going through a counting wrapper into the desktop's secret store. The
 * fixture's logIn sets the answer, puts the credentials into the account state and waits for both
 * the account check and the pending secret work, so the checks after it see settled state. The
 * preferences carry the server address, the user name and the account map from one session to the
 * next. The last test takes the same path through terminal commands.
 */
#include <gtest/gtest.h>

#include "AppFixture.h"
#include "CliRunner.h"
#include "QtPrinters.h"
#include "SecretServiceEnvironment.h"
#include "TestHttpServer.h"
#include "WaitFor.h"
#include "base/SystemLog.h"
#include "prefs/PelluxClientPreference.h"
#include "service/PelluxAccount.h"
#include "service/PelluxAccountObject.h"
#include "service/PelluxProtocol.h"
#include "service/PelluxWorker.h"
#include "service/SecretStore.h"

namespace {

// Runs during static initialization, before main starts the tests. GoogleTest takes ownership of
// the environment, so nothing here deletes it; the variable exists to have the call made.
[[maybe_unused]] testing::Environment* const kSecretService =
    testing::AddGlobalTestEnvironment(new SecretServiceEnvironment);

// The desktop store, counting the changes made through it.
class CountingSecretStore : public SecretStore {
 public:
  // Goes up for every store and remove, including a store that is made to fail. Lookups are not
  // counted.
  int changes = 0;
  std::optional<QString> storeFailure;  // what a store answers instead of storing (a cancelled prompt)
  void find(const QString& service, const QString& account, QObject* context, Found found) override {
    desktop().find(service, account, context, std::move(found));
  }
  void store(const QString& service, const QString& account, const QString& secret, QObject* context,
             Done done) override {
    ++changes;
    // Answers at once, before store returns, and never reaches the desktop store.
    if (storeFailure) return done(storeFailure);
    desktop().store(service, account, secret, context, std::move(done));
  }
  void remove(const QString& service, const QString& account, QObject* context, Done done) override {
    ++changes;
    desktop().remove(service, account, context, std::move(done));
  }
};

const QString kMail = QStringLiteral("taro@example.jp");

// Each test gets a fresh server, store wrapper and account. The preferences and the app come from
// AppFixture.
class AccountTest : public AppFixture {
 protected:
  AccountTest() {
    preferences.registerDefaults(PelluxClientPreference::defaultValues({QStringLiteral("en")}, {}));
    // Has to be set before a log-in, because requests go to this address. The service name that
    // passwords are filed under is built from it too.
    preferences.setValue(QStringLiteral("PelluxServerUrlForApp"), server.url().toString());
    app.setCollaborators({&account, &collaborators, &collaborators});
  }

  // Logs in with the password; the service answers with the given body.
  void logIn(const QString& password, const QByteArray& answer) {
    // The answer must be in place before the check starts.
    server.answer({200, "text/xml", answer});
    app.accountState().setPelluxUser(kMail);
    app.accountState().setPelluxPass(password);
    account.getAccountInformation(false);
    // The check and the keyring work end separately; waiting for the check alone could let a test
    // read the store before the save is through. ASSERT_TRUE leaves just this helper, so after a
    // time-out the test is marked as failed but goes on with its next line.
    ASSERT_TRUE(waitFor([&] { return !app.progress().pelluxWorking() && !account.secretsPending(); }));
  }

  // Asks the desktop store directly, past the counting wrapper. A missing entry and a failed
  // lookup both come back as an empty string, so a check against QString() cannot tell them apart.
  QString storedPassword() {
    std::optional<SecretStore::Lookup> found;
    QObject context;
    SecretStore::desktop().find(account.keychainServiceName(), kMail, &context,
                                [&found](const SecretStore::Lookup& lookup) { found = lookup; });
    // EXPECT_TRUE, since the bare return inside ASSERT_TRUE does not compile in a function that
    // returns a value.
    EXPECT_TRUE(waitFor([&found] { return found.has_value(); }));
    return found && found->status == SecretStore::Status::Ok ? found->secret : QString();
  }
  // Restores the account's last session, as the start-up does.
  static void load(PelluxAccount& restored) {
    bool loaded = false;
    restored.loadPelluxAccount([&loaded] { loaded = true; });
    ASSERT_TRUE(waitFor([&loaded] { return loaded; }));
  }

  TestHttpServer server;
  CountingSecretStore secrets;
  JobRunner jobs{QStringLiteral("service")};
  // Declared last, so it is destroyed before the store and the job runner it was given.
  PelluxAccount account{app.roles(), secrets, jobs};
};

const QByteArray kKnown = "<response result=\"0\"><aid>A-42</aid></response>";
// The account check takes result 102 as an unknown account, while 0 is a success with or without
// an aid.
const QByteArray kUnknown = "<response result=\"102\"/>";

TEST_F(AccountTest, LoggingInKeepsThePasswordAndTheAccount) {
  logIn(QStringLiteral("first"), kKnown);
  EXPECT_EQ(storedPassword(), QStringLiteral("first"));
  EXPECT_EQ(account.pelluxAccountId(), QStringLiteral("A-42"));
  EXPECT_EQ(account.accountMessage(), QStringLiteral("Logged in to PELLUX (account A-42)."));
  EXPECT_EQ(app.progress().statusMessage(), account.accountMessage());
  EXPECT_EQ(preferences.stringValue(QStringLiteral("username")), kMail);
  EXPECT_EQ(PelluxAccountObject::loadAccountForAccountId(preferences, kMail)->value(QStringLiteral("aid")),
            QStringLiteral("A-42"));

  // The same credentials again leave the store alone; a new password replaces the stored one.
  const int changes = secrets.changes;
  logIn(QStringLiteral("first"), kKnown);
  EXPECT_EQ(secrets.changes, changes);
  logIn(QStringLiteral("second"), kKnown);
  EXPECT_EQ(storedPassword(), QStringLiteral("second"));

  // A new session finds the password again.
  PelluxClientAppDelegate next(ui, preferences, store);
  PelluxAccount restored(next.roles(), secrets, jobs);
  next.setCollaborators({&restored, nullptr, nullptr});
  // The new delegate begins with no account of its own, so the address and identifier checked
  // below come from what the first session saved, and the password from the keyring.
  load(restored);
  EXPECT_EQ(next.accountState().pelluxUser(), kMail);
  EXPECT_EQ(next.accountState().pelluxPass(), QStringLiteral("second"));
  EXPECT_EQ(restored.loginAccountInfo()->value(QStringLiteral("aid")), QStringLiteral("A-42"));
}

TEST_F(AccountTest, WithSavingOffThePasswordIsDeleted) {
  logIn(QStringLiteral("first"), kKnown);
  // Makes sure there is a password to delete; otherwise the last check would pass without proving
  // anything.
  ASSERT_EQ(storedPassword(), QStringLiteral("first"));
  preferences.setValue(QStringLiteral("SavePelluxPassword"), false);
  logIn(QStringLiteral("other"), kKnown);
  // Empty rules out two outcomes at once: "other" having been stored, and "first" having been left
  // behind.
  EXPECT_EQ(storedPassword(), QString());
}

// A log-out right after a log-in's save leaves no password behind, whichever of the keyring's
// answers comes first: the saves run one after the other.
TEST_F(AccountTest, ALogOutRightAfterALogInLeavesNoPassword) {
  app.accountState().setPelluxUser(kMail);
  app.accountState().setPelluxPass(QStringLiteral("first"));
  account.savePelluxAccount();
  // Follows the save without a wait, so the store may still be under way when the removal is asked
  // for. The wait below then covers both.
  account.logOut();
  ASSERT_TRUE(waitFor([&] { return !account.secretsPending(); }));
  EXPECT_EQ(storedPassword(), QString());
}

TEST_F(AccountTest, AnAnswerWithoutAnIdentifierStillLogsIn) {
  logIn(QStringLiteral("first"), "<response result=\"0\"/>");
  EXPECT_EQ(account.pelluxAccountId(), QString());
  // Without an identifier the message drops its "(account ...)" part; compare "Logged in to PELLUX
  // (account A-42)." above.
  EXPECT_EQ(account.accountMessage(), QStringLiteral("Logged in to PELLUX."));
  EXPECT_EQ(storedPassword(), QStringLiteral("first"));
}

TEST_F(AccountTest, AnUnknownAccountLogsOutAndForgetsThePassword) {
  logIn(QStringLiteral("first"), kKnown);
  SystemLogCapture log;
  // The refused credentials are the current ones here, so the refusal clears the account. A
  // refusal through logInAs, tested below, leaves the earlier account alone.
  logIn(QStringLiteral("first"), kUnknown);
  EXPECT_FALSE(app.accountState().hasPelluxAccount());
  EXPECT_EQ(storedPassword(), QString());
  EXPECT_EQ(account.accountMessage(), QStringLiteral("Please log in PELLUX."));
  EXPECT_TRUE(app.progress().statusMessage().startsWith(QStringLiteral("Account Check ERROR:")));
  // The stored account map stays for the next log-in of that address.
  EXPECT_TRUE(PelluxAccountObject::loadAccountForAccountId(preferences, kMail).has_value());
}

// A mistyped password is refused and logs no one out: the working account stays, stored as it was.
TEST_F(AccountTest, ARefusedLogInKeepsTheAccountThatWasThere) {
  logIn(QStringLiteral("first"), kKnown);
  SystemLogCapture log;
  server.answer({200, "text/xml", kUnknown});
  // The new address and password are passed as arguments. Going through logIn instead would
  // overwrite the account state first, and there would be no earlier account left to keep.
  account.logInAs(QStringLiteral("hanako@example.jp"), QStringLiteral("typo"), false);
  ASSERT_TRUE(waitFor([&] { return !app.progress().pelluxWorking() && !account.secretsPending(); }));
  EXPECT_EQ(app.accountState().pelluxUser(), kMail);
  EXPECT_EQ(app.accountState().pelluxPass(), QStringLiteral("first"));
  EXPECT_EQ(storedPassword(), QStringLiteral("first"));
  EXPECT_EQ(preferences.stringValue(QStringLiteral("username")), kMail);
  EXPECT_EQ(account.loginAccountInfo()->value(QStringLiteral("aid")), QStringLiteral("A-42"));
  EXPECT_TRUE(app.progress().statusMessage().startsWith(QStringLiteral("Account Check ERROR:")));
}

// A password the keyring did not take (its prompt cancelled) is no lasting log-in, and the account
// line says so.
TEST_F(AccountTest, APasswordTheKeyringDidNotTakeIsSaid) {
  secrets.storeFailure = QStringLiteral("Prompt dismissed");
  SystemLogCapture log;
  logIn(QStringLiteral("first"), kKnown);
  // The check itself succeeded, so the account line keeps the identifier and gains a note, while
  // the status line reports the failed save.
  EXPECT_EQ(account.accountMessage(),
            QStringLiteral("Logged in to PELLUX (account A-42). (until Quillory ends: the password was not stored)"));
  EXPECT_TRUE(app.progress().statusMessage().startsWith(QStringLiteral("The password was not stored")));
}

TEST_F(AccountTest, TheStoredPasswordBelongsToTheEndpoint) {
  logIn(QStringLiteral("first"), kKnown);
  preferences.setValue(QStringLiteral("PelluxServerUrlForApp"),
                       QStringLiteral("https://elsewhere.example/Halvern/app/"));
  EXPECT_EQ(account.keychainServiceName(), QStringLiteral("Quillory - https://elsewhere.example/Halvern/app/"));
  // Loads into the same account object, whose state still holds "first". The empty password below
  // therefore shows that the old one was dropped when nothing was found under the new service
  // name; the address survives because it comes from the preferences.
  load(account);
  EXPECT_EQ(app.accountState().pelluxUser(), kMail);
  EXPECT_TRUE(app.accountState().pelluxPass().isEmpty());
}

TEST_F(AccountTest, WatermarksAreForgottenAndAccountsFollowTheAddress) {
  logIn(QStringLiteral("first"), kKnown);
  QVariantMap stored = *account.pelluxAccount();
  stored.insert(QStringLiteral("modifiedAfter"), 1000);
  stored.insert(QStringLiteral("modifiedAfter_committed"), 2000);
  PelluxAccountObject::saveAccount(preferences, stored, kMail);
  // The account map is looked up by the current address: an address without a saved map gives
  // nullopt, and switching back finds the map again.
  app.accountState().setPelluxUser(QStringLiteral("other@example.jp"));
  EXPECT_FALSE(account.pelluxAccount().has_value());
  app.accountState().setPelluxUser(kMail);
  EXPECT_EQ(account.pelluxAccount()->value(QStringLiteral("modifiedAfter")).toInt(), 1000);
  account.clearLastUpdateTime();
  const QVariantMap cleared = *PelluxAccountObject::loadAccountForAccountId(preferences, kMail);
  // Comparing the whole key list shows that both the bare key and the one with a suffix are gone,
  // and that the identifier is kept.
  EXPECT_EQ(cleared.keys(), QStringList{QStringLiteral("aid")});
  EXPECT_EQ(PelluxAccountObject::key_lastUpdateTimeForFileStatus(QStringLiteral("all_with_removed")),
            QStringLiteral("modifiedAfter_all_with_removed"));
}

}  // namespace

namespace {

// The terminal commands run the same code, with the same secret store, as the window.
TEST(AccountCommandTest, LogInShowAndLogOutFromTheTerminal) {
  TestHttpServer server;
  CliRunner cli;
  cli.configure(QStringLiteral("PelluxServerUrlForApp"), server.url().toString());
  server.answer({200, "text/xml", "<response result=\"0\"><aid>A-7</aid></response>"});
  // The password arrives on standard input as one line. The line end is not part of it, as the
  // request body checked below shows.
  const CliRun in = cli.run({QStringLiteral("login"), QStringLiteral("--user"), kMail}, "s3cret\n");
  ASSERT_EQ(in.exitCode, 0) << in.err.toStdString();
  EXPECT_EQ(in.out, QStringLiteral("taro@example.jp: Logged in to PELLUX (account A-7).\n"));
  // value(0) gives an empty request if none arrived, so the check fails instead of reading out of
  // range.
  EXPECT_TRUE(server.requests().value(0).body.contains("<password>s3cret</password>"));
  // A run of its own prints the same line, so the log-in outlasts the command that made it.
  EXPECT_EQ(cli.run({QStringLiteral("account")}).out, in.out);

  EXPECT_EQ(cli.run({QStringLiteral("logout")}).exitCode, 0);
  EXPECT_EQ(cli.run({QStringLiteral("account")}).out, QStringLiteral("Please log in PELLUX.\n"));

  // A mistyped password is refused, and the account logged in before stays logged in.
  ASSERT_EQ(cli.run({QStringLiteral("login"), QStringLiteral("--user"), kMail}, "s3cret\n").exitCode, 0);
  // Changed after the second log-in, which still relies on the accepting answer set at the top.
  server.answer({200, "text/xml", "<response result=\"102\"/>"});
  const CliRun refused = cli.run({QStringLiteral("login"), QStringLiteral("--user"), kMail}, "wrong\n");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.contains(QStringLiteral("Account Check Error"))) << refused.err.toStdString();
  EXPECT_EQ(cli.run({QStringLiteral("account")}).out, in.out);
}

}  // namespace
