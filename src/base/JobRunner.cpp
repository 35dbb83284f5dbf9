#include "base/JobRunner.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "base/Format.h"
#include "base/SystemLog.h"

namespace {

// One call handed to the main thread and its answer. The handoff goes through a mutex and a
// condition variable of its own, and the event that carries it is made, delivered and destroyed
// under that mutex, so that the order of the two threads' work is plain to ThreadSanitizer (Qt's
// own locks and reference counts are invisible to it).
struct Handoff {
  std::mutex lock;
  std::condition_variable answered;
  bool done = false;
  bool ran = false;
};

const QEvent::Type kHandoffEvent = QEvent::Type(QEvent::registerEventType());

class HandoffEvent : public QEvent {
 public:
  HandoffEvent(std::shared_ptr<Handoff> handoff, std::function<void()> deliver)
      : QEvent(kHandoffEvent), handoff_(std::move(handoff)), deliver_(std::move(deliver)) {}
  // Delivered or dropped, the waiting thread is answered when the event goes.
  ~HandoffEvent() override {
    std::lock_guard guard(handoff_->lock);
    handoff_->done = true;
    handoff_->answered.notify_all();
  }
  void deliver() {
    std::lock_guard guard(handoff_->lock);
    deliver_();
  }

 private:
  std::shared_ptr<Handoff> handoff_;
  std::function<void()> deliver_;
};

// The main-thread object the handoff events are posted to. A thread takes its lock after making
// an event and before posting it, and the receiver takes it before looking at one, so that the
// event's making happens before it is read.
class HandoffReceiver : public QObject {
 public:
  std::mutex posting;

  bool event(QEvent* event) override {
    { std::lock_guard guard(posting); }
    if (event->type() != kHandoffEvent) return QObject::event(event);
    static_cast<HandoffEvent*>(event)->deliver();
    return true;
  }
};

}  // namespace

// The runner's side that its jobs share: the main-thread object their calls are posted to, and
// whether the runner is shutting down.
struct JobRunner::Job::Shared {
  HandoffReceiver receiver;
  std::atomic<bool> shuttingDown{false};
};

namespace {

bool onMainThread() {
  const QCoreApplication* application = QCoreApplication::instance();
  return application && QThread::currentThread() == application->thread();
}

// Delivered on the main thread, where the context can be checked without a race; a call still
// queued when the runner shuts down is answered there by dropping it, and one whose event is
// destroyed undelivered is answered when it goes.
bool callThrough(JobRunner::Job::Shared& shared, const std::function<bool()>& live, const std::function<void()>& call) {
  if (shared.shuttingDown) return false;
  if (onMainThread()) {
    if (!live()) return false;
    call();
    return true;
  }
  auto handoff = std::make_shared<Handoff>();
  auto* event = new HandoffEvent(handoff, [&shared, &live, &call, &handoff] {
    if (shared.shuttingDown || !live()) return;
    call();
    handoff->ran = true;
  });
  {
    // What this thread wrote so far, the event included, happens before the main thread, which
    // takes the same locks, touches it.
    std::lock_guard guard(handoff->lock);
  }
  { std::lock_guard guard(shared.receiver.posting); }
  QCoreApplication::postEvent(&shared.receiver, event);
  std::unique_lock guard(handoff->lock);
  handoff->answered.wait(guard, [&] { return handoff->done; });
  return handoff->ran;
}

}  // namespace

bool JobRunner::Job::callOnMain(const std::function<void()>& call) const {
  return callThrough(
      *shared_, [this] { return !bound_ || !context_.isNull(); }, call);
}

bool JobRunner::callOnMain(const std::function<void()>& call) const {
  return callThrough(
      *shared_, [] { return true; }, call);
}

JobRunner::JobRunner(const QString& name) : name_(name), shared_(std::make_shared<Job::Shared>()) {}

JobRunner::~JobRunner() { shutDown(); }

bool JobRunner::start(const QString& description, QObject* context, std::function<void(Job&)> work) {
  reapFinished();
  if (shared_->shuttingDown) {
    systemLog(formatted(QStringLiteral("%@: not started while quitting: %@"), name_, description));
    return false;
  }
  auto finished = std::make_shared<std::atomic<bool>>(false);
  Entry& entry = entries_.emplace_back();
  entry.description = description;
  entry.finished = finished;
  entry.counted = std::make_shared<std::atomic<bool>>(true);
  const QPointer<QObject> guard(context);
  const bool bound = context != nullptr;
  entry.thread = std::jthread([shared = shared_, guard, bound, counted = entry.counted, finished,
                               work = std::move(work)](std::stop_token stop) mutable {
    {
      // What the work holds is let go here, before the job counts as ended, so nothing of it is
      // destroyed while the main thread joins.
      auto ownWork = std::move(work);
      Job job(shared, guard, bound, counted, std::move(stop));
      ownWork(job);
    }
    *finished = true;
  });
  return true;
}

int JobRunner::running() const {
  int count = 0;
  for (const Entry& entry : entries_) count += !*entry.finished && *entry.counted;
  return count;
}

bool JobRunner::anyUnfinished() const {
  for (const Entry& entry : entries_)
    if (!*entry.finished) return true;
  return false;
}

void JobRunner::reapFinished() {
  entries_.remove_if([](const Entry& entry) { return bool(*entry.finished); });
}

bool JobRunner::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = timeout == std::chrono::milliseconds::max() ? std::chrono::steady_clock::time_point::max()
                                                                    : std::chrono::steady_clock::now() + timeout;
  while (true) {
    QCoreApplication::sendPostedEvents(&shared_->receiver, kHandoffEvent);
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool JobRunner::waitForEntries(std::chrono::milliseconds timeout) {
  if (!waitUntil([this] { return !anyUnfinished(); }, timeout)) return false;
  entries_.clear();
  return true;
}

void JobRunner::shutDown(std::chrono::milliseconds timeout) {
  shared_->shuttingDown = true;
  for (Entry& entry : entries_) entry.thread.request_stop();
  if (waitForEntries(timeout)) return;
  QStringList late;
  for (const Entry& entry : entries_)
    if (!*entry.finished) late << entry.description;
  systemLog(formatted(QStringLiteral("%@: still running %ld ms after being asked to stop, waited for: %@"), name_,
                      long(timeout.count()), late.join(QStringLiteral(", "))));
  waitForEntries(std::chrono::milliseconds::max());
}

void JobRunner::waitForIdle() {
  waitUntil([this] { return !anyUnfinished(); });
  reapFinished();
}
