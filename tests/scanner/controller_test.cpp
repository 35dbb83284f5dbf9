/*
 * Drives a TS860Controller against a simulated scanner and checks, mostly through a
 * RecordingDelegate, what it reports and in which order. A test plugs the scanner in or out by
 * writing or removing the file "attached" in the simulator's folder, then waits in called() until
 * the delegate has heard of it. Requests that are refused are checked by the error they return.
 * Tests about sleep create a LogindMock before monitoring starts, so that its bus takes the place
 * of the fixture's unusable address.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "LogindMock.h"
#include "QtPrinters.h"
#include "RecordingDelegate.h"
#include "SimulatorFolder.h"
#include "TestEnvironment.h"
#include "WaitFor.h"
#include "base/SystemLog.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "scanner/TS860Controller.h"

namespace {

// A controller over a simulated scanner of its own. No system bus unless a test brings one, so
// the sleep monitor finds no logind (and says so in the captured log).
class ControllerTest : public testing::Test {
 protected:
  ControllerTest() : folder(SimulatorFolder::create()), preferences(folder + QLatin1String("/preferences.plist")) {
    // The members, controller included, are built before this body runs, so these variables take
    // effect only where they are read later, as when monitoring starts.
    qputenv("TS860_SIMULATOR", folder.toLocal8Bit());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + folder.toLocal8Bit() + "/no-bus");
  }
  ~ControllerTest() override {
    // Closes the scanner while the environment still names the simulator, and while the delegate
    // can still record the closing.
    controller.reset();
    qunsetenv("TS860_SIMULATOR");
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

  // An empty file is enough for a scanner that opens; ids such as "0a82:8100" present another
  // device.
  void attach(const QByteArray& ids = {}) const {
    ASSERT_TRUE(SimulatorFolder::write(folder, QStringLiteral("attached"), ids));
  }
  void detach() const { ASSERT_TRUE(QFile::remove(folder + QLatin1String("/attached"))); }
  // A failed ASSERT in a helper leaves the helper, not the test, which goes on with its next line.
  void startMonitor() { ASSERT_FALSE(controller->startMonitorWithDelegate(delegate).has_value()); }
  // Counts from the start of the test, not from the last wait: after one opening and one
  // reopening, DidOpened needs times = 2.
  bool called(const char* call, qsizetype times = 1) {
    return waitFor([&] { return delegate->count(QLatin1String(call)) >= times; });
  }
  static QString messageOf(const std::optional<PelluxError>& error) { return error ? error->message() : QString(); }

  QString folder;
  JobRunner jobs{QStringLiteral("scanner")};
  PreferenceStore preferences;
  SystemLogCapture log;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  // Declared last because it is built from preferences and jobs, which must exist first and
  // outlive it.
  std::unique_ptr<TS860Controller> controller = std::make_unique<TS860Controller>(preferences, jobs);
};

TEST_F(ControllerTest, OpensAnAttachedScannerAndFollowsRemovalAndArrival) {
  startMonitor();
  // Already attached: opened before the start returned.
  EXPECT_EQ(delegate->calls, QStringList{"DidOpened"});
  EXPECT_TRUE(controller->isScannerOpened());

  detach();
  ASSERT_TRUE(called("DidClosed"));
  EXPECT_FALSE(controller->isScannerOpened());
  attach();
  ASSERT_TRUE(called("DidOpened", 2));
  EXPECT_EQ(delegate->calls, (QStringList{"DidOpened", "DidClosed", "DidOpened"}));

  // Monitoring ends; the scanner stays open until the controller goes.
  controller->stopMonitor();
  EXPECT_TRUE(controller->isScannerOpened());
  // Destroying the controller closes the session before reset() returns, so DidClosed can be read
  // without waiting.
  controller.reset();
  EXPECT_EQ(delegate->calls.last(), QStringLiteral("DidClosed"));
}

// The delegate may start reading as soon as it hears that the scanner opened.
TEST_F(ControllerTest, AJobCanStartWhenTheScannerOpens) {
  detach();
  startMonitor();
  // Begins as an error, since no error means success: the check below then also fails if the
  // callback never ran.
  std::optional<PelluxError> started = PelluxError::pelluxErrorWithCode(0);
  delegate->onCall = [&](const QString& call) {
    if (call == QLatin1String("DidOpened")) started = controller->startContinuouslyReading();
  };
  attach();
  ASSERT_TRUE(called("DidOpened"));
  // The lambda refers to a local of this test, while the delegate lives on and still records the
  // closing when the fixture ends.
  delegate->onCall = nullptr;
  ASSERT_EQ(started, std::nullopt);
  EXPECT_TRUE(called("WaitingPaper"));
  EXPECT_FALSE(controller->stopWorking(2.5).has_value());
}

TEST_F(ControllerTest, TheWatchedDevicesFollowThePreference) {
  struct Case {
    QByteArray ids;
    bool supportsShiro;
    bool opened;
  };
  // Without the preference 0a82:8111 opens and 0a82:8100 does not; with it 0a82:8100 opens too,
  // but 0a82:8112 still stays closed.
  const Case cases[] = {
      {"0a82:8111", false, true},
      {"0a82:8100", false, false},
      {"0a82:8100", true, true},
      {"0a82:8112", true, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.ids.toStdString() + (test.supportsShiro ? " with" : " without") + " ts860_supports_shiro");
    ASSERT_FALSE(
        preferences.setValue(QLatin1String(kPelluxClientPreference_key_ts860_supports_shiro), test.supportsShiro));
    attach(test.ids);
    // Built anew in each round, after the preference and the device are in place, and destroyed at
    // the round's end, so that no session is carried into the next case. The fixture's own
    // controller does not monitor here.
    TS860Controller watching(preferences, jobs);
    ASSERT_FALSE(watching.startMonitorWithDelegate(delegate).has_value());
    EXPECT_EQ(watching.isScannerOpened(), test.opened);
  }
}

TEST_F(ControllerTest, AnUnwatchedDevicePluggedInOpensNothing) {
  detach();
  startMonitor();
  attach("0a82:8100");
  // There is no callback to wait for when nothing should happen, so a wrong opening gets half a
  // second to show itself.
  runEventLoopFor(0.5);
  EXPECT_TRUE(delegate->calls.isEmpty());
  // The TS860 then arrives in its place.
  detach();
  // Lets the removal be noticed by itself before the same file appears again with other content.
  runEventLoopFor(0.5);
  attach();
  ASSERT_TRUE(called("DidOpened"));
  EXPECT_EQ(delegate->calls, QStringList{"DidOpened"});
}

TEST_F(ControllerTest, MonitoringStartsOnce) {
  startMonitor();
  const std::optional<PelluxError> again = controller->startMonitorWithDelegate(delegate);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->code(), kPelluxError_Code_Status);
  // The value after 0x is not compared; only the fixed beginning and the two numbers at the end
  // are.
  EXPECT_TRUE(again->message().startsWith(QStringLiteral("Monitoring scanner already running: 0x")));
  EXPECT_TRUE(again->message().endsWith(QStringLiteral("/00000001/00000001."))) << again->message().toStdString();
  // Ending the monitoring leaves the scanner open, so it is closed separately before monitoring
  // starts afresh.
  controller->stopMonitor();
  controller->closeScanner();
  startMonitor();
  EXPECT_TRUE(controller->isScannerOpened());
}

TEST_F(ControllerTest, JobRequestsAreCheckedAgainstTheScannerState) {
  using Request = std::function<std::optional<PelluxError>(TS860Controller&)>;
  const Request startReading = &TS860Controller::startReading;
  // Returns only once the job waits for paper, so that the next step meets a scanner at work and
  // the recorded calls have a fixed order.
  const Request startPolling = [this](TS860Controller& c) {
    std::optional<PelluxError> error = c.startContinuouslyReading();
    EXPECT_TRUE(called("WaitingPaper"));
    return error;
  };
  const Request stop = [](TS860Controller& c) { return c.stopWorking(2.5); };
  const Request open = [this](TS860Controller& c) { return c.openScannerWithDelegate(delegate); };

  // Nothing attached: monitoring starts with nothing to open.
  detach();
  startMonitor();
  EXPECT_TRUE(delegate->calls.isEmpty());
  EXPECT_EQ(messageOf(startReading(*controller)), QStringLiteral("Scanner not opened."));
  EXPECT_EQ(messageOf(stop(*controller)), QStringLiteral("Scanner not opened."));

  attach();
  ASSERT_TRUE(called("DidOpened"));
  // The session's address and state differ between runs and steps, so the whole description is
  // replaced: "Scanner not working: <TS860Object 0x5f10: open, idle>." is compared as "Scanner not
  // working: S."
  const QRegularExpression session(QStringLiteral("<TS860Object 0x[0-9a-f]+: open, (working|idle)>"));
  struct Step {
    Request request;
    QString expected;  // the message with the session as "S", empty for success
  };
  // The order matters: the first two requests meet an open but idle scanner, the third sets it to
  // work, the fourth is refused because of that, and the last ends the job.
  const Step steps[] = {
      {stop, QStringLiteral("Scanner not working: S.")},
      {open, QStringLiteral("Scanner already opened: S.")},
      {startPolling, {}},
      {startReading, QStringLiteral("Scanner already working: S.")},
      {stop, {}},
  };
  for (const Step& step : steps) {
    const std::optional<PelluxError> error = step.request(*controller);
    QString message = messageOf(error);
    message.replace(session, QStringLiteral("S"));
    EXPECT_EQ(message, step.expected);
    if (error) {
      EXPECT_EQ(error->code(), kPelluxError_Code_Status);
    }
  }
  // Refused requests answer through their return value alone: the list holds one opening and one
  // job, and no Errored.
  EXPECT_EQ(delegate->calls, (QStringList{"DidOpened", "DidStartWorking", "DidStartPolling", "WaitingPaper",
                                          "DidStopPolling", "DidStopWorking"}));
}

TEST_F(ControllerTest, AFailedOpenAfterArrivalGoesToTheDelegate) {
  detach();
  startMonitor();
  // Written before the scanner arrives, so that the fault is in place when the opening begins. The
  // opening follows from the arrival and not from a call by the test, so there is no return value
  // to carry the error.
  ASSERT_TRUE(SimulatorFolder::write(folder, QStringLiteral("faults"), "fail_request 1\n"));
  attach();
  ASSERT_TRUE(called("Errored"));
  EXPECT_EQ(delegate->calls, QStringList{"Errored"});
  EXPECT_EQ(delegate->error->code(), kPelluxError_Code_Ts860);
  EXPECT_FALSE(controller->isScannerOpened());
}

// Removal lets the session go, but the running job keeps it until the job has failed on the
// missing device; only then does the session close.
TEST_F(ControllerTest, RemovalWhileReadingEndsTheJobThenCloses) {
  startMonitor();
  ASSERT_FALSE(controller->startContinuouslyReading().has_value());
  ASSERT_TRUE(called("WaitingPaper"));
  detach();
  ASSERT_TRUE(called("DidClosed"));
  EXPECT_FALSE(controller->isScannerOpened());
  // Takes the last four calls, which leaves out those from the opening and the start of polling.
  // The failure must come before both stops, and the closing after them.
  EXPECT_EQ(delegate->calls.mid(delegate->calls.size() - 4),
            (QStringList{"Errored", "DidStopPolling", "DidStopWorking", "DidClosed"}));
  EXPECT_EQ(delegate->count("Errored"), 1);
}

TEST_F(ControllerTest, WithoutLogindMonitoringStillStarts) {
  startMonitor();
  EXPECT_TRUE(controller->isScannerOpened());
  // The failed bus connection leaves one line in the log and does not make the start of monitoring
  // fail.
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines().constFirst().contains(QStringLiteral("QDBusConnection::connectToBus")))
      << log.lines().constFirst().toStdString();
}

// Sleep closes the scanner (and the delegate hears of it) while the delay lock still holds the
// system back; the lock goes afterwards. Wake-up reopens the scanner and takes a new lock.
TEST_F(ControllerTest, SleepClosesTheScannerBeforeTheLockIsReleased) {
  // Created after the fixture has set its address, which this one replaces, and before monitoring
  // starts, when the lock is taken.
  LogindMock logind;
  ASSERT_TRUE(logind.failure().isEmpty()) << logind.failure().toStdString();
  startMonitor();
  EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
  const QStringList held{QStringLiteral("sleep/delay/Quillory")};
  EXPECT_EQ(logind.inhibitors(), held);

  QStringList locksWhenClosed;
  // Asks for the locks from within the callback, because once called() has returned the lock may
  // already be gone and the order could no longer be shown.
  delegate->onCall = [&](const QString& call) {
    if (call == QLatin1String("DidClosed")) locksWhenClosed = logind.inhibitors();
  };
  ASSERT_TRUE(logind.announceSleep(true));
  ASSERT_TRUE(called("DidClosed"));
  // The lambda uses logind and locksWhenClosed, which end with the test body, before the fixture
  // closes the reopened scanner.
  delegate->onCall = nullptr;
  EXPECT_EQ(locksWhenClosed, held);
  EXPECT_FALSE(controller->isScannerOpened());
  // The lock is let go some time after DidClosed, so its absence has to be waited for.
  EXPECT_TRUE(waitFor([&] { return logind.inhibitors().isEmpty(); }));

  ASSERT_TRUE(logind.announceSleep(false));
  ASSERT_TRUE(called("DidOpened", 2));
  EXPECT_TRUE(controller->isScannerOpened());
  EXPECT_TRUE(waitFor([&] { return logind.inhibitors() == held; }));

  // The lock belongs to the monitoring and not to the open scanner: it goes although nothing has
  // closed the session.
  controller->stopMonitor();
  EXPECT_TRUE(waitFor([&] { return logind.inhibitors().isEmpty(); }));
}

// Sleep during continuous reading stops the reading and closes the scanner (its claim let go, so
// that the scanner opens again after wake-up); reading may then start again.
TEST_F(ControllerTest, SleepDuringContinuousReadingClosesTheScanner) {
  LogindMock logind;
  ASSERT_TRUE(logind.failure().isEmpty()) << logind.failure().toStdString();
  startMonitor();
  ASSERT_FALSE(controller->startContinuouslyReading());
  ASSERT_TRUE(called("DidStartPolling"));
  ASSERT_TRUE(logind.announceSleep(true));
  ASSERT_TRUE(called("DidClosed"));
  EXPECT_TRUE(delegate->calls.indexOf(QStringLiteral("DidStopPolling")) <
              delegate->calls.indexOf(QStringLiteral("DidClosed")))
      << delegate->calls.join(u' ').toStdString();
  EXPECT_FALSE(controller->isScannerOpened());

  ASSERT_TRUE(logind.announceSleep(false));
  ASSERT_TRUE(called("DidOpened", 2)) << delegate->calls.join(u' ').toStdString();
  // A second round shows that a reading begun on the reopened scanner is ended by sleep just like
  // the first; the counts of 2 include the first round.
  EXPECT_FALSE(controller->startContinuouslyReading());
  ASSERT_TRUE(called("DidStartPolling", 2));
  ASSERT_TRUE(logind.announceSleep(true));
  EXPECT_TRUE(called("DidClosed", 2));
}

}  // namespace
