#pragma once

#include <QObject>
#include <QString>
#include <vector>

// A scanner Quillory can read cards with: the TS860 or a SANE device.
struct ScannerDevice {
  QString name;  // "ts860" for the TS860, else SANE's name for the device ("test:0")
  QString vendor;
  QString model;
  QString type;
  bool operator==(const ScannerDevice&) const = default;
};
inline constexpr char kTs860DeviceName[] = "ts860";

// What the scanner is doing, as the windows and the notices see it: the scanner commands keep it.
class ScannerState : public QObject {
  Q_OBJECT
 public:
  bool scannerConnected() const { return connected_; }
  void setScannerConnected(bool value);
  // A job runs on the scanner (continuous reading, or one card, calibration or cleaning).
  bool scannerWorking() const { return working_; }
  void setScannerWorking(bool value) { working_ = value; }
  // The job reads one card (or calibrates, or cleans) rather than reading continuously.
  bool scannerWorkingOne() const { return workingOne_; }
  void setScannerWorkingOne(bool value) { workingOne_ = value; }
  // A card is being read right now.
  bool scannerWorkingInProgress() const { return workingInProgress_; }
  void setScannerWorkingInProgress(bool value) { workingInProgress_ = value; }
  bool scannerPolling() const { return polling_; }
  void setScannerPolling(bool value);
  // The next scan is stored uncropped (after a card whose black area could not be cut away).
  bool disableCropBitmapOnceMode() const { return disableCropOnce_; }
  void setDisableCropBitmapOnceMode(bool value) { disableCropOnce_ = value; }
  // The scanners found at the last look, and the one the user reads cards with.
  const std::vector<ScannerDevice>& devices() const { return devices_; }
  void setDevices(const std::vector<ScannerDevice>& devices);
  const QString& chosenDevice() const { return chosenDevice_; }
  void setChosenDevice(const QString& name);
  bool ts860Chosen() const { return chosenDevice_ == QLatin1String(kTs860DeviceName); }
  // Nothing attached, nothing running: the state when the main window is built.
  void reset();

 signals:
  void scannerConnectedChanged(bool);
  void scannerPollingChanged(bool);
  // The list of scanners or the chosen one changed.
  void devicesChanged();

 private:
  bool connected_ = false;
  bool working_ = false;
  bool workingOne_ = false;
  bool workingInProgress_ = false;
  bool polling_ = false;
  bool disableCropOnce_ = false;
  std::vector<ScannerDevice> devices_;
  QString chosenDevice_ = QLatin1String(kTs860DeviceName);
};
