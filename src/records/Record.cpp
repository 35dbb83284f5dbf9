/*
 * Sends every value that comes in through the map constructor or setValue through one cleaning
 * step, while the status flags, being plain numbers, go into the map directly.
 */
#include "records/Record.h"

#include "base/Format.h"
#include "base/PropertyList.h"
#include "base/SystemLog.h"
#include "records/PelluxFileObject.h"

quint32 Record::statusFlags() const {
  // A record without a flag entry gives an invalid value, which reads as 0, so no status bit is
  // set.
  return quint32(values_.value(PelluxFileObject::key_localStatusFlag()).toLongLong());
}

namespace {

QVariant storable(const QString& where, const QVariant& value) {
  int replaced = 0;
  QVariant cleaned = PropertyList::withHoldableText(value, &replaced);
  if (replaced > 0)
    systemLog(formatted(QStringLiteral("%d character(s) that a card cannot store were replaced with U+FFFD in %@."),
                        replaced, where));
  return cleaned;
}

}  // namespace

Record::Record(const QVariantMap& values) : values_(storable(QStringLiteral("a card"), values).toMap()) {}

void Record::setValue(const QString& key, const QVariant& value) { values_.insert(key, storable(key, value)); }

void Record::setStatusFlags(quint32 flags) { values_.insert(PelluxFileObject::key_localStatusFlag(), flags); }
