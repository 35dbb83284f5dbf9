#pragma once

#include <QMap>
#include <QString>
#include <utility>

#include "service/SecretStore.h"

// Passwords kept in memory, for an application that must not reach the desktop's store.
class MemorySecretStore : public SecretStore {
 public:
  Lookup find(const QString& service, const QString& account) override {
    const auto found = items_.constFind({service, account});
    if (found == items_.cend()) return {Status::NotFound, {}, {}};
    return {Status::Ok, *found, {}};
  }
  std::optional<QString> store(const QString& service, const QString& account, const QString& secret) override {
    items_.insert({service, account}, secret);
    return std::nullopt;
  }
  std::optional<QString> remove(const QString& service, const QString& account) override {
    items_.remove({service, account});
    return std::nullopt;
  }

 private:
  QMap<std::pair<QString, QString>, QString> items_;
};
