#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

// One window per user, the desktop's way: the first Quillory owns the application's name on the
// session bus and answers org.freedesktop.Application's Activate; a Quillory started later finds
// the name taken, asks the owner to bring its window to the front, and exits. Without a session
// bus every Quillory runs on its own (the card list protects itself against several writers).
class SingleInstance : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  enum class Role { First, Second, Alone };

  explicit SingleInstance(QDBusConnection bus = QDBusConnection::sessionBus());
  ~SingleInstance() override;

  // Takes the name when it is free; when another Quillory holds it, that one is asked to show its
  // window (waiting for its answer) and Second is the result.
  Role claim();

  static QString busName();
  static QString objectPath();

 public slots:
  // Called over the bus by a Quillory started later.
  void Activate(const QVariantMap& platformData);

 signals:
  void activationRequested();

 private:
  QDBusConnection bus_;
  bool registered_ = false;
};
