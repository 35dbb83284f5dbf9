/*
 * Reads an array of card objects from JSON and makes one record per object, in the array's order.
 * An image is stored through the store first, and the properties and fields are then set on the
 * record that comes back.
 */
#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "prefs/PreferenceStore.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"

// The cards of the expected export files (golden/cards.json), made into records of a store: each
// with its fields, image and export properties.
inline RecordList goldenCards(RecordStore& store, const PreferenceStore& preferences) {
  const QString folder = QStringLiteral(QUILLORY_EXPORT_GOLDEN_DIR);
  QFile file(folder + QStringLiteral("/cards.json"));
  file.open(QIODevice::ReadOnly);
  RecordList records;
  for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array()) {
    const QJsonObject card = value.toObject();
    RecordRef record = makeRecord();
    if (card.contains(QStringLiteral("image"))) {
      QFile image(folder + QLatin1Char('/') + card.value(QStringLiteral("image")).toString());
      image.open(QIODevice::ReadOnly);
      // The store's record takes the place of the empty one made above, so whatever is set on the
      // record has to be set after this line.
      record = store.recordWithImageData(image.readAll(), preferences);
    }
    // Without the key nothing is set here, so a card with no entry and a card with an explicit
    // false are different inputs for an exporter.
    if (card.contains(QStringLiteral("exportWithImage")))
      record->setValue(
          PelluxFileObject::key_exportProperties(),
          QVariantMap{{QStringLiteral("ExportWithImage"), card.value(QStringLiteral("exportWithImage")).toBool()}});
    record->setValue(PelluxFileObject::key_localDigitizedAttributes(),
                     card.value(QStringLiteral("fields")).toObject().toVariantMap());
    records.append(record);
  }
  return records;
}
