#pragma once

#include <QString>
#include <QStringList>

// The system log: every diagnostic line goes to syslog(3) (the journal), and to standard error
// too when echoing is on (the programs' --verbose), unless a SystemLogCapture is active, which
// collects the lines instead (for tests).
void systemLog(const QString& line);
void setSystemLogEcho(bool echo);
// A short line in words on standard error for whoever started the program from a terminal, where
// the system log's technical line would puzzle ("No TS860 is connected."); each text once.
void terminalNote(const QString& line);

class SystemLogCapture {
 public:
  SystemLogCapture();
  ~SystemLogCapture();
  SystemLogCapture(const SystemLogCapture&) = delete;
  SystemLogCapture& operator=(const SystemLogCapture&) = delete;

  QStringList lines() const;
};
