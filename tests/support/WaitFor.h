#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <functional>
#include <limits>
#include <thread>

// Keeps the event loop running until the condition holds (true) or the time is up (false).
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 20000) {
  QDeadlineTimer deadline(milliseconds);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

// Keeps the event loop running for the given time.
inline void runEventLoopFor(double seconds) {
  waitFor([] { return false; }, int(seconds * 1000));
}

// Runs the work on a thread of its own and keeps the event loop running until it is done (an
// in-process server answers the work's calls meanwhile).
inline void runBesideEventLoop(const std::function<void()>& work) {
  // A plain thread, joined at the end, and a flag read with acquire: the work's effects are plainly
  // ordered before what follows, also to ThreadSanitizer.
  std::atomic<bool> done{false};
  std::thread thread([&] {
    work();
    done.store(true, std::memory_order_release);
  });
  waitFor([&done] { return done.load(std::memory_order_acquire); }, std::numeric_limits<int>::max());
  thread.join();
}
