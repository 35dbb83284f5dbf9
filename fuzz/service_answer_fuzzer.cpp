// The client's reading of a service answer: the markup limits, then libxml2, then the lookups a
// finish handler makes on the document.
#include <cstddef>
#include <cstdint>

#include "service/PelluxProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the declared character set, as a Content-Type header would.
  static const QByteArray charsets[] = {{}, "UTF-8", "Shift_JIS", "UTF-16", "ISO-8859-1"};
  if (size == 0) return 0;
  const QByteArray charset = charsets[data[0] % std::size(charsets)];
  PelluxProtocol protocol(QStringLiteral("GetFileData"));
  if (protocol.validateResponse(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)), charset))
    return 0;
  (void)protocol.responseChildStringForName(QStringLiteral("status"));
  for (PelluxElement attribute =
           protocol.responseChildForPath({QStringLiteral("textAttributeList"), QStringLiteral("textAttribute")});
       attribute; attribute = PelluxProtocol::siblingForName(QStringLiteral("textAttribute"), attribute)) {
    (void)PelluxProtocol::childStringForName(QStringLiteral("type"), attribute);
    (void)PelluxProtocol::childStringForName(QStringLiteral("value"), attribute);
    (void)PelluxProtocol::attributeStringForName(QStringLiteral("error"), attribute);
  }
  if (const std::optional<QString> image = protocol.responseChildStringForName(QStringLiteral("binaryData")))
    (void)PelluxProtocol::base64DecodeData(*image);
  return 0;
}
