/*
 * Keeps the status text and emits the signal only on change.
 */
#include "app/WorkProgress.h"

void WorkProgress::setStatusMessage(const QString& message) {
  if (statusMessage_ == message) return;
  statusMessage_ = message;
  emit statusMessageChanged(message);
}
