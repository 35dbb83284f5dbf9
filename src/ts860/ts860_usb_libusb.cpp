/*
 * Finds, opens, checks and resets the scanner through libusb. Opening starts a session, looks up
 * the device, selects its configuration, claims the first interface and wraps it all in a backend
 * that from then on owns session, handle and claim. Until that backend exists, each failing step
 * must undo what came before it. The presence check and the reset run in short sessions of their
 * own and leave nothing open.
 */
#include "ts860/ts860_usb_libusb.h"

#include <cstdio>
#include <memory>
#include <string_view>

#include "ts860/ts860_internal.h"
#include "ts860/ts860_log.h"

namespace {

// Carries out transfers on a claimed interface. It takes over the session and handle it is given,
// so nobody else may close them.
class LibusbBackend : public Ts860Backend {
 public:
  LibusbBackend(libusb_context* usb, libusb_device_handle* handle, int interfaceNumber, ts860_pipes pipes)
      : usb_(usb), handle_(handle), interface_(interfaceNumber), pipes_(pipes) {}

  // The order is fixed: the interface is released while the handle is open, and the handle closed
  // before its session ends. A failed release is just logged, so the rest is still freed.
  ~LibusbBackend() override {
    const int released = libusb_release_interface(handle_, interface_);
    if (released < 0) ts860_report_failure("libusb_release_interface", released, ", but continue");
    libusb_close(handle_);
    libusb_exit(usb_);
  }

  // Returns libusb's own result, the byte count or a negative error code.
  int control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, unsigned char* data,
              uint16_t length, unsigned timeout) override {
    return libusb_control_transfer(handle_, requestType, request, value, index, data, length, timeout);
  }
  int bulkIn(unsigned char* data, int length, int* transferred, unsigned timeout) override {
    return libusb_bulk_transfer(handle_, pipes_.in, data, length, transferred, timeout);
  }
  int bulkOut(const unsigned char* data, int length, int* transferred, unsigned timeout) override {
    // libusb takes one non-const buffer type for both directions; for an OUT endpoint it only
    // reads from it.
    return libusb_bulk_transfer(handle_, pipes_.out, const_cast<unsigned char*>(data), length, transferred, timeout);
  }
  int checkConnected() const override { return ts860_libusb_check_connected(); }
  const char* controlCall() const override { return "libusb_control_transfer"; }
  const char* bulkInCall() const override { return "libusb_bulk_transfer"; }
  const char* bulkOutCall() const override { return "libusb_bulk_transfer"; }

 private:
  libusb_context* usb_;
  libusb_device_handle* handle_;
  int interface_;
  ts860_pipes pipes_;
};

// The first supported device on the bus (referenced), or none; notFound is set when nothing was
// found and nothing failed; failure, when given, receives the call that failed.
libusb_device* findDevice(libusb_context* usb, bool* notFound, ts860_failure* failure = nullptr) {
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(usb, &list);
  if (count < 0) {
    ts860_report_failure("libusb_get_device_list", count);
    if (failure) *failure = {count, "libusb_get_device_list"};
    return nullptr;
  }
  libusb_device* found = nullptr;
  for (ssize_t i = 0; i < count && !found; ++i) {
    libusb_device_descriptor descriptor;
    // A device whose descriptor can't be read is passed over, so it doesn't stop the search.
    if (libusb_get_device_descriptor(list[i], &descriptor) < 0) continue;
    if (ts860_match_device(descriptor.idVendor, descriptor.idProduct, ts860_usb_devices()))
      found = libusb_ref_device(list[i]);
  }
  // Freeing the list drops its reference to each device. The match survives through the extra
  // reference taken above, which the caller must release.
  libusb_free_device_list(list, 1);
  // Set only after a complete search, which lets the presence check tell an absent scanner (1)
  // from a failed search (-1).
  if (!found && notFound) *notFound = true;
  return found;
}

// Selects the device's first configuration, as far as it can (failures are reported and opening
// goes on).
void selectFirstConfiguration(libusb_device* device, libusb_device_handle* handle) {
  libusb_config_descriptor* config = nullptr;
  const int got = libusb_get_config_descriptor(device, 0, &config);
  if (got < 0) {
    ts860_report_failure("libusb_get_config_descriptor", got, ", but continue");
    return;
  }
  int current = 0;
  // Setting the configuration that is already active would make libusb do a light-weight reset, so
  // that is avoided. If the current one can't be read, it is set anyway.
  if (libusb_get_configuration(handle, &current) < 0 || current != config->bConfigurationValue) {
    const int set = libusb_set_configuration(handle, config->bConfigurationValue);
    if (set < 0) ts860_report_failure("libusb_set_configuration", set, ", but continue");
  }
  libusb_free_config_descriptor(config);
}

