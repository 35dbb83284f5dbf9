/*
 * Stores the scanner's state and signals a change only when a value really differs, after storing
 * it, so that slots already read the new value.
 */
#include "app/ScannerState.h"

void ScannerState::setScannerConnected(bool value) {
  if (std::exchange(connected_, value) != value) emit scannerConnectedChanged(value);
}

void ScannerState::setScannerPolling(bool value) {
  if (std::exchange(polling_, value) != value) emit scannerPollingChanged(value);
}

// Leaves the device list, the chosen device and the uncropped-scan mode as they are.
void ScannerState::reset() {
  setScannerConnected(false);
  setScannerPolling(false);
  working_ = workingOne_ = workingInProgress_ = false;
}

void ScannerState::setDevices(const std::vector<ScannerDevice>& devices) {
  if (devices == devices_) return;
  devices_ = devices;
  emit devicesChanged();
}

void ScannerState::setChosenDevice(const QString& name) {
  if (std::exchange(chosenDevice_, name) != name) emit devicesChanged();
}
