#pragma once

#include <QByteArray>
#include <QProcess>

// A D-Bus session bus of the test's own (dbus-daemon), gone when the object goes, so that tests
// never meet the user's desktop services.
class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (daemon_.waitForStarted() && daemon_.waitForReadyRead(10000)) address_ = daemon_.readLine().trimmed();
  }
  ~PrivateSessionBus() {
    daemon_.terminate();
    daemon_.waitForFinished(5000);
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // Empty when the daemon did not start.
  QByteArray address() const { return address_; }

 private:
  QProcess daemon_;
  QByteArray address_;
};
