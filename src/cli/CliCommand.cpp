/*
 * Prints a command's lines, turns signals into calls on the event loop, and waits by running that
 * loop. The signal handler only sets a flag, which the timer from onInterrupt polls, so the action
 * runs only while a loop is running, as it is in waitUntil.
 */
#include "cli/CliCommand.h"

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

std::atomic<bool> interrupted{false};

void noteInterrupt(int) { interrupted = true; }

}  // namespace

namespace Cli {

void out(const QString& line) {
  std::fputs(line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);  // progress lines show as they happen, also through a pipe
}

void error(const QString& message) { std::fprintf(stderr, "quillory-cli: %s\n", message.toUtf8().constData()); }

void outcome(const QString& notice, bool succeeded) {
  if (succeeded)
    out(notice);
  else
    error(notice);
}

std::unique_ptr<QTimer> onInterrupt(std::function<void()> action) {
  std::signal(SIGINT, &noteInterrupt);
  std::signal(SIGTERM, &noteInterrupt);
  auto watch = std::make_unique<QTimer>();
  QObject::connect(watch.get(), &QTimer::timeout, [action = std::move(action)] {
    // The exchange clears the flag, so several signals between two ticks make one call.
    if (interrupted.exchange(false)) action();
  });
  watch->start(100);
  return watch;
}

void waitUntil(const std::function<bool()>& done, double slice) {
  // Checked first, so finished work returns without a turn of the loop.
  while (!done()) {
    QEventLoop loop;
    QTimer::singleShot(int(slice * 1000), &loop, &QEventLoop::quit);
    loop.exec();
  }
}

}  // namespace Cli
