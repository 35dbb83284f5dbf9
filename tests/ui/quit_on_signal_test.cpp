#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include "CardStore.h"
#include "TestEnvironment.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"

namespace {

// SIGTERM and SIGINT end the program the normal way, with the saving of a normal quit.
TEST(QuitOnSignalTest, TerminationSignalsQuitWithSaving) {
  for (int signal : {SIGTERM, SIGINT}) {
    const QString home = TestEnvironment::freshFolder();
    RecordStore store(home + QStringLiteral("/data/TARVO/Quillory"));
    RecordRef card = PelluxFileObject::pelluxFileObject();
    PelluxFileObject::updateRecordStatus(*card);
    ASSERT_TRUE(storeCards(store, {card}));
    const qint64 before = TestEnvironment::inodeOf(store.recordsFilePath());

    QProcess quillory;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Not the desktop's bus: a Quillory running there would take this start as its own.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=%1/no-bus").arg(home));
    quillory.setProcessEnvironment(environment);
    quillory.start(QStringLiteral(QUILLORY_APP), {});
    ASSERT_TRUE(quillory.waitForStarted());
    // The start-up ends in the log-in alert, waiting for the user.
    QThread::msleep(1500);
    ::kill(pid_t(quillory.processId()), signal);
    ASSERT_TRUE(quillory.waitForFinished(20000));
    EXPECT_EQ(quillory.exitStatus(), QProcess::NormalExit) << signal;
    EXPECT_EQ(quillory.exitCode(), 0) << signal;
    EXPECT_NE(TestEnvironment::inodeOf(store.recordsFilePath()), before) << "saved on the way out, signal " << signal;
  }
}

}  // namespace

namespace {

// Help and version are answered without a display; the window program opens no window for them.
TEST(ProgramOptionsTest, HelpAndVersionNeedNoDisplay) {
  for (const QString& option : {QStringLiteral("--help"), QStringLiteral("--version")}) {
    QProcess quillory;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(QLatin1String(name));
    quillory.setProcessEnvironment(environment);
    quillory.start(QStringLiteral(QUILLORY_APP), {option});
    ASSERT_TRUE(quillory.waitForFinished(20000));
    EXPECT_EQ(quillory.exitCode(), 0) << option.toStdString();
    const QString printed = QString::fromUtf8(quillory.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(option == QLatin1String("--help") ? QStringLiteral("Usage: quillory [options]")
                                                                   : QStringLiteral("Quillory ")))
        << printed.toStdString();
  }
}

}  // namespace
