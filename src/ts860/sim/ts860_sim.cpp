/*
 * Chooses and opens a simulated TS860 that is described by a folder, in place of a USB device.
 * Opening goes through three gates in a fixed order: the device must be attached, access must not
 * be refused by a configured fault, and the claim must be free. Only then is a context built
 * around the simulator backend. The presence check and the reset use the same attachment test as
 * opening, so they agree on what counts as attached.
 */
#include "ts860/sim/ts860_sim.h"

#include <libusb-1.0/libusb.h>

#include <cstdio>
#include <cstdlib>

#include "ts860/sim/SimDevice.h"
#include "ts860/ts860_internal.h"
#include "ts860/ts860_log.h"

const char* ts860_simulator_folder() {
  const char* folder = std::getenv("TS860_SIMULATOR");
  // A variable that is set but empty counts as unset.
  return folder && *folder ? folder : nullptr;
}

namespace {

// Whether the driver's device search finds the attached device.
bool supportedDeviceAttached(const SimFolder& simulated) {
  const std::optional<ts860_device_entry> device = simulated.attachedDevice();
  return device && ts860_match_device(device->vendor, device->product, ts860_usb_devices());
}

}  // namespace

ts860_context* ts860_sim_open(const char* folder, ts860_failure& failure) {
  SimFolder simulated{QString::fromLocal8Bit(folder)};
  if (!supportedDeviceAttached(simulated)) {
    ts860_log("ts860_find_usbdevice() failed.\n");
    return nullptr;
  }
  if (SimFaults::from(simulated.numbers(QStringLiteral("faults"))).accessDenied) {
    simulated.log("fault: opening the device is refused for lack of permission");
    ts860_report_failure("libusb_open", LIBUSB_ERROR_ACCESS);
    failure = {LIBUSB_ERROR_ACCESS, "libusb_open"};
    return nullptr;
  }
  // Claimed like the real device's interface: a second process is refused while one holds it.
  std::string holder;
  std::optional<SimClaim> claim = SimClaim::take(simulated, &holder);
  if (!claim) {
    simulated.log("claim: the device is held by another process (" + holder + ")");
    ts860_report_failure("libusb_claim_interface", LIBUSB_ERROR_BUSY);
    failure = {LIBUSB_ERROR_BUSY, "libusb_claim_interface"};
    return nullptr;
  }
  // The claim moves into the device object, which the context owns through its backend pointer.
  ts860_context* context = ts860_context_with_backend(std::make_unique<SimDevice>(simulated, std::move(*claim)));
  // The simulated interface has the real device's endpoints.
  context->pipe_in = 0x81;
  context->pipe_out = 0x02;
  context->pipe_intr = 0x83;
  return context;
}

int ts860_sim_check_connected(const char* folder) {
  const SimFolder simulated{QString::fromLocal8Bit(folder)};
  if (!simulated.exists()) return -1;
  return supportedDeviceAttached(simulated) ? 0 : 1;
}

std::string ts860_sim_claim_holder(const char* folder) {
  return SimClaim::holderOf(SimFolder{QString::fromLocal8Bit(folder)});
}

// Both 1 (not attached) and -1 (no folder) become -1 here.
int ts860_sim_reset(const char* folder) { return ts860_sim_check_connected(folder) == 0 ? 0 : -1; }
