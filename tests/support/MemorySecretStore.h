#pragma once

#include <QMap>
#include <QString>
#include <utility>

#include "service/SecretStore.h"

// Passwords kept in memory, for an application that must not reach the desktop's store; each
// answer comes at once.
class MemorySecretStore : public SecretStore {
 public:
  void find(const QString& service, const QString& account, QObject*, Found found) override {
    const auto item = items_.constFind({service, account});
    found(item == items_.cend() ? Lookup{Status::NotFound, {}, {}} : Lookup{Status::Ok, *item, {}});
  }
  void store(const QString& service, const QString& account, const QString& secret, QObject*, Done done) override {
    items_.insert({service, account}, secret);
    done(std::nullopt);
  }
  void remove(const QString& service, const QString& account, QObject*, Done done) override {
    items_.remove({service, account});
    done(std::nullopt);
  }

 private:
  QMap<std::pair<QString, QString>, QString> items_;
};
