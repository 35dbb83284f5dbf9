#pragma once

#include <QString>
#include <functional>
#include <optional>

class QObject;

// Where the service password is kept: the desktop's secret store (the Secret Service, through
// QtKeychain), one item per (service name, account name). Called on the main thread; each answer
// comes on the main thread when the store gives it (at once for a store in memory), and is dropped
// once the context object is destroyed.
class SecretStore {
 public:
  enum class Status { Ok, NotFound, Failed };
  struct Lookup {
    Status status;
    QString secret;
    QString error;  // why it failed
  };
  using Found = std::function<void(const Lookup&)>;
  // The reason on failure.
  using Done = std::function<void(const std::optional<QString>& failure)>;

  virtual ~SecretStore() = default;
  virtual void find(const QString& service, const QString& account, QObject* context, Found found) = 0;
  // Adds the item, or replaces the secret of an existing one.
  virtual void store(const QString& service, const QString& account, const QString& secret, QObject* context,
                     Done done) = 0;
  virtual void remove(const QString& service, const QString& account, QObject* context, Done done) = 0;

  // The desktop's Secret Service.
  static SecretStore& desktop();
};
