#pragma once

#include <cstdint>
#include <string>

// The transfer trace of a context: when it has a trace file, one line per transfer is appended,
// fields separated by one space, hexadecimal in lower case without prefix:
//   ctrl TT RR VVVV IIII LEN DATA rc=N
//   bulk-out LEN DATA rc=N
//   bulk-in WANTED RECEIVED DATA rc=N
// DATA is "-" when there is none and "sha256:" and the digest when longer than 64 bytes.
// The trace file a new context gets: the one TS860_TRACE names, or none (empty).
std::string ts860_trace_path_from_environment();

void ts860_trace_control(const std::string& path, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                         uint16_t length, const unsigned char* data, int dataLength, int rc);
void ts860_trace_bulk_out(const std::string& path, uint32_t length, const unsigned char* data, int rc);
void ts860_trace_bulk_in(const std::string& path, uint32_t wanted, uint32_t received, const unsigned char* data,
                         int rc);
