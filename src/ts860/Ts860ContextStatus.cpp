/*
 * Answers error reports from the open context, or from the stored opening failure when there is no
 * context.
 */
#include "ts860/Ts860ContextStatus.h"

#include "ts860/ts860_usb.h"

quint64 Ts860ContextStatus::lastError(QString* function) const {
  const char* name = opening_.function;
  const int64_t value = context_ ? ts860_usb_lasterror(context_, &name) : opening_.value;
  *function = name ? QString::fromLatin1(name) : QString();
  return quint64(value);
}

int Ts860ContextStatus::checkConnected() const { return ts860_check_connected(context_); }
