#include "app/ScannerState.h"

void ScannerState::setScannerConnected(bool value) {
  if (std::exchange(connected_, value) != value) emit scannerConnectedChanged(value);
}

void ScannerState::setScannerPolling(bool value) {
  if (std::exchange(polling_, value) != value) emit scannerPollingChanged(value);
}

void ScannerState::reset() {
  setScannerConnected(false);
  setScannerPolling(false);
  working_ = workingOne_ = workingInProgress_ = false;
}
