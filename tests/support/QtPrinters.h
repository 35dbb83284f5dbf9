/*
 * Overloads that GoogleTest picks up by argument-dependent lookup when it prints a value, so they
 * stand in the global namespace with the Qt types.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <ostream>

#include "base/VariantText.h"

// Readable failure messages for Qt values in test assertions.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
// The type name comes first, so that values with the same text but different types can be told
// apart.
inline void PrintTo(const QVariant& value, std::ostream* out) {
  *out << value.metaType().name() << '(' << textOf(value).toStdString() << ')';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '{';
  // The separator goes before each item but the first: {"a", "b"}.
  for (qsizetype i = 0; i < list.size(); ++i) *out << (i ? ", " : "") << '"' << list[i].toStdString() << '"';
  *out << '}';
}
inline void PrintTo(const QVariantMap& map, std::ostream* out) { *out << textOf(map).toStdString(); }
