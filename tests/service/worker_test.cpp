/*
 * Checks how PelluxWorker runs a job on a JobRunner and hands one result map to its delegate, in
 * which failures appear under "error" and the account it was started with under "targetAccount".
 * RecordingDelegate collects these maps. Work finishes in the background, so the tests wait until
 * the expected number of results is there before they read them. The last test needs no worker and
 * checks a plain mapping from words to flags.
 */
#include <gtest/gtest.h>

#include <semaphore>
#include <stdexcept>

#include "QtPrinters.h"
#include "TestHttpServer.h"
#include "WaitFor.h"
#include "base/Localization.h"
#include "records/PelluxFileObject.h"
#include "records/WorkerResult.h"
#include "service/PelluxWorker.h"

namespace {

// Keeps a reference to the job runner so that each notification can note how many workers run at
// that moment. The runner must outlive it, which is why the tests declare the runner first.
class RecordingDelegate : public QObject, public PelluxWorkerDelegate {
 public:
  explicit RecordingDelegate(JobRunner& jobs) : jobs(jobs) {}
  QObject* delegateObject() override { return this; }

  JobRunner& jobs;
  QList<QVariantMap> results;
  QList<int> runningAtFinish;
  std::function<void()> duringFinish;

  void checkAccountFinished(const PelluxWorkerRef&, const QVariantMap& result) override {
    results.append(result);
    runningAtFinish.append(jobs.running());
    // Run once: taken out before it runs, so it may start workers that finish into here again.
    const std::function<void()> once = std::exchange(duringFinish, nullptr);
    if (once) once();
  }
};

// Names the delegate method that receives the result. Jobs passed to start need it;
// startCheckAccountWithAccount is called without one.
const PelluxWorker::Finish kFinish = &PelluxWorkerDelegate::checkAccountFinished;

TEST(PelluxWorkerTest, AnExceptionBecomesOneCodeTwoError) {
  Localization::useLanguages({QStringLiteral("en")});
  JobRunner jobs{QStringLiteral("service")};
  RecordingDelegate delegate{jobs};
  const QVariantMap account{{QStringLiteral("mailaddress"), QStringLiteral("taro@example.jp")}};
  PelluxWorker::pelluxWorkerWithDelegate(&delegate, jobs, ServiceEndpoints(), QStringLiteral("Upload"), false)
      ->start(
          account,
          [](QVariantMap&, std::stop_token, const PelluxWorker::CardDone&) {
            throw std::runtime_error("the disk is on fire");
          },
          kFinish);
  ASSERT_TRUE(waitFor([&] { return !delegate.results.isEmpty() && jobs.running() == 0; }));
  // The condition is never true, so this simply lets 100 ms pass. A second notification for the
  // same failure would arrive in that time and break the count below.
  waitFor([] { return false; }, 100);
  ASSERT_EQ(delegate.results.size(), 1);
  const QVariantMap& result = delegate.results[0];
  EXPECT_EQ(result.value(QStringLiteral("targetAccount")).toMap(), account);
  const PelluxError error = result.value(QStringLiteral("error")).value<PelluxError>();
  // The exception's text becomes the message, and the code is the one for parameter errors,
  // whatever was thrown here.
  EXPECT_EQ(error.code(), kPelluxError_Code_Parameter);
  EXPECT_EQ(error.message(), QStringLiteral("the disk is on fire"));
}

TEST(PelluxWorkerTest, TheRegistryCountsRunningWorkers) {
  JobRunner jobs{QStringLiteral("service")};
  RecordingDelegate delegate{jobs};
  // Starts at 0, so both jobs block until released, and each release lets exactly one of them
  // finish. The jobs hold a reference to it, so the test must not end before they have.
  std::counting_semaphore<2> release(0);
  // The first to finish starts another one from inside its notification.
  delegate.duringFinish = [&] {
    PelluxWorker::pelluxWorkerWithDelegate(&delegate, jobs, ServiceEndpoints(), QStringLiteral("Again"), false)
        ->start(
            {}, [](QVariantMap&, std::stop_token, const PelluxWorker::CardDone&) {}, kFinish);
  };
  for (int i = 0; i < 2; ++i)
    PelluxWorker::pelluxWorkerWithDelegate(&delegate, jobs, ServiceEndpoints(), QStringLiteral("Upload"), false)
        ->start(
            {}, [&release](QVariantMap&, std::stop_token, const PelluxWorker::CardDone&) { release.acquire(); },
            kFinish);
  // Read straight after the starts, without waiting: a worker counts as running from start on,
  // whether or not its job has begun.
  EXPECT_EQ(jobs.running(), 2);
  release.release();
  // The started one may finish too before the check, so at least one.
  ASSERT_TRUE(waitFor([&] { return delegate.results.size() >= 1; }));
  // Two were started and one was let through, so 1 means that a worker is no longer counted when
  // its own notification arrives. The count is noted before the third worker starts.
  EXPECT_EQ(delegate.runningAtFinish[0], 1);
  release.release();
  // Three results: the two held jobs and the one started from inside the first notification.
  ASSERT_TRUE(waitFor([&] { return delegate.results.size() == 3 && jobs.running() == 0; }));
}

TEST(PelluxWorkerTest, NoAccountMeansNoNetworkTraffic) {
  Localization::useLanguages({QStringLiteral("en")});
  TestHttpServer server;
  JobRunner jobs{QStringLiteral("service")};
  RecordingDelegate delegate{jobs};
  // An empty account, one without a password and one with an empty password must all be turned
  // away alike.
  for (const QVariantMap& account :
       {QVariantMap{}, QVariantMap{{QStringLiteral("mailaddress"), QStringLiteral("a@b")}},
        QVariantMap{{QStringLiteral("mailaddress"), QStringLiteral("a@b")}, {QStringLiteral("password"), QString()}}})
    PelluxWorker::pelluxWorkerWithDelegate(&delegate, jobs, ServiceEndpoints(), QStringLiteral("CheckAccount"), false)
        ->startCheckAccountWithAccount(account);
  ASSERT_TRUE(waitFor([&] { return delegate.results.size() == 3; }));
  for (const QVariantMap& result : delegate.results) {
    const PelluxError error = result.value(QStringLiteral("error")).value<PelluxError>();
    EXPECT_EQ(error.code(), kPelluxError_Code_Status);
    EXPECT_EQ(error.message(), QStringLiteral("No account."));
  }
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST(PelluxWorkerTest, FileStatusWordsMapToFlags) {
  // The words are matched exactly, so "Committed" with a capital gives 0, as do a missing and an
  // empty word. Two words share a flag: both "accepted" and "ocring" mean digitizing.
  const std::pair<std::optional<QString>, quint32> cases[] = {{QStringLiteral("accepted"), StatusFlagDigitizing},
                                                              {QStringLiteral("ocring"), StatusFlagDigitizing},
                                                              {QStringLiteral("committed"), StatusFlagDigitized},
                                                              {QStringLiteral("Committed"), 0},
                                                              {QStringLiteral("rejected"), StatusFlagRejected},
                                                              {QStringLiteral("removed"), StatusFlagDeleted},
                                                              {std::nullopt, 0},
                                                              {QString(), 0}};
  for (const auto& [status, flag] : cases) EXPECT_EQ(PelluxWorker::localStatusFlagWithPelluxFileStatus(status), flag);
}

}  // namespace
