#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QProcess;

// Runs quillory-cli as a user would, with a private home and XDG folders of its own.
struct CliRun {
  int exitCode = -1;
  QString out, err;
};

class CliRunner {
 public:
  CliRunner();
  CliRun run(const QStringList& arguments, const QByteArray& input = {}) const;
  // Runs several commands at once, as several programs of one user would; their results in order.
  QList<CliRun> runTogether(const QList<QStringList>& commands) const;
  // Settings for the runs, written before the first.
  void configure(const QString& key, const QVariant& value) const;
  QString configHome() const { return home_ + QStringLiteral("/config"); }
  QString dataHome() const { return home_ + QStringLiteral("/data"); }
  // The card list's folder for the runs.
  QString cardFolder() const { return dataHome() + QStringLiteral("/TARVO/Quillory"); }
  // Starts a command and returns at once; the caller waits for it (or kills it).
  void start(QProcess& process, const QStringList& arguments) const;

 private:
  // Waits for the process (keeping the event loop running) and gives what it did.
  static CliRun finish(QProcess& process);

  QString home_;
};
