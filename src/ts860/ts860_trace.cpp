/*
 * Formats USB transfers as text lines and appends them to a trace file. Each of the three trace
 * functions builds a complete line, with the payload as hex or digest, and hands it to one writer.
 * The writer opens and closes the file for each line under a process-wide lock, so lines from
 * different threads don't mix.
 */
#include "ts860/ts860_trace.h"

#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

std::mutex traceLock;

std::string hex(const unsigned char* data, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

std::string dataField(const unsigned char* data, int length) {
  if (!data || length <= 0) return "-";
  // 64 bytes still appear as 128 hex digits; from 65 on, the digest keeps the line short.
  if (length > 64) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(data, size_t(length), digest);
    return "sha256:" + hex(digest, sizeof digest);
  }
  return hex(data, size_t(length));
}

// Appends one line to the trace file, when there is one; contexts on other threads may share it.
void writeLine(const std::string& path, const std::string& line) {
  if (path.empty()) return;
  std::lock_guard guard(traceLock);
  // If the file can't be opened the line is dropped silently, and the traced transfer goes on
  // unaffected.
  if (FILE* file = std::fopen(path.c_str(), "a")) {
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
    std::fclose(file);
  }
}

}  // namespace

std::string ts860_trace_path_from_environment() {
  const char* path = std::getenv("TS860_TRACE");
  return path ? path : "";
}

// length is the size requested, dataLength the bytes to show; they differ when less arrives than
// was asked for. Announcing a 40000-byte chunk gives "ctrl 40 04 0082 0000 8 00000010409c0000
// rc=8".
void ts860_trace_control(const std::string& path, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                         uint16_t length, const unsigned char* data, int dataLength, int rc) {
  char head[64];
  std::snprintf(head, sizeof head, "ctrl %02x %02x %04x %04x %u ", requestType, request, value, index,
                unsigned(length));
  writeLine(path, head + dataField(data, dataLength) + " rc=" + std::to_string(rc));
}

void ts860_trace_bulk_out(const std::string& path, uint32_t length, const unsigned char* data, int rc) {
  writeLine(path,
            "bulk-out " + std::to_string(length) + ' ' + dataField(data, int(length)) + " rc=" + std::to_string(rc));
}

void ts860_trace_bulk_in(const std::string& path, uint32_t wanted, uint32_t received, const unsigned char* data,
                         int rc) {
  writeLine(path, "bulk-in " + std::to_string(wanted) + ' ' + std::to_string(received) + ' ' +
                      dataField(data, int(received)) + " rc=" + std::to_string(rc));
}
