/*
 * Checks that one running program owns a name on the session bus and that later ones hand over to
 * it. The first test plays several programs inside this process through claim(), the second starts
 * the real program twice. Both use a private bus, so a copy running on the desktop does not affect
 * them.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>

#include "PrivateSessionBus.h"
#include "TestEnvironment.h"
#include "WaitFor.h"
#include "ui/SingleInstance.h"

namespace {

// Two programs on one bus, as two connections of this one: the second finds the first and has it
// show its window; once the first is gone the name is free again; without a bus each runs alone.
TEST(SingleInstanceTest, TheFirstOwnsTheNameAndALaterOneActivatesIt) {
  PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  // Each connection name gives a separate connection, and so a separate owner, within one process.
  const auto connection = [&](const char* name) {
    return QDBusConnection::connectToBus(QString::fromLatin1(bus.address()), QLatin1String(name));
  };
  int activations = 0;
  {
    // The end of this block destroys first, which frees the name for third.
    SingleInstance first(connection("first"));
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });
    EXPECT_EQ(first.claim(), SingleInstance::Role::First);
    SingleInstance second(connection("second"));
    EXPECT_EQ(second.claim(), SingleInstance::Role::Second);
    EXPECT_EQ(activations, 1);
  }
  SingleInstance third(connection("third"));
  EXPECT_EQ(third.claim(), SingleInstance::Role::First);
  // No bus listens at this path, so the connection is not made and the claim gives Alone.
  SingleInstance unconnected(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), "none"));
  EXPECT_EQ(unconnected.claim(), SingleInstance::Role::Alone);
}

// The program as a user starts it twice.
TEST(SingleInstanceTest, StartingQuilloryAgainBringsTheRunningOneForward) {
  PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  const QString home = TestEnvironment::freshFolder();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home);
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // Both processes get this environment, so they meet on the private bus and share one home
  // folder.
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(bus.address()));
  QProcess running, again;
  running.setProcessEnvironment(environment);
  again.setProcessEnvironment(environment);
  running.start(QStringLiteral(QUILLORY_APP), {});
  QDBusConnection watcher = QDBusConnection::connectToBus(QString::fromLatin1(bus.address()), "watcher");
  // Until the first process has the name, a second start could claim it, so the test waits for the
  // registration.
  ASSERT_TRUE(waitFor([&] { return watcher.interface()->isServiceRegistered(SingleInstance::busName()).value(); }));

  again.start(QStringLiteral(QUILLORY_APP), {});
  ASSERT_TRUE(again.waitForFinished(20000));
  EXPECT_EQ(again.exitCode(), 0);
  EXPECT_EQ(again.readAllStandardOutput(), "Quillory is already running; its window was brought to the front.\n");
  EXPECT_EQ(running.state(), QProcess::Running);
  running.terminate();
  EXPECT_TRUE(running.waitForFinished(20000));
}

}  // namespace
