#pragma once

#include <cstdint>
#include <string>

// The TS860's USB transport: finding the scanner by vendor and product id, opening it and its
// first interface, the three transfers the protocol uses (vendor control request, bulk read, bulk
// write), each bounded by one time-out, the record of the last failing system call, the presence
// check and reset. Plain functions over one opaque context; 0 for success, negative for failure,
// one diagnostic line in the system log per failing call (ts860_log).

struct ts860_context;

struct ts860_device_entry {
  uint16_t vendor;
  uint16_t product;
  uint8_t flags;  // bit 0: disabled, the device search skips the entry; see the flags below
};

inline constexpr uint8_t TS860_DEVICE_DISABLED = 0x01;
// bit 1: the scanner monitor watches for the model only when the settings ask for it (the driver
// opens it either way)
inline constexpr uint8_t TS860_DEVICE_ON_REQUEST = 0x02;
inline constexpr uint32_t TS860_DEFAULT_USBTIMEOUT = 5000;

// The supported devices, ended by an entry whose vendor or product is 0.
const ts860_device_entry* ts860_usb_devices();

// The first enabled entry of the table with these ids, or none.
const ts860_device_entry* ts860_match_device(uint16_t vendor, uint16_t product, const ts860_device_entry* table);

// Why opening failed: the failing system call's return value and name; 0 and none when no call
// failed (no supported device was found).
struct ts860_failure {
  int64_t value = 0;
  const char* function = nullptr;
};

// Opens the first supported device found: the simulated TS860 when TS860_SIMULATOR names its
// folder, else through libusb. None on failure, with the reason in failure when asked for.
ts860_context* ts860_usb_init(ts860_failure* failure = nullptr);
void ts860_usb_final(ts860_context* context);
// Resets the device (closing the context first when one is given); 0, or -1 when a step failed.
int ts860_usb_reset(ts860_context* context);
// 0: a supported device is present; 1: none; -1: the search failed. Never opens the device.
int ts860_check_connected(ts860_context* context);
// The last failing call's return value of the context (0 when none, or when no context is given);
// function receives its name (null when none) when asked for.
int64_t ts860_usb_lasterror(ts860_context* context, const char** function = nullptr);
// Whether opening failed because no supported device is attached (no call failed).
bool ts860_usb_not_found(const ts860_failure& failure);
// Whether opening failed because the device was found but the system refused to open it for this
// user (no access to its device node).
bool ts860_usb_open_denied(const ts860_failure& failure);
// Whether opening failed because another process has claimed the device; holder receives who
// holds it ("pid program") where that can be known, else an empty text.
bool ts860_usb_claimed_elsewhere(const ts860_failure& failure, std::string* holder);
void ts860_set_usbtimeout(ts860_context* context, int32_t milliseconds);
// Traces the context's transfers into the file (see ts860_trace.h); null or empty: no trace. A new
// context traces into the file TS860_TRACE names.
void ts860_set_trace(ts860_context* context, const char* path);

int ts860_devicerequest(ts860_context* context, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint16_t length, void* data);
// count: in the bytes wanted, out the bytes received.
int ts860_readbulk(ts860_context* context, uint32_t* count, void* buffer);
int ts860_writebulk(ts860_context* context, uint32_t count, const void* buffer);
