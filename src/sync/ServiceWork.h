#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include "app/ControllerRoles.h"
#include "errors/PelluxError.h"
#include "records/Record.h"
#include "service/PelluxWorker.h"
#include "sync/SyncChain.h"

class JobRunner;
class PelluxAccount;

// What one operation ended with: its name, its update items, the cards it handed on, its error.
struct ServiceOutcome {
  QString name;
  QVariantList items;
  RecordList cards;
  std::optional<PelluxError> error;
};

// The service work on the cards: starts the service operations on the cards it locks, each on a
// worker of the service runner, applies their ends to the card list (stored a second at a time
// while a long operation runs), and runs the chains of them a synchronisation is made of, one step
// after the other, collecting the errors and reporting once at the end.
class ServiceWork : public QObject, public PelluxWorkerDelegate {
  Q_OBJECT
 public:
  ServiceWork(const ControllerRoles& roles, PelluxAccount& account, JobRunner& jobs);

  // Each locks the cards first (a card in use by another command stops it, with the notice) and
  // reports to the window when one asked. False when it did not start.
  bool uploadFiles(const RecordList& records, bool askedByWindow);
  bool getFileList(const std::optional<QString>& filter, bool askedByWindow);
  bool getFilesData(const RecordList& records, bool askedByWindow);
  bool deleteFiles(const RecordList& records, bool askedByWindow);
  bool reUploadFile(const RecordRef& record, const QVariantList& wrongFields, bool rework, bool askedByWindow);
  // The same on cards the caller has locked already; they are unlocked when it ends. Cards the
  // caller claimed before it saved them (new cards) are sent as they are; others are checked
  // against the stored list first when it may be ahead of this program's.
  enum class Claimed { BeforeSaved, Now };
  void uploadLocked(const RecordList& locked, NoticeTarget target, Claimed claimed);
  void reUploadLocked(const RecordRef& record, const QVariantList& wrongFields, bool rework);
  // Locks the cards for a command of the name; none, with the notice, when one is in use.
  std::optional<RecordList> lockForCommand(const RecordList& records, const char* name, bool askedByWindow);

  // A synchronisation: the account check, the upload of what waits, the file list, the download
  // of what was read, the export into the address book when the settings ask, and the delete.
  void synchronizeOnPellux(bool askedByWindow);
  void runChain(const std::shared_ptr<SyncChain>& chain, const QString& name, bool askedByWindow);

  QObject* delegateObject() override { return this; }
  void uploadFilesFinished(const PelluxWorkerRef& worker, const QVariantMap& result) override;
  void getFileListFinished(const PelluxWorkerRef& worker, const QVariantMap& result) override;
  void getFilesDataFinished(const PelluxWorkerRef& worker, const QVariantMap& result) override;
  void deleteFilesFinished(const PelluxWorkerRef& worker, const QVariantMap& result) override;
  void reUploadFileFinished(const PelluxWorkerRef& worker, const QVariantMap& result) override;
  void checkAccountFinished(const PelluxWorkerRef& worker, const QVariantMap& result) override;
  void cardFinished(const PelluxWorkerRef& worker, const QVariantMap& item) override;

 signals:
  void operationEnded(const ServiceOutcome& outcome);
  void jobStarted(ChainStep step, int cards);
  void workerEnded(const PelluxWorkerRef& worker, const QList<PelluxError>& errors);

 private:
  struct EarlyCards {
    QVariantList pending;  // done, not yet applied
    RecordList applied;
    QElapsedTimer sinceStored;
  };
  static constexpr int kEarlyCardsStoredEveryMs = 1000;
  using Start = std::function<void(PelluxWorker&, const RecordList& locked, const QVariantMap& account)>;

  PelluxWorkerRef newWorker(const QString& name, bool askedByWindow);
  // Of the locked cards, those whose upload this program now holds between programs
  // (UploadClaims); a card another program is uploading is unlocked and left to it.
  RecordList claimUploads(const RecordList& locked);
  // Starts the upload of claimed cards on the worker.
  void startUpload(PelluxWorker& worker, const RecordList& claimed, const QVariantMap& login, Claimed when);
  bool startOnLockedCards(const RecordList& records, const char* name, bool askedByWindow, const Start& start);
  // Runs the chain's next steps until one starts a worker or the chain ends (then reported).
  bool invokeNextJobOnWorker(const PelluxWorkerRef& worker, const std::optional<RecordList>& lastResult,
                             const std::optional<PelluxError>& error);
  // Runs a step on its locked cards: true when it started a worker; else its output and error.
  bool runJob(const PelluxWorkerRef& worker, const ChainJob& job, const RecordList& locked, const QVariantMap& login,
              std::optional<RecordList>& output, std::optional<PelluxError>& error);
  void runFileList(const PelluxWorkerRef& worker, const std::optional<QString>& filter, const RecordList& cards,
                   const std::optional<QVariantMap>& account);
  RecordList downloadsLeftOver(const QVariantMap& target, const RecordList& listed) const;
  void takeListWatermark(const PelluxWorkerRef& worker, const QVariantMap& result);
  void commitListWatermark(SyncChain& chain);
  bool report(const PelluxWorkerRef& worker, const QList<PelluxError>& errors);
  void updatePelluxWorkingStatus(const PelluxWorkerRef& worker);
  void finishWithItems(const PelluxWorkerRef& worker, const QVariantMap& result, const char* function);
  void storeEarlyCards(const PelluxWorker& worker, EarlyCards& early);
  void ended(const PelluxWorkerRef& worker, const QVariantList& items, const std::optional<RecordList>& cards,
             const std::optional<PelluxError>& error);
  std::shared_ptr<SyncChain> chainOf(const PelluxWorkerRef& worker) const { return chains_.value(worker.get()).chain; }

  UserInterface& ui_;
  PreferenceStore& preferences_;
  CardList& cards_;
  NoticeBoard& notices_;
  WorkProgress& progress_;
  const Collaborators& collaborators_;
  PelluxAccount& account_;
  JobRunner& jobs_;
  QHash<const PelluxWorker*, EarlyCards> earlyCards_;
  // The chain each chain's worker runs; the worker is held, so that its address names no other
  // worker until the chain has reported.
  struct Chained {
    PelluxWorkerRef worker;
    std::shared_ptr<SyncChain> chain;
  };
  QHash<const PelluxWorker*, Chained> chains_;
};

Q_DECLARE_METATYPE(ServiceOutcome)
