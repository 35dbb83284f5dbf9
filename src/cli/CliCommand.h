#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTimer;

// What a subcommand of quillory-cli needs: its arguments, and one way to print results and errors.
namespace Cli {

enum ExitStatus { kSuccess = 0, kFailure = 1, kUsage = 2 };

void out(const QString& line);
// Prints "quillory-cli: <message>" to standard error.
void error(const QString& message);
// A command's closing notice: on standard output when it succeeded, else as an error.
void outcome(const QString& notice, bool succeeded);
// Calls the action on the main loop's next turn after Ctrl-C (or SIGTERM); lives as long as the
// returned timer.
std::unique_ptr<QTimer> onInterrupt(std::function<void()> action);
// Keeps the main event loop running until done() holds (checked every slice of seconds); the
// command's one wait for the work it started.
void waitUntil(const std::function<bool()>& done, double slice = 0.05);

struct Command {
  const char* name;
  const char* usage;    // argument synopsis, for --help
  const char* summary;  // one line, for --help
  int (*run)(const QStringList& arguments);
};

}  // namespace Cli
