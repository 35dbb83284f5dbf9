#pragma once

#include "errors/TS860DriverStatus.h"
#include "ts860/ts860_usb.h"

// The driver's state as scanner errors report it: the last failing call of an open context (or,
// when there is none, the call that made opening fail) and whether the scanner is still present.
class Ts860ContextStatus : public TS860DriverStatus {
 public:
  explicit Ts860ContextStatus(ts860_context* context, ts860_failure opening = {})
      : context_(context), opening_(opening) {}

  bool hasScanner() const override { return context_ != nullptr; }
  quint64 lastError(QString* function) const override;
  int checkConnected() const override;

 private:
  ts860_context* context_;
  ts860_failure opening_;
};
