/*
 * Builds a chain's state and jobs, and packs that state into a worker's context map as a shared
 * pointer, so a copy of the map still leads to the same chain.
 */
#include "sync/PelluxWorkerJobObject.h"

namespace {

const QString kJobContextKey = QStringLiteral("jobContext");

}  // namespace

PelluxWorkerJobContextRef PelluxWorkerJobObject::pelluxWorkerJobContextWithAccount(
    const std::optional<QVariantMap>& account) {
  auto context = std::make_shared<PelluxWorkerJobContext>();
  context->jobAccount = account;
  return context;
}

PelluxWorkerJob PelluxWorkerJobObject::pelluxWorkerJobWithName(const QString& name, quint32 flag, int resultIndex,
                                                               quint32 onAllFilter, quint32 onOneFilter,
                                                               quint32 offAllFilter, quint32 offOneFilter) {
  return {name, flag, resultIndex, onAllFilter, onOneFilter, offAllFilter, offOneFilter};
}

int PelluxWorkerJobObject::addJob(const PelluxWorkerJob& job, PelluxWorkerJobContext& context) {
  context.jobJobs.append(job);
  // The results start with what came before the first job, so the job added first gets 1: its
  // output lands in entry 1 when the next job is taken. The count matches only while no job has
  // been taken off the front.
  return int(context.jobJobs.size());
}

QVariantMap PelluxWorkerJobObject::workerContext(const PelluxWorkerJobContextRef& context) {
  return {{kJobContextKey, QVariant::fromValue(context)}};
}

PelluxWorkerJobContextRef PelluxWorkerJobObject::jobContextOf(const QVariantMap& workerContext) {
  // A map without the key gives a null pointer.
  return workerContext.value(kJobContextKey).value<PelluxWorkerJobContextRef>();
}
