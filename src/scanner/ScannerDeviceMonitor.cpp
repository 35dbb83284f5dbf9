/*
 * Chooses which monitor a caller gets, the simulator's folder taking precedence over the bus in
 * create(), and holds the id test for watched devices.
 */
#include "scanner/ScannerDeviceMonitor.h"

#include "scanner/SimulatorDeviceMonitor.h"
#include "scanner/UdevDeviceMonitor.h"
#include "ts860/sim/ts860_sim.h"

std::unique_ptr<ScannerDeviceMonitor> ScannerDeviceMonitor::create() {
  if (const char* folder = ts860_simulator_folder())
    return std::make_unique<SimulatorDeviceMonitor>(QString::fromLocal8Bit(folder));
  return std::make_unique<UdevDeviceMonitor>();
}

std::unique_ptr<ScannerDeviceMonitor> ScannerDeviceMonitor::createForSystemBus() {
  return std::make_unique<UdevDeviceMonitor>();
}

bool ScannerDeviceMonitor::isWatched(const std::vector<ts860_device_entry>& watched, uint16_t vendor,
                                     uint16_t product) {
  if (watched.empty()) return true;
  // Both ids must match within one entry: with 1:2 and 3:4 watched, 1:4 is not.
  for (const ts860_device_entry& entry : watched)
    if (entry.vendor == vendor && entry.product == product) return true;
  return false;
}
