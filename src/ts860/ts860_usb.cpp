/*
 * Carries the driver's calls to whichever backend was picked at opening, the libusb one or the
 * simulator, and turns their results into 0 or -1. Opening yields a context that owns its backend,
 * and the transfers, the presence check and the last-error query then work through that context.
 * Each transfer clears the context's failure record, runs the backend call, traces it, and on a
 * negative result logs a line and fills the record again. Calls made without an open context ask
 * for the simulator folder instead to decide which side answers.
 */
#include <libusb-1.0/libusb.h>

#include <cstdio>
#include <string_view>

#include "ts860/sim/ts860_sim.h"
#include "ts860/ts860_internal.h"
#include "ts860/ts860_log.h"
#include "ts860/ts860_trace.h"

namespace {

// The zero entry must stay last, as it ends the walk in ts860_match_device. The on-request flag
// does not hide a model there: 0x02 & 0x01 is 0, so 0A82:8100 still matches.
const ts860_device_entry kSupportedDevices[] = {
    {0x0A82, 0x8100, TS860_DEVICE_ON_REQUEST},
    {0x0A82, 0x8111, 0},
    {0, 0, 0},
};

// Keeps the name as a pointer without copying it, so the text has to outlive the record.
void recordFailure(ts860_context* context, int64_t value, const char* function) {
  context->lastError = value;
  context->lastErrorFunction = function;
}

void clearRecord(ts860_context* context) { recordFailure(context, 0, nullptr); }

}  // namespace

void ts860_report_failure(const char* call, int64_t value, const char* suffix) {
  // Both forms show the low 32 bits: -6 gives "returned -6(fffffffa)".
  ts860_log("%s() failed, returned %d(%08x)%s.\n", call, int(value), unsigned(value), suffix);
}

const ts860_device_entry* ts860_usb_devices() { return kSupportedDevices; }

const ts860_device_entry* ts860_match_device(uint16_t vendor, uint16_t product, const ts860_device_entry* table) {
  for (const ts860_device_entry* entry = table; entry->vendor != 0 && entry->product != 0; ++entry)
    if (!(entry->flags & TS860_DEVICE_DISABLED) && entry->vendor == vendor && entry->product == product) return entry;
  return nullptr;
}

// Takes ownership of the backend; the caller releases the context with ts860_usb_final. The pipe
// addresses stay 0 here.
ts860_context* ts860_context_with_backend(std::unique_ptr<Ts860Backend> backend) {
  auto* context = new ts860_context;
  context->backend = std::move(backend);
  context->tracePath = ts860_trace_path_from_environment();
  return context;
}

namespace {

// The value alone is not enough, since different calls can return the same error code. The null
// test must come before the comparison, which would otherwise read a null string.
bool failedIn(const ts860_failure& failure, int64_t value, std::string_view function) {
  return failure.value == value && failure.function && function == failure.function;
}

}  // namespace

bool ts860_usb_not_found(const ts860_failure& failure) { return !failure.function; }

bool ts860_usb_open_denied(const ts860_failure& failure) {
  return failedIn(failure, LIBUSB_ERROR_ACCESS, "libusb_open");
}

bool ts860_usb_claimed_elsewhere(const ts860_failure& failure, std::string* holder) {
  // On this path holder is left untouched; on a match it is always written, so it may not be null.
  if (!failedIn(failure, LIBUSB_ERROR_BUSY, "libusb_claim_interface")) return false;
  const char* simulator = ts860_simulator_folder();
  *holder = simulator ? ts860_sim_claim_holder(simulator) : std::string();
  return true;
}

// The device is chosen here, once: the backend the context is opened with serves every later call.
ts860_context* ts860_usb_init(ts860_failure* failure) {
  ts860_failure unasked;
  ts860_failure& why = failure ? *failure : unasked;
  // Clears what an earlier attempt left in a reused struct, because ts860_usb_not_found takes a
  // null function to mean that no call failed.
  why = {};
  if (const char* simulator = ts860_simulator_folder()) return ts860_sim_open(simulator, why);
  return ts860_libusb_open(why);
}

void ts860_usb_final(ts860_context* context) {
  if (!context) return;
  context->pipe_in = context->pipe_out = context->pipe_intr = 0;
  delete context;  // the backend closes what it opened
}

int ts860_usb_reset(ts860_context* context) {
  // Closes the caller's context before the reset; the pointer is invalid afterwards, whatever the
  // result.
  ts860_usb_final(context);
  const char* simulator = ts860_simulator_folder();
  return simulator ? ts860_sim_reset(simulator) : ts860_libusb_reset();
}

int ts860_check_connected(ts860_context* context) {
  if (context) return context->backend->checkConnected();
  const char* simulator = ts860_simulator_folder();
  return simulator ? ts860_sim_check_connected(simulator) : ts860_libusb_check_connected();
}

int64_t ts860_usb_lasterror(ts860_context* context, const char** function) {
  if (function) *function = context ? context->lastErrorFunction : nullptr;
  return context ? context->lastError : 0;
}

void ts860_set_trace(ts860_context* context, const char* path) { context->tracePath = path ? path : ""; }

void ts860_set_usbtimeout(ts860_context* context, int32_t milliseconds) {
  if (context) context->usbtimeout = uint32_t(milliseconds);
}

int ts860_devicerequest(ts860_context* context, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint16_t length, void* data) {
  // The record thus describes the latest transfer only: a success wipes an earlier failure.
  clearRecord(context);
  auto* bytes = static_cast<unsigned char*>(data);
  const int rc = context->backend->control(requestType, request, value, index, bytes, length, context->usbtimeout);
  // Bit 7 of the request type is USB's direction bit, set for device to host: 0xC0 reads, 0x40
  // writes.
  const bool in = (requestType & 0x80) != 0;
  // Sent bytes are traced as given; received ones as many as arrived.
  ts860_trace_control(context->tracePath, requestType, request, value, index, length, bytes,
                      in ? (rc > 0 ? rc : 0) : length, rc);
  if (rc < 0) {
    ts860_log("DeviceRequest() failed, returned %d(%08x).\n", rc, unsigned(rc));
    recordFailure(context, rc, context->backend->controlCall());
    return -1;
  }
  // The byte count is dropped: a read of 8 bytes answered with 2 is traced with 2 but still
  // returns 0.
  return 0;
}

int ts860_readbulk(ts860_context* context, uint32_t* count, void* buffer) {
  clearRecord(context);
  int transferred = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  const int rc = context->backend->bulkIn(bytes, int(*count), &transferred, context->usbtimeout);
  // Has to run before count is overwritten, as the trace needs the wanted size too. A short read
  // is no failure: 4096 wanted and 1000 received returns 0 with count at 1000, so callers must
  // compare.
  ts860_trace_bulk_in(context->tracePath, *count, uint32_t(transferred), bytes, rc);
  *count = uint32_t(transferred);
  if (rc < 0) {
    ts860_log("ReadPipe failed, returns %d(%08x).\n", rc, unsigned(rc));
    recordFailure(context, rc, context->backend->bulkInCall());
    return -1;
  }
  return 0;
}

int ts860_writebulk(ts860_context* context, uint32_t count, const void* buffer) {
  clearRecord(context);
  int transferred = 0;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  const int rc = context->backend->bulkOut(bytes, int(count), &transferred, context->usbtimeout);
  ts860_trace_bulk_out(context->tracePath, count, bytes, rc);
  if (rc < 0) {
    ts860_log("WritePipe failed, returned %d(%08x).\n", rc, unsigned(rc));
    recordFailure(context, rc, context->backend->bulkOutCall());
    return -1;
  }
  return 0;
}
