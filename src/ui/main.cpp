// quillory: the desktop program.

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "app/PelluxClientAppDelegate.h"
#include "app/QuilloryApplication.h"
#include "base/AppInfo.h"
#include "base/QuitOnSignal.h"
#include "records/RecordStore.h"
#include "ui/MainWindow.h"
#include "ui/SingleInstance.h"
#include "ui/WidgetsInterface.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QLatin1String(AppInfo::kApplicationName));
  QApplication::setApplicationDisplayName(QLatin1String(AppInfo::kDisplayName));
  QApplication::setApplicationVersion(QLatin1String(AppInfo::kVersion));
  QApplication::setDesktopFileName(QLatin1String(AppInfo::kApplicationIdentifier));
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
  return application.exec();
}
