// quillory: the desktop program.

#include <QApplication>
#include <QTimer>

#include "app/PelluxClientAppDelegate.h"
#include "app/QuilloryApplication.h"
#include "base/AppInfo.h"
#include "base/QuitOnSignal.h"
#include "records/RecordStore.h"
#include "ui/MainWindow.h"
#include "ui/WidgetsInterface.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QLatin1String(AppInfo::kApplicationName));
  QApplication::setApplicationDisplayName(QLatin1String(AppInfo::kDisplayName));
  QApplication::setApplicationVersion(QLatin1String(AppInfo::kVersion));
  QApplication::setDesktopFileName(QLatin1String(AppInfo::kApplicationIdentifier));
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
  windows.mainWindow()->show();
  QTimer::singleShot(0, &app, &PelluxClientAppDelegate::applicationDidFinishLaunching);
  return application.exec();
}
