/*
 * Synchronizes the cards with the service, once or, with --watch, again and again. Both ways share
 * two connections: one prints a line as a job starts, the other prints the result as a worker
 * ends. A single pass is ended by that second handler and returns whether it had errors, while
 * watching runs on the service's polling until Ctrl-C.
 */
#include "cli/SyncCommand.h"

#include <QEventLoop>
#include <QTimer>

#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "prefs/PreferenceStore.h"
#include "service/PelluxAccount.h"
#include "sync/ServiceCommands.h"

namespace {

// What a chain's job is doing, said as it starts.
QString progressLine(ChainStep step, int cards) {
  switch (step) {
    case ChainStep::CheckAccount:
      return QStringLiteral("Checking the account ...");
    case ChainStep::Upload:
      return QStringLiteral("Uploading %1 cards ...").arg(cards);
    case ChainStep::Download:
      return QStringLiteral("Downloading %1 cards ...").arg(cards);
    case ChainStep::Delete:
      return QStringLiteral("Deleting %1 cards from the service ...").arg(cards);
    default:
      return QStringLiteral("Listing the service's files ...");
  }
}

}  // namespace

int runSyncCommand(const QStringList& arguments) {
  const bool full = arguments.contains(QStringLiteral("--full"));
  const bool watch = arguments.contains(QStringLiteral("--watch"));
  // Comparing the counts refuses unknown and repeated arguments alike: "--full --full" has size 2,
  // but the flags add up to 1.
  if (arguments.size() != int(full) + int(watch)) {
    Cli::error(QStringLiteral("usage: quillory-cli sync [--full] [--watch]"));
    return Cli::kUsage;
  }
  CliSession session;
  if (!session.openCards()) return Cli::kFailure;
  PelluxAccount& account = session.application.account();
  session.loadAccount();
  if (!session.app().accountState().hasPelluxAccount()) {
    Cli::error(QStringLiteral("not logged in; log in first with \"quillory-cli login --user MAIL\""));
    return Cli::kFailure;
  }
  // Everything the service has is listed again, not only what changed since last time.
  if (full) account.clearLastUpdateTime();
  ServiceCommands& commands = session.application.service();
  commands.polling().setAllowed(watch);
  QObject::connect(&commands.work(), &ServiceWork::jobStarted,
                   [](ChainStep step, int cards) { Cli::out(progressLine(step, cards)); });
  // Declared before ended, so the loop and the connection bound to it are gone before this
  // variable is.
  bool failed = false;
  QEventLoop ended;
  QObject::connect(&commands.work(), &ServiceWork::workerEnded, &ended,
                   [&](const PelluxWorkerRef&, const QList<PelluxError>& errors) {
                     Cli::outcome(session.app().progress().statusMessage(), errors.isEmpty());
                     failed = failed || !errors.isEmpty();
                     if (!watch) ended.quit();
                   });
  if (!watch) {
    commands.work().synchronizeOnPellux(false);
    ended.exec();
    return failed ? Cli::kFailure : Cli::kSuccess;
  }
  // A stored interval of 0 or less is told as 1.
  Cli::out(
      QStringLiteral("Synchronizing every %1 minutes (Ctrl-C stops) ...")
          .arg(qMax<qint64>(1, session.app().preferences().integerValue(QStringLiteral("AutoCheckOnPelluxInterval")))));
  const std::unique_ptr<QTimer> interrupt = Cli::onInterrupt([&ended] { ended.quit(); });
  commands.polling().start(true);
  ended.exec();
  commands.stopPelluxPolling();
  Cli::out(QStringLiteral("Stopped synchronizing."));
  // Errors met while watching were printed as each worker ended; they do not change this result,
  // unlike in a single pass.
  return Cli::kSuccess;
}
