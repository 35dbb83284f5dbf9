// quillory: the desktop program.

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QTimer>
#include <cstdio>

#include "app/PelluxClientAppDelegate.h"
#include "application/QuilloryApplication.h"
#include "base/AppInfo.h"
#include "base/Localization.h"
#include "base/QuitOnSignal.h"
#include "base/SystemLog.h"
#include "records/RecordStore.h"
#include "sane/SaneScanner.h"
#include "service/PelluxAccount.h"
#include "ui/MainWindow.h"
#include "ui/SingleInstance.h"
#include "ui/WidgetsInterface.h"

namespace {

// How long quitting waits for the keyring to store or delete a password.
constexpr int kSecretStoreWaitMs = 5000;

// The options are read before the window's application starts, so that --help and --version work
// without a display. Returns the exit status when the program should end at once.
std::optional<int> handleOptions(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Quillory keeps business cards as a searchable contact list: it reads them with a TS860 scanner, "
                     "has the service type their fields, and exports them.\nquillory-cli does the same from the "
                     "terminal; see quillory-cli --help."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
  const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Shows the version."));
  const QCommandLineOption verbose(QStringLiteral("verbose"),
                                   QStringLiteral("Also prints the system log's lines in the terminal."));
  parser.addOptions({help, version, verbose});
  // Options it does not know are Qt's own (-platform, -style, ...), left for the application.
  parser.parse(arguments);
  if (parser.isSet(help)) {
    std::fputs(qPrintable(parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("quillory"))),
               stdout);
    return 0;
  }
  if (parser.isSet(version)) {
    std::printf("%s %s (build %d)\n", AppInfo::kApplicationName, AppInfo::kVersion, AppInfo::kBuildNumber);
    return 0;
  }
  setSystemLogEcho(parser.isSet(verbose));
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> status = handleOptions(argc, argv)) return *status;
  QApplication application(argc, argv);
  QApplication::setApplicationName(QLatin1String(AppInfo::kApplicationName));
  QApplication::setApplicationDisplayName(QLatin1String(AppInfo::kDisplayName));
  QApplication::setApplicationVersion(QLatin1String(AppInfo::kVersion));
  QApplication::setDesktopFileName(QLatin1String(AppInfo::kApplicationIdentifier));
  Localization::installQtTranslations();
  SingleInstance instance;
  if (instance.claim() == SingleInstance::Role::Second) {
    std::fputs("Quillory is already running; its window was brought to the front.\n", stdout);
    return 0;
  }
  quitOnTerminationSignals();

  WidgetsInterface windows;
  QuilloryApplication quillory(windows);
  // The window never waits for the card list to be written.
  quillory.store().writeInBackground();
  PelluxClientAppDelegate& app = quillory.controller();
  // Nor for it to be read: the window shows at once, the list when it is read.
  app.cardList().readInBackground();
  // And it sends what quillory-cli adds while it runs.
  app.cardList().uploadCardsOthersSave();
  windows.attach(app);
  app.awakeFromNib();
  QObject::connect(&application, &QGuiApplication::applicationStateChanged, &app, [&app](Qt::ApplicationState state) {
    if (state == Qt::ApplicationInactive) app.applicationWillResignActive();
  });
  QObject::connect(&application, &QCoreApplication::aboutToQuit, &app, [&quillory] { quillory.quit(); });
  QObject::connect(&instance, &SingleInstance::activationRequested, &app, [&windows] {
    windows.showMainWindow();
    windows.mainWindow()->raise();
    windows.mainWindow()->activateWindow();
  });
  windows.mainWindow()->show();
  QTimer::singleShot(0, &app, &PelluxClientAppDelegate::applicationDidFinishLaunching);
  const int status = application.exec();
  // A password the keyring is still storing or deleting is waited for, a few seconds at most:
  // quitting right after a log-in must not drop it.
  const QDeadlineTimer deadline(kSecretStoreWaitMs);
  while (quillory.account().secretsPending() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  Sane::endSession();
  return status;
}
