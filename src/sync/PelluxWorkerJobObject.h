#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "errors/PelluxError.h"
#include "records/Record.h"

// The job names of a chain.
inline constexpr char PelluxWorkerContext_JobName_getAccountInformation[] = "getAccountInformation";
inline constexpr char PelluxWorkerContext_JobName_upload[] = "upload";
inline constexpr char PelluxWorkerContext_JobName_getFileList[] = "getFileList";
inline constexpr char PelluxWorkerContext_JobName_getFileList_acceptted[] = "getFileList_acceptted";
inline constexpr char PelluxWorkerContext_JobName_getFileList_ocring[] = "getFileList_ocring";
inline constexpr char PelluxWorkerContext_JobName_getFileList_commited[] = "getFileList_commited";
inline constexpr char PelluxWorkerContext_JobName_getFileList_rejected[] = "getFileList_rejected";
inline constexpr char PelluxWorkerContext_JobName_getFileList_removed[] = "getFileList_removed";
inline constexpr char PelluxWorkerContext_JobName_getFileList_everything[] = "getFileList_everything";
inline constexpr char PelluxWorkerContext_JobName_getFileData[] = "getFileData";
inline constexpr char PelluxWorkerContext_JobName_delete[] = "delete";
inline constexpr char PelluxWorkerContext_JobName_exportToAddressbook[] = "exportToAddressbook";
inline constexpr char PelluxWorkerContext_JobName_allRecords[] = "allRecords";
inline constexpr char PelluxWorkerContext_JobName_selectedRecords[] = "selectedRecords";

// How a job of a chain behaves.
enum JobFlag : quint32 {
  JobFlagStopOnError = 0x100,          // an error handed on with the last result stops the chain here
  JobFlagSkipIfNoRecords = 0x400,      // skipped when no record is left after filtering and locking
  JobFlagKeepNoTargetError = 0x4000,   // "No item for command." from the lock step is kept
  JobFlagSkipOnNoTargetError = 0x8000  // ... and, with the above, the job is skipped
};

// One job: what to do, on which earlier output, narrowed by the cards' status flags.
struct PelluxWorkerJob {
  QString name;
  quint32 flag = 0;
  int targetResultIndex = -1;  // the entry of the chain's results that is the input; -1: the last result
  quint32 recordFilterOnAll = 0, recordFilterOnOne = 0, recordFilterOffAll = 0, recordFilterOffOne = 0;
};

// A chain's state, carried by its worker: the jobs still to run (taken from the front), one result
// per job taken (the output of the job before it; none when there was none), the errors collected,
// and the login information every operation of the chain uses.
struct PelluxWorkerJobContext {
  QList<PelluxWorkerJob> jobJobs;
  QList<std::optional<RecordList>> jobResults;
  QList<PelluxError> jobErrors;
  std::optional<QVariantMap> jobAccount;
  // A file list's new watermark (account entries, for the mail address), held until its cards
  // are stored.
  std::optional<QVariantMap> pendingWatermark;
  QString pendingWatermarkMail;
};
using PelluxWorkerJobContextRef = std::shared_ptr<PelluxWorkerJobContext>;
Q_DECLARE_METATYPE(PelluxWorkerJobContextRef)

// Builds job contexts and jobs.
class PelluxWorkerJobObject {
 public:
  static PelluxWorkerJobContextRef pelluxWorkerJobContextWithAccount(const std::optional<QVariantMap>& account);
  static PelluxWorkerJob pelluxWorkerJobWithName(const QString& name, quint32 flag = 0, int resultIndex = -1,
                                                 quint32 onAllFilter = 0, quint32 onOneFilter = 0,
                                                 quint32 offAllFilter = 0, quint32 offOneFilter = 0);
  // Appends the job; gives the new number of jobs, which is the index of the result entry that
  // will hold this job's output.
  static int addJob(const PelluxWorkerJob& job, PelluxWorkerJobContext& context);

  // A worker's context map carrying the chain, and the chain a worker's context carries.
  static QVariantMap workerContext(const PelluxWorkerJobContextRef& context);
  static PelluxWorkerJobContextRef jobContextOf(const QVariantMap& workerContext);
};
