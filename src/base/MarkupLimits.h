#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

// How much markup an XML document from another program may hold before it is parsed at all.
// Parsers spend time that grows faster than the input on some shapes (an element with very many
// attributes), so a hostile document is refused after one linear pass over its bytes.
struct MarkupLimits {
  qsizetype maxElements = 65536;
  qsizetype maxAttributesPerElement = 32;
};

// Gives the reason when the document has more elements, or an element more attributes, than the
// limits allow. The count errs on the high side (markup inside comments or CDATA counts too).
std::optional<QString> markupExceeds(QByteArrayView document, MarkupLimits limits = {});
