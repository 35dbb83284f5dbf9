#include "records/RecordSort.h"

#include <QCollator>
#include <QDateTime>
#include <algorithm>
#include <vector>

#include "records/FieldCatalogue.h"
#include "records/PelluxFileObject.h"

namespace RecordSort {

namespace {

// The text a card sorts by: the written field, or its reading when asked and present.
QString sortText(const Record& record, Key key, bool byReading) {
  const FieldCatalogue::Fields fields(record.textsIn(PelluxFileObject::key_localDigitizedAttributes()));
  const int written = key == Key::Name ? FieldCatalogue::Name : FieldCatalogue::CompanyName;
  const QString reading = fields.text(written + 1);
  return byReading && !reading.isEmpty() ? reading : fields.text(written);
}

}  // namespace

RecordList sorted(RecordList records, Key key, bool byReading, bool descending) {
  const auto ordered = [descending](auto less) {
    return [less, descending](const RecordRef& a, const RecordRef& b) { return descending ? less(b, a) : less(a, b); };
  };
  if (key == Key::Time) {
    const QString time = PelluxFileObject::key_localScannedTime();
    std::stable_sort(records.begin(), records.end(), ordered([&time](const RecordRef& a, const RecordRef& b) {
                       return a->value(time).toDateTime() < b->value(time).toDateTime();
                     }));
    return records;
  }
  QCollator collator{QLocale(QLocale::Japanese, QLocale::Japan)};
  collator.setNumericMode(true);
  // Each card's key is made once: comparing is the costly part of a sort.
  std::vector<std::pair<QCollatorSortKey, RecordRef>> keyed;
  keyed.reserve(size_t(records.size()));
  for (const RecordRef& record : records)
    keyed.emplace_back(collator.sortKey(sortText(*record, key, byReading)), record);
  std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
    return descending ? b.first.compare(a.first) < 0 : a.first.compare(b.first) < 0;
  });
  for (size_t at = 0; at < keyed.size(); ++at) records[qsizetype(at)] = keyed[at].second;
  return records;
}

}  // namespace RecordSort
