/*
 * Keeps secrets in the desktop's keychain through QtKeychain. Each call creates one job for the
 * service, sets the account as its key and hands it to start(), which connects the answer before
 * the job runs. Once the job finishes, its error code becomes a Lookup or an optional failure
 * text. The class holds no state of its own, so one shared object serves all callers.
 */
#include "service/SecretStore.h"

#include <qt6keychain/keychain.h>

namespace {

QString describe(const QKeychain::Job& job) {
  return QStringLiteral("%1 (%2)").arg(job.errorString()).arg(int(job.error()));
}

// Starts the job; its answer reaches the context on the main thread (the job deletes itself).
template <typename Job, typename Answer>
void start(Job* job, QObject* context, Answer answer) {
  // Connected before start(), so that no finish is missed. The cast back to Job holds because the
  // signal comes from the very job passed in.
  QObject::connect(job, &QKeychain::Job::finished, context,
                   [answer = std::move(answer)](QKeychain::Job* done) { answer(*static_cast<Job*>(done)); });
  job->start();
}

class DesktopSecretStore : public SecretStore {
 public:
  void find(const QString& service, const QString& account, QObject* context, Found found) override {
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    start(job, context, [found = std::move(found)](const QKeychain::ReadPasswordJob& done) {
      // A missing entry has its own status, so a caller can tell it from a store that failed; only
      // a failure carries a text.
      if (done.error() == QKeychain::NoError) return found({Status::Ok, done.textData(), {}});
      if (done.error() == QKeychain::EntryNotFound) return found({Status::NotFound, {}, {}});
      found({Status::Failed, {}, describe(done)});
    });
  }

  void store(const QString& service, const QString& account, const QString& secret, QObject* context,
             Done done) override {
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setTextData(secret);
    // Never fall back to a plain-text file when no secret store is running.
    job->setInsecureFallback(false);
    start(job, context, [done = std::move(done)](const QKeychain::WritePasswordJob& ended) {
      done(ended.error() == QKeychain::NoError ? std::nullopt : std::optional(describe(ended)));
    });
  }

  void remove(const QString& service, const QString& account, QObject* context, Done done) override {
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    start(job, context, [done = std::move(done)](const QKeychain::DeletePasswordJob& ended) {
      // Removing an item that is not there counts as success, so a repeated remove() reports no
      // failure.
      const bool gone = ended.error() == QKeychain::NoError || ended.error() == QKeychain::EntryNotFound;
      done(gone ? std::nullopt : std::optional(describe(ended)));
    });
  }
};

}  // namespace

SecretStore& SecretStore::desktop() {
  static DesktopSecretStore store;
  return store;
}
