/*
 * Gives the tests a session bus of their own. The address goes into the environment first, since
 * both the keyring child and QDBusConnection::sessionBus() take their bus from there.
 */
#include "SecretServiceEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcessEnvironment>

#include "WaitFor.h"

void SecretServiceEnvironment::SetUp() {
  bus_ = std::make_unique<PrivateSessionBus>();
  ASSERT_FALSE(bus_->address().isEmpty()) << "no dbus-daemon";
  qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->address());

  QProcess keyring;
  keyring.start(QStringLiteral("gnome-keyring-daemon"),
                {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
  keyring.write("test-password");
  keyring.closeWriteChannel();
  ASSERT_TRUE(keyring.waitForFinished(10000));
  // The child's exit does not prove that the service name is on the bus yet, so that is polled
  // separately.
  ASSERT_TRUE(waitFor(
      [] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.secrets"));
      },
      10000))
      << "no Secret Service on the test bus";
}

void SecretServiceEnvironment::TearDown() {
  // The keyring daemon leaves when its bus goes away.
  bus_.reset();
}
