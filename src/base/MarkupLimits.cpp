/*
 * Walks the bytes once, jumping from an opening tag to just past its end, and stops at the first
 * limit that is exceeded. Quotes are honoured inside tags, so a '>' or '=' in an attribute value
 * does not count.
 */
#include "base/MarkupLimits.h"

namespace {

bool startsElement(QByteArrayView document, qsizetype at) {
  if (at + 1 >= document.size()) return false;
  const char next = document[at + 1];
  return next != '/' && next != '?' && next != '!';
}

// Counts the attributes of the tag that opens at `at` (an '=' outside quotes is one) and gives
// the index just past its '>'.
qsizetype scanTag(QByteArrayView document, qsizetype at, qsizetype* attributes) {
  // A tag with b="x=1" and c='>' counts two attributes.
  char quote = 0;
  for (qsizetype i = at + 1; i < document.size(); ++i) {
    const char c = document[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '=') {
      ++*attributes;
    } else if (c == '>') {
      return i + 1;
    }
  }
  // An unterminated tag takes the scan to the end of the document, which also ends the caller's
  // loop.
  return document.size();
}

}  // namespace

std::optional<QString> markupExceeds(QByteArrayView document, MarkupLimits limits) {
  qsizetype elements = 0;
  for (qsizetype i = 0; i < document.size();) {
    if (document[i] != '<' || !startsElement(document, i)) {
      ++i;
      continue;
    }
    // Exactly maxElements elements pass; the next one is refused before its tag is scanned.
    if (++elements > limits.maxElements)
      return QStringLiteral("the document has more than %1 elements").arg(limits.maxElements);
    qsizetype attributes = 0;
    i = scanTag(document, i, &attributes);
    if (attributes > limits.maxAttributesPerElement)
      return QStringLiteral("an element has more than %1 attributes").arg(limits.maxAttributesPerElement);
  }
  return std::nullopt;
}
