// The property-list reader on any bytes, as the card list, the settings and the local service's
// files may hold them. The input is copied into a buffer of exactly its size (no terminating
// NUL), as the card list is read from a memory map.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<char> exact(data, data + size);
  const PropertyList::ReadResult read =
      PropertyList::read(QByteArray::fromRawData(exact.data(), qsizetype(exact.size())));
  // What was read must write again.
  if (read.ok()) (void)PropertyList::write(read.value);
  return 0;
}
