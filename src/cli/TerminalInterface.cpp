/*
 * Answers the controller's window requests with lines of text, since there is no window to open.
 * Where a window would let the user act, the text names the command that does the same. Progress
 * messages go to standard error, which keeps them out of redirected output.
 */
#include "cli/TerminalInterface.h"

#include <QCoreApplication>
#include <cstdio>

#include "cli/CliCommand.h"

// The answer is fixed beforehand, so this never waits for input. An alert without a message prints
// its title alone.
UserInterface::Button TerminalInterface::runAlert(const Alert& alert) {
  ++alertsShown;
  Cli::error(alert.message.isEmpty() ? alert.title : alert.title + QStringLiteral(": ") + alert.message);
  return answer;
}

void TerminalInterface::openUrl(const QUrl& url) { Cli::out(QStringLiteral("Open %1").arg(url.toString())); }

// Neither callback is called: logging in is a separate command, and an empty user is shown as
// MAIL.
void TerminalInterface::showAccountSheet(const QString& user, std::function<void(const LogIn&)>,
                                         std::function<void()>) {
  Cli::out(QStringLiteral("Log in with \"quillory-cli login --user %1\".")
               .arg(user.isEmpty() ? QStringLiteral("MAIL") : user));
}

void TerminalInterface::showPreferenceWindow() {
  Cli::out(QStringLiteral("Settings are shown and changed with \"quillory-cli config\"."));
}

void TerminalInterface::showAdvancedPreferenceWindow() { showPreferenceWindow(); }

void TerminalInterface::quit() { QCoreApplication::quit(); }

void TerminalInterface::showProgressSheet(const QString&, const QString& message, std::function<void()>) {
  std::fprintf(stderr, "%s\n", message.toUtf8().constData());
}

void TerminalInterface::setClipboardTexts(const QStringList& texts) {
  for (const QString& text : texts) Cli::out(text);
}

void TerminalInterface::setClipboardFiles(const QStringList& paths) {
  for (const QString& path : paths) Cli::out(path);
}
