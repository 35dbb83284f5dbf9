/*
 * Starts the command-line program with its home and XDG variables pointing below one fresh folder,
 * then gathers its exit code and output. Single and grouped runs share start(), which launches
 * with that environment, and finish(), which waits while the test's event loop turns. Runs of one
 * CliRunner use the same folders, so what configure() or one command leaves on disk is there for
 * the next.
 */
#include "CliRunner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <memory>
#include <vector>

#include "TestEnvironment.h"
#include "prefs/PreferenceStore.h"

CliRunner::CliRunner() : home_(TestEnvironment::freshFolder()) {}

void CliRunner::start(QProcess& process, const QStringList& arguments) const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home_);
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
  environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(QUILLORY_CLI), arguments);
}

CliRun CliRunner::finish(QProcess& process) {
  CliRun result;
  // The event loop keeps running, so servers living in the test (on this thread) can answer.
  QDeadlineTimer deadline(60000);
  while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    process.waitForFinished(5);
  }
  // On timeout the default result stands: exit code -1 and no output. run() and runTogether() then
  // destroy the QProcess, which kills the program.
  if (process.state() != QProcess::NotRunning) return result;
  // A crash gives -1 too, since exitCode() means something only after a normal exit.
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = QString::fromUtf8(process.readAllStandardOutput());
  result.err = QString::fromUtf8(process.readAllStandardError());
  return result;
}

CliRun CliRunner::run(const QStringList& arguments, const QByteArray& input) const {
  QProcess process;
  start(process, arguments);
  process.write(input);
  // Ends standard input after the pending bytes; a command that reads to the end would otherwise
  // wait on.
  process.closeWriteChannel();
  return finish(process);
}

QList<CliRun> CliRunner::runTogether(const QList<QStringList>& commands) const {
  std::vector<std::unique_ptr<QProcess>> processes;
  for (const QStringList& arguments : commands) {
    // QProcess can be neither copied nor moved, so the vector holds pointers.
    processes.push_back(std::make_unique<QProcess>());
    start(*processes.back(), arguments);
    processes.back()->closeWriteChannel();
  }
  QList<CliRun> results;
  for (const auto& process : processes) results << finish(*process);
  return results;
}

void CliRunner::configure(const QString& key, const QVariant& value) const {
  PreferenceStore(configHome() + QStringLiteral("/TARVO/Quillory.plist")).setValue(key, value);
}
