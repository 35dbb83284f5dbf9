/*
 * Routes a diagnostic line either to a capture list or to syslog and, if asked, standard error.
 * One mutex guards the list, the flags and the set of notes already shown, so threads can log
 * while a capture starts or ends.
 */
#include "base/SystemLog.h"

#include <syslog.h>

#include <QSet>
#include <cstdio>
#include <mutex>

#include "base/AppInfo.h"

namespace {

std::mutex logLock;
QStringList* capturedLines = nullptr;
bool syslogOpen = false;
bool echoing = false;

}  // namespace

void systemLog(const QString& line) {
  std::lock_guard locker(logLock);
  if (capturedLines) {
    capturedLines->append(line);
    return;
  }
  if (!syslogOpen) {
    openlog(AppInfo::kApplicationName, LOG_PID, LOG_USER);
    syslogOpen = true;
  }
  const QByteArray text = line.toUtf8();
  // The fixed format keeps a percent sign in the line from being read as a conversion.
  syslog(LOG_NOTICE, "%s", text.constData());
  if (echoing) std::fprintf(stderr, "%s\n", text.constData());
}

void terminalNote(const QString& line) {
  static QSet<QString> noted;
  std::lock_guard locker(logLock);
  // A note dropped during a capture is not recorded as shown, so it can still appear afterwards.
  if (capturedLines || noted.contains(line)) return;
  noted.insert(line);
  std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

void setSystemLogEcho(bool echo) {
  std::lock_guard locker(logLock);
  echoing = echo;
}

SystemLogCapture::SystemLogCapture() {
  std::lock_guard locker(logLock);
  Q_ASSERT(!capturedLines);
  capturedLines = new QStringList;
}

SystemLogCapture::~SystemLogCapture() {
  std::lock_guard locker(logLock);
  delete capturedLines;
  capturedLines = nullptr;
}

QStringList SystemLogCapture::lines() const {
  std::lock_guard locker(logLock);
  return *capturedLines;
}
