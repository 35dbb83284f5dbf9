/*
 * Turns variants into display text or JSON by switching on the stored type. Lists and maps recurse
 * element by element in both forms, and both share one date format. The JSON side hands types it
 * has no case for to the text side, so they become JSON strings.
 */
#include "base/VariantText.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <charconv>

QString shortestText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminating zero, so the length comes from the end pointer; the shortest
  // form of a double fits easily in 64 characters.
  return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString isoDateText(const QDateTime& date) { return date.toUTC().toString(Qt::ISODateWithMs); }

namespace {

QString listText(const QVariantList& list) {
  QStringList parts;
  for (const QVariant& element : list) parts << textOf(element);
  return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
}

QString mapText(const QVariantMap& map) {
  QStringList parts;
  for (auto it = map.cbegin(); it != map.cend(); ++it) parts << it.key() + QStringLiteral(" = ") + textOf(it.value());
  return QStringLiteral("{") + parts.join(QStringLiteral("; ")) + QStringLiteral("}");
}

}  // namespace

QString textOf(const QVariant& value) {
  // Only a variant without a type ends here; a null QString still has its type and gives an empty
  // text.
  if (!value.isValid()) return QStringLiteral("(null)");
  const QMetaType type = value.metaType();
  switch (type.id()) {
    case QMetaType::QString:
      return value.toString();
    case QMetaType::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
      // A float is widened first, so 0.1f shows as 0.10000000149011612 rather than 0.1.
      return shortestText(value.toDouble());
    case QMetaType::QDateTime:
      return isoDateText(value.toDateTime());
    case QMetaType::QByteArray:
      return QStringLiteral("<%1 bytes>").arg(value.toByteArray().size());
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
      return listText(value.toList());
    case QMetaType::QVariantMap:
      return mapText(value.toMap());
    default:
      break;
  }
  // Integers come this way too. A conversion can exist and still fail for a given value, so its
  // text is used only on success and the debug form is the last resort.
  if (type.id() >= QMetaType::User || QMetaType::canConvert(type, QMetaType::fromType<QString>())) {
    QString text;
    if (QMetaType::convert(type, value.constData(), QMetaType::fromType<QString>(), &text)) return text;
  }
  QString text;
  // The temporary QDebug writes into text and is destroyed at the end of this statement, before
  // text is returned.
  QDebug(&text).noquote().nospace() << value;
  return text;
}

QJsonValue jsonFromVariant(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::UnknownType:
      return QJsonValue::Null;
    case QMetaType::Bool:
      return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
      return value.toDouble();
    case QMetaType::QDateTime:
      return isoDateText(value.toDateTime());
    case QMetaType::QByteArray:
      return QString::fromLatin1(value.toByteArray().toBase64());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
      QJsonArray array;
      for (const QVariant& element : value.toList()) array.append(jsonFromVariant(element));
      return array;
    }
    case QMetaType::QVariantMap: {
      QJsonObject object;
      // Kept in a variable because toMap returns a new map, and both iterators must belong to the
      // same one.
      const QVariantMap map = value.toMap();
      for (auto it = map.cbegin(); it != map.cend(); ++it) object.insert(it.key(), jsonFromVariant(it.value()));
      return object;
    }
    default:
      return textOf(value);
  }
}
