#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ts860/ts860_backend.h"
#include "ts860/ts860_usb.h"

// The transport's shared state: the open context, with the backend chosen when it was opened and
// the record of its last failing call.

struct ts860_context {
  std::unique_ptr<Ts860Backend> backend;
  uint8_t pipe_in = 0;    // endpoint address of the first bulk IN endpoint
  uint8_t pipe_out = 0;   // endpoint address of the first bulk OUT endpoint
  uint8_t pipe_intr = 0;  // endpoint address of the first interrupt endpoint; kept, never used
  uint32_t usbtimeout = TS860_DEFAULT_USBTIMEOUT;
  int64_t lastError = 0;
  const char* lastErrorFunction = nullptr;
  std::string tracePath;  // the transfer trace's file; empty: no trace
};

// Logs the diagnostic "<call>() failed, returned %d(%08x).<suffix>" (ts860_log).
void ts860_report_failure(const char* call, int64_t value, const char* suffix = "");

// The libusb side of opening, presence, reset (ts860_usb_libusb.cpp); failure receives the call that
// made opening fail.
ts860_context* ts860_libusb_open(ts860_failure& failure);
int ts860_libusb_check_connected();
int ts860_libusb_reset();
