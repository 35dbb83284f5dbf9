// quillory: the desktop program.

#include <QApplication>
#include <QTimer>

#include "base/AppInfo.h"
#include "ui/MainWindow.h"
#include "service/PelluxAccount.h"
#include "app/PelluxClientAppDelegate.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "base/QuitOnSignal.h"
#include "records/RecordStore.h"
#include "intake/ScannerCommands.h"
#include "service/SecretStore.h"
#include "ui/WidgetsInterface.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QLatin1String(AppInfo::kApplicationName));
  QApplication::setApplicationDisplayName(QLatin1String(AppInfo::kDisplayName));
  QApplication::setApplicationVersion(QLatin1String(AppInfo::kVersion));
  QApplication::setDesktopFileName(QLatin1String(AppInfo::kApplicationIdentifier));
  quitOnTerminationSignals();
  PelluxClientPreference::preparePreference();

  WidgetsInterface windows;
  PelluxClientAppDelegate app(windows, PreferenceStore::shared(), RecordStore::shared());
  PelluxAccount account(app, SecretStore::desktop());
  ScannerCommands scanner(app);
  windows.attach(app);
  app.awakeFromNib();
  QObject::connect(&application, &QGuiApplication::applicationStateChanged, &app, [&app](Qt::ApplicationState state) {
    if (state == Qt::ApplicationInactive) app.applicationWillResignActive();
  });
  QObject::connect(&application, &QCoreApplication::aboutToQuit, &app,
                   &PelluxClientAppDelegate::applicationWillTerminate);
  windows.mainWindow()->show();
  QTimer::singleShot(0, &app, &PelluxClientAppDelegate::applicationDidFinishLaunching);
  return application.exec();
}
