#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <stop_token>
#include <thread>

// Runs background work (service calls, scanner jobs, chains of them) each on a joinable thread of
// its own. A job reaches the main thread only through its handle: the call runs there while the
// job waits, and is dropped, never run, once the job's context object is destroyed or the runner
// shuts down. Shutting down asks every job to stop, answers (by dropping) whatever they ask of the
// main thread meanwhile, and joins them; no thread outlives its runner.
class JobRunner {
 public:
  // What a running job holds: its stop request and its way to the main thread.
  class Job {
   public:
    std::stop_token stopToken() const { return stop_; }
    bool stopRequested() const { return stop_.stop_requested(); }
    // Runs the call on the main thread and waits for it. False, without running it, when the job's
    // context is gone or the runner is shutting down.
    bool callOnMain(const std::function<void()>& call) const;
    // From now on the job no longer counts as running: what is left is handing over its result.
    void stopCounting() { *counted_ = false; }

    // The runner's side that its jobs share (opaque outside the runner).
    struct Shared;

   private:
    friend class JobRunner;
    Job(std::shared_ptr<Shared> shared, QPointer<QObject> context, bool bound,
        std::shared_ptr<std::atomic<bool>> counted, std::stop_token stop)
        : shared_(std::move(shared)),
          context_(std::move(context)),
          bound_(bound),
          counted_(std::move(counted)),
          stop_(std::move(stop)) {}
    std::shared_ptr<Shared> shared_;
    QPointer<QObject> context_;
    bool bound_;
    std::shared_ptr<std::atomic<bool>> counted_;
    std::stop_token stop_;
  };

  // name: what the system log calls the runner's jobs.
  explicit JobRunner(const QString& name);
  // Shuts down with the default time-out.
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  static constexpr std::chrono::milliseconds kShutdownTimeout{4000};

  // Starts the work on a new thread. description names the job in the system log; context is the
  // main-thread object the job reports to: once it is destroyed the job's calls are dropped (none:
  // the job's calls live as long as the runner). Refused (false, the work not run) once the runner
  // has shut down. Call on the main thread.
  bool start(const QString& description, QObject* context, std::function<void(Job&)> work);
  // Runs the call on the main thread and waits for it (directly when already there), from any
  // thread; false, without running it, once the runner shuts down. For work that is bound to the
  // runner rather than to one job (a scanner session closing on a job's thread).
  bool callOnMain(const std::function<void()>& call) const;
  // The jobs started and not yet ended (nor past stopCounting).
  int running() const;
  // Asks every job to stop and waits up to the time-out for them to end; jobs still running then
  // are named in the system log and joined as they end. Later starts are refused. The main
  // thread's event loop does not run meanwhile; only the jobs' own calls are answered (dropped).
  void shutDown(std::chrono::milliseconds timeout = kShutdownTimeout);
  // Waits until done() holds, or the time-out has passed (then false), answering meanwhile what the
  // jobs ask of the main thread and nothing else: no other event runs. Call on the main thread.
  bool waitUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds::max());
  // Waits, as waitUntil does, until no job runs; for callers that must see a job's whole effect.
  void waitForIdle();

 private:
  struct Entry {
    QString description;
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> finished;
    std::shared_ptr<std::atomic<bool>> counted;
  };

  bool anyUnfinished() const;

  void reapFinished();
  // Joins the entries still running, answering (or, once shutting down, dropping) their main-thread
  // calls while waiting.
  bool waitForEntries(std::chrono::milliseconds timeout);

  QString name_;
  std::shared_ptr<Job::Shared> shared_;
  std::list<Entry> entries_;  // main thread only
};
