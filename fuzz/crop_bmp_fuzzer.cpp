// The crop on any bytes handed to it as a scanned bitmap, with the buffer's true length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cropbitmap/cropbitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<unsigned char> bitmap(data, data + size);
  size_t length = bitmap.size();
  const int result = cropbitmap(bitmap.data(), &length);
  if (result == 0 && length > size) __builtin_trap();  // a crop never grows the buffer
  return 0;
}