// Opens the first interface of the active configuration and finds its pipes; none (reported) on
// failure.
std::unique_ptr<LibusbBackend> openInterface(libusb_context* usb, libusb_device* device, libusb_device_handle* handle,
                                             ts860_failure& failure) {
  libusb_config_descriptor* config = nullptr;
  const int got = libusb_get_active_config_descriptor(device, &config);
  // The error test has to come first, since config is still null when the call failed.
  if (got < 0 || config->bNumInterfaces == 0 || config->interface[0].num_altsetting == 0) {
    if (got < 0)
      ts860_report_failure("libusb_get_active_config_descriptor", got);
    else
      ts860_log("libusb_get_active_config_descriptor() found no usb interface.\n");
    // A missing interface is recorded as -1, because 0 would mean that no device was found.
    failure = {got < 0 ? got : -1, "libusb_get_active_config_descriptor"};
    if (config) libusb_free_config_descriptor(config);
    ts860_log("ts860_find_usbinterface() failed.\n");
    return nullptr;
  }
  const libusb_interface_descriptor& setting = config->interface[0].altsetting[0];
  const int number = setting.bInterfaceNumber;
  const ts860_pipes pipes = ts860_select_pipes(setting);
  // setting points into config, so the interface number and pipes are copied out before this.
  libusb_free_config_descriptor(config);
  // A kernel driver bound to the interface is detached for as long as it is claimed.
  libusb_set_auto_detach_kernel_driver(handle, 1);
  const int claimed = libusb_claim_interface(handle, number);
  if (claimed < 0) {
    ts860_report_failure("libusb_claim_interface", claimed);
    // ts860_usb_claimed_elsewhere compares this name, so the two strings must stay the same.
    failure = {claimed, "libusb_claim_interface"};
    return nullptr;
  }
  // The interface is already claimed here, so this path has to release it. Handle and session
  // remain the caller's to close whenever null is returned.
  if (pipes.in == 0 || pipes.out == 0) {
    ts860_log("pipe_in(%d) and/or pipe_out(%d) is zero.\n", pipes.in, pipes.out);
    failure = {-1, "EnumEndpoints"};
    libusb_release_interface(handle, number);
    return nullptr;
  }
  return std::make_unique<LibusbBackend>(usb, handle, number, pipes);
}

}  // namespace

// Keeps the first bulk endpoint of each direction and the first interrupt endpoint of either
// direction. Bulk 0x81, bulk 0x02, interrupt 0x83 and bulk 0x84 give in 0x81, out 0x02 and
// interrupt 0x83. A pipe left at 0 was not found.
ts860_pipes ts860_select_pipes(const libusb_interface_descriptor& interface) {
  ts860_pipes pipes;
  for (int i = 0; i < interface.bNumEndpoints; ++i) {
    const libusb_endpoint_descriptor& endpoint = interface.endpoint[i];
    const int type = endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
    const bool in = (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
    if (type == LIBUSB_TRANSFER_TYPE_BULK && in && !pipes.in) pipes.in = endpoint.bEndpointAddress;
    if (type == LIBUSB_TRANSFER_TYPE_BULK && !in && !pipes.out) pipes.out = endpoint.bEndpointAddress;
    if (type == LIBUSB_TRANSFER_TYPE_INTERRUPT && !pipes.interrupt) pipes.interrupt = endpoint.bEndpointAddress;
  }
  return pipes;
}

ts860_context* ts860_libusb_open(ts860_failure& failure) {
  libusb_context* usb = nullptr;
  const int initialised = libusb_init(&usb);
  if (initialised < 0) {
    ts860_report_failure("libusb_init", initialised);
    failure = {initialised, "libusb_init"};
    return nullptr;
  }
  // When the search succeeds without a match, failure keeps the value it came with, which
  // ts860_usb_init has cleared.
  libusb_device* device = findDevice(usb, nullptr, &failure);
  if (!device) {
    ts860_log("ts860_find_usbdevice() failed.\n");
    libusb_exit(usb);
    return nullptr;
  }
  libusb_device_handle* handle = nullptr;
  const int opened = libusb_open(device, &handle);
  if (opened < 0) {
    ts860_report_failure("libusb_open", opened);
    failure = {opened, "libusb_open"};
    libusb_unref_device(device);
    libusb_exit(usb);
    return nullptr;
  }
  // Comes before the claim, because libusb refuses to change the configuration while an interface
  // is claimed.
  selectFirstConfiguration(device, handle);
  std::unique_ptr<LibusbBackend> backend = openInterface(usb, device, handle, failure);
  // The open handle holds its own reference to the device, so the one from the search can go on
  // both paths.
  libusb_unref_device(device);
  // With no backend to own them, handle and session are closed here; on success its destructor
  // does that.
  if (!backend) {
    libusb_close(handle);
    libusb_exit(usb);
    return nullptr;
  }
  return ts860_context_with_backend(std::move(backend));
}

// Searches the bus in a separate session and never opens the device, so it also works while a
// context has it open.
int ts860_libusb_check_connected() {
  libusb_context* usb = nullptr;
  const int initialised = libusb_init(&usb);
  if (initialised < 0) {
    ts860_report_failure("libusb_init", initialised);
    return -1;
  }
  bool notFound = false;
  libusb_device* device = findDevice(usb, &notFound);
  int result = 0;
  if (device) {
    libusb_unref_device(device);
  } else if (notFound) {
    result = 1;
  } else {
    ts860_log("ts860_find_usbdevice() failed.\n");
    result = -1;
  }
  libusb_exit(usb);
  return result;
}

int ts860_libusb_reset() {
  libusb_context* usb = nullptr;
  const int initialised = libusb_init(&usb);
  if (initialised < 0) {
    ts860_log("libusb_init() (for resetting) failed, returned %d(%08x).\n", initialised, unsigned(initialised));
    return -1;
  }
  libusb_device* device = findDevice(usb, nullptr);
  if (!device) {
    ts860_log("ts860_find_usbdevice() (for resetting) failed.\n");
    libusb_exit(usb);
    return -1;
  }
  libusb_device_handle* handle = nullptr;
  const int opened = libusb_open(device, &handle);
  libusb_unref_device(device);
  int result = 0;
  if (opened < 0) {
    ts860_log("libusb_open() (for resetting) failed, returned %d(%08x).\n", opened, unsigned(opened));
    result = -1;
  } else {
    // A failed reset makes the result -1, but the handle and the session are still closed.
    const int reset = libusb_reset_device(handle);
    if (reset < 0) {
      ts860_log("libusb_reset_device() (for resetting) failed, returned %d(%08x), but continue.\n", reset,
                unsigned(reset));
      result = -1;
    }
    libusb_close(handle);
  }
  libusb_exit(usb);
  return result;
}
