/*
 * Runs the login, logout and account commands, each in a session of its own that loads the account
 * before anything else. Logging in waits in an event loop for the service's answer, and both
 * logging in and logging out wait for the secret store before they report. The return value is the
 * exit code of the program.
 */
#include "cli/AccountCommand.h"

#include <termios.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTextStream>
#include <cstdio>

#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "service/PelluxAccount.h"
#include "service/PelluxAccountObject.h"

namespace {

// The password, typed without echo at a terminal, else the first line of standard input.
QString readPassword() {
  const bool terminal = ::isatty(STDIN_FILENO);
  termios saved{};
  if (terminal) {
    // The prompt goes to standard error, so that it does not mix with the result on standard
    // output. With piped input there is no prompt.
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    ::tcgetattr(STDIN_FILENO, &saved);
    termios silent = saved;
    // Only the echo is switched off; the terminal still takes input by the line, so corrections
    // with backspace work.
    silent.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &silent);
  }
  QTextStream in(stdin);
  const QString password = in.readLine();
  // The old settings must come back before returning, or the shell would stay without echo. The
  // line feed stands in for the Enter that was not echoed.
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fputs("\n", stderr);
  }
  return password;
}

QString accountLine(CliSession& session) {
  // Without an account there is no user name to put in front, just the description for none.
  if (!session.app().accountState().hasPelluxAccount()) return PelluxAccountObject::accountDescription(std::nullopt);
  return session.app().accountState().pelluxUser() + QStringLiteral(": ") +
         PelluxAccountObject::accountDescription(session.application.account().pelluxAccount());
}

}  // namespace

int runLoginCommand(const QStringList& arguments) {
  // Checked before the password is asked for, so that nobody types it for a command that cannot
  // run.
  if (arguments.size() != 2 || arguments[0] != QLatin1String("--user") || arguments[1].isEmpty()) {
    Cli::error(QStringLiteral("usage: quillory-cli login --user MAIL"));
    return Cli::kUsage;
  }
  const QString password = readPassword();
  CliSession session;
  session.loadAccount();
  bool loggedIn = false;
  QEventLoop loop;
  // The answer comes as a signal: it is noted in loggedIn and ends the loop, which otherwise keeps
  // this function waiting.
  QObject::connect(&session.application.account(), &PelluxAccount::accountChecked, &loop, [&](bool succeeded) {
    loggedIn = succeeded;
    loop.quit();
  });
  session.application.account().logInAs(arguments[1], password, true);
  loop.exec();
  if (!loggedIn) return Cli::kFailure;
  // The store is waited for first, since whether the password could be kept is asked right after.
  session.waitForSecretStore();
  // A log-in whose password could not be kept lasts only as long as this command.
  if (session.application.account().passwordNotStored()) {
    Cli::error(
        QStringLiteral("The password is right, but no keyring is available (the desktop's Secret Service), so "
                       "it was not stored and later commands are not logged in."));
    return Cli::kFailure;
  }
  Cli::out(accountLine(session));
  return Cli::kSuccess;
}

int runLogoutCommand(const QStringList& arguments) {
  if (!arguments.isEmpty()) {
    Cli::error(QStringLiteral("usage: quillory-cli logout"));
    return Cli::kUsage;
  }
  CliSession session;
  session.loadAccount();
  session.application.account().logOut();
  // Ending the command before the store is done could cut its work short.
  session.waitForSecretStore();
  Cli::out(session.application.account().accountMessage());
  return Cli::kSuccess;
}

int runAccountCommand(const QStringList& arguments) {
  if (!arguments.isEmpty()) {
    Cli::error(QStringLiteral("usage: quillory-cli account"));
    return Cli::kUsage;
  }
  CliSession session;
  session.loadAccount();
  Cli::out(accountLine(session));
  return Cli::kSuccess;
}
