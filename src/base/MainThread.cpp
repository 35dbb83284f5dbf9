#include "base/MainThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

namespace MainThread {

bool isMainThread() {
  const QCoreApplication* application = QCoreApplication::instance();
  return !application || QThread::currentThread() == application->thread();
}

void callAndWait(const std::function<void()>& call) {
  if (isMainThread()) {
    call();
    return;
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(), call, Qt::BlockingQueuedConnection);
}

void runLoopFor(double seconds) {
  QEventLoop loop;
  QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
}

void runBesideLoop(const std::function<void()>& work) {
  // A plain thread, joined at the end, and a flag read with acquire: the work's effects are plainly
  // ordered before what follows, also to ThreadSanitizer.
  std::atomic<bool> done{false};
  std::thread thread([&] {
    work();
    done.store(true, std::memory_order_release);
  });
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done.load(std::memory_order_acquire)) loop.quit();
  });
  poll.start(5);
  loop.exec();
  thread.join();
}

}  // namespace MainThread
