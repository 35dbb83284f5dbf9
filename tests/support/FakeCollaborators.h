#pragma once

#include <QStringList>
#include <optional>

#include "app/Collaborators.h"

// The controller's collaborators as a test sees them: each request is recorded, and the scanner
// monitor's start fails when told to.
class FakeCollaborators : public AccountSide, public ScannerSide, public ServiceSide {
 public:
  QStringList calls;
  std::optional<PelluxError> monitorFailure;
  QString description = QStringLiteral("taro@example.jp");
  RecordList uploaded;

  Collaborators all() { return {this, this, this}; }
  int count(const QString& call) const { return int(calls.count(call)); }

  void loadPelluxAccount() override { calls << QStringLiteral("loadPelluxAccount"); }
  void getAccountInformation(bool askedByWindow) override {
    calls << (askedByWindow ? QStringLiteral("getAccountInformation(window)")
                            : QStringLiteral("getAccountInformation"));
  }
  QString accountDescription() const override { return description; }
  void pelluxUserChanged(const QString& user) override { calls << QStringLiteral("pelluxUserChanged ") + user; }
  void pelluxPassChanged() override { calls << QStringLiteral("pelluxPassChanged"); }

  std::optional<PelluxError> startScannerMonitor() override {
    calls << QStringLiteral("startScannerMonitor");
    return monitorFailure;
  }
  void stopScannerMonitor() override { calls << QStringLiteral("stopScannerMonitor"); }
  void startReading() override { calls << QStringLiteral("startReading"); }

  void stopPelluxPolling() override { calls << QStringLiteral("stopPelluxPolling"); }
  void uploadNewRecord(const RecordRef& record) override {
    calls << QStringLiteral("uploadNewRecord");
    uploaded << record;
  }
};
