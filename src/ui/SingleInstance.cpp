#include "ui/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "base/AppInfo.h"
#include "base/SystemLog.h"

SingleInstance::SingleInstance(QDBusConnection bus) : bus_(std::move(bus)) {}

SingleInstance::~SingleInstance() {
  if (!registered_) return;
  bus_.unregisterService(busName());
  bus_.unregisterObject(objectPath());
}

QString SingleInstance::busName() { return QLatin1String(AppInfo::kApplicationIdentifier); }

QString SingleInstance::objectPath() { return u'/' + busName().replace(u'.', u'/'); }

SingleInstance::Role SingleInstance::claim() {
  if (!bus_.isConnected()) return Role::Alone;
  // The object first, so that whoever sees the name finds it answering.
  if (!bus_.registerObject(objectPath(), this, QDBusConnection::ExportAllSlots)) return Role::Alone;
  if (bus_.registerService(busName())) {
    registered_ = true;
    return Role::First;
  }
  bus_.unregisterObject(objectPath());
  QDBusMessage activate = QDBusMessage::createMethodCall(
      busName(), objectPath(), QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
  activate << QVariantMap();
  // The events of this process keep running meanwhile (the owner may be this very process).
  const QDBusMessage answer = bus_.call(activate, QDBus::BlockWithGui, 10000);
  if (answer.type() == QDBusMessage::ErrorMessage) {
    // The owner does not answer (hung, or leaving): better a second window than none.
    systemLog(QStringLiteral("The running Quillory did not answer (%1); starting another.").arg(answer.errorMessage()));
    return Role::Alone;
  }
  return Role::Second;
}

void SingleInstance::Activate(const QVariantMap&) { emit activationRequested(); }
