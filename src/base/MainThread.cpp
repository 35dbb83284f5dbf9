/*
 * Hands a call to the application's thread, or runs it in place when already there or when no
 * application exists.
 */
#include "base/MainThread.h"

#include <QCoreApplication>
#include <QThread>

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
  // From the main thread itself this would deadlock, hence the check above.
  QMetaObject::invokeMethod(QCoreApplication::instance(), call, Qt::BlockingQueuedConnection);
}

}  // namespace MainThread
