/*
 * Keeps a logind delay lock over a private system bus connection and hands sleep and wake-up
 * signals to the handler. start() connects, subscribes to PrepareForSleep and only then takes the
 * lock; after that prepareForSleep() drops the lock and takes it again around each sleep. The
 * methods share the connection through connectionName_, by which they look it up again.
 */
#include "scanner/LogindSleepMonitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

#include "base/Format.h"

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");

QString systemBusAddress() {
  return qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS", QStringLiteral("unix:path=/run/dbus/system_bus_socket"));
}

// The failed call, with the bus's own reason beside it.
PelluxError busError(const QString& function, const QDBusError& error) {
  return PelluxError::pelluxErrorWithSystemFunction(function, quint64(-1), std::nullopt,
                                                    {{QStringLiteral("com.tarvo.quillory.errorinfo.dbus_error"),
                                                      error.name() + QLatin1String(": ") + error.message()}});
}

}  // namespace

// The object's address in the name keeps two live monitors from sharing one connection, since Qt
// returns the existing connection for a name already in use.
LogindSleepMonitor::LogindSleepMonitor(Handler handler)
    : handler_(std::move(handler)),
      connectionName_(formatted(QStringLiteral("quillory-sleep-monitor-%p"), static_cast<void*>(this))) {}

LogindSleepMonitor::~LogindSleepMonitor() {
  inhibitor_ = {};
  if (connected_) QDBusConnection::disconnectFromBus(connectionName_);
}

std::optional<PelluxError> LogindSleepMonitor::start() {
  QDBusConnection bus = QDBusConnection::connectToBus(systemBusAddress(), connectionName_);
  // Set before the check because Qt registers the name even when connecting fails, and the
  // destructor must remove it then too.
  connected_ = true;
  if (!bus.isConnected()) return busError(QStringLiteral("QDBusConnection::connectToBus"), bus.lastError());
  if (!bus.connect(kLogindService, kLogindPath, kLogindManager, QStringLiteral("PrepareForSleep"), this,
                   SLOT(prepareForSleep(bool))))
    return busError(QStringLiteral("QDBusConnection::connect"), bus.lastError());
  return takeInhibitor();
}

bool LogindSleepMonitor::hasSystemBus() const { return connected_ && QDBusConnection(connectionName_).isConnected(); }

std::optional<PelluxError> LogindSleepMonitor::takeInhibitor() {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager, QStringLiteral("Inhibit"));
  call << QStringLiteral("sleep") << QStringLiteral("Quillory")
       << QStringLiteral("Closing the card scanner before sleep") << QStringLiteral("delay");
  const QDBusReply<QDBusUnixFileDescriptor> reply = QDBusConnection(connectionName_).call(call);
  if (!reply.isValid()) return busError(kLogindManager + QStringLiteral(".Inhibit"), reply.error());
  inhibitor_ = reply.value();
  return std::nullopt;
}

void LogindSleepMonitor::prepareForSleep(bool goingToSleep) {
  // Runs to its end before the lock is dropped; logind waits for a delay lock only for a limited
  // time, so the handler must be quick.
  handler_(goingToSleep);
  if (goingToSleep) {
    inhibitor_ = {};  // closing our copy of the lock lets the system sleep
    return;
  }
  // On failure inhibitor_ stays empty: the next sleep is still announced but not held back.
  if (std::optional<PelluxError> error = takeInhibitor()) logPelluxError(*error);
}
