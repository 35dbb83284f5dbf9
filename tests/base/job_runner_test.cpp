#include <gtest/gtest.h>

#include <QObject>
#include <atomic>
#include <semaphore>

#include "WaitFor.h"
#include "base/JobRunner.h"
#include "base/SystemLog.h"

namespace {

TEST(JobRunnerTest, CallsReachTheMainThreadWhileTheirContextLives) {
  JobRunner jobs(QStringLiteral("test"));
  auto context = std::make_unique<QObject>();
  std::binary_semaphore contextGone(0);
  std::atomic<int> delivered{0};
  std::atomic<bool> firstRan{false}, secondRan{true};
  jobs.start(QStringLiteral("reporting"), context.get(), [&](JobRunner::Job& job) {
    firstRan = job.callOnMain([&] { ++delivered; });
    contextGone.acquire();
    secondRan = job.callOnMain([&] { ++delivered; });
  });
  ASSERT_TRUE(waitFor([&] { return delivered == 1; }));
  EXPECT_EQ(jobs.running(), 1);
  context.reset();
  contextGone.release();
  jobs.waitForIdle();
  EXPECT_TRUE(firstRan);
  EXPECT_FALSE(secondRan);
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(jobs.running(), 0);
}

// A job blocked until it is asked to stop, whose last call to the main thread comes while the
// runner shuts down: the call is dropped, the thread joined, and later starts are refused.
TEST(JobRunnerTest, ShuttingDownStopsJobsAndDropsTheirCalls) {
  SystemLogCapture log;
  JobRunner jobs(QStringLiteral("test"));
  QObject context;
  std::atomic<int> delivered{0};
  std::atomic<bool> ended{false};
  for (int i = 0; i < 2; ++i)
    jobs.start(QStringLiteral("waiting"), i == 0 ? &context : nullptr, [&](JobRunner::Job& job) {
      while (!job.stopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      job.callOnMain([&] { ++delivered; });
      ended = true;
    });
  EXPECT_EQ(jobs.running(), 2);
  jobs.shutDown();
  EXPECT_TRUE(ended);
  EXPECT_EQ(jobs.running(), 0);
  EXPECT_EQ(delivered, 0);
  EXPECT_FALSE(jobs.start(QStringLiteral("late"), nullptr, [&](JobRunner::Job&) { ++delivered; }));
  EXPECT_EQ(delivered, 0);
  EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral("late")));
}

// A job that ignores the stop request past the time-out is named in the log and still joined.
TEST(JobRunnerTest, AJobLateToStopIsNamedAndJoined) {
  SystemLogCapture log;
  std::atomic<bool> ended{false};
  {
    JobRunner jobs(QStringLiteral("test"));
    jobs.start(QStringLiteral("stubborn upload"), nullptr, [&](JobRunner::Job&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ended = true;
    });
    jobs.shutDown(std::chrono::milliseconds(20));
    EXPECT_TRUE(ended);
  }
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].contains(QStringLiteral("stubborn upload")));
}

}  // namespace
