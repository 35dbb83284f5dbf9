/*
 * Sorts card lists by name, company or scan time. For the two text keys, sortText picks the text
 * of each card, a collation key is made from it once, and the pairs of key and card are sorted
 * before the cards are written back; times are compared directly. The shorter overload supplies
 * its own collation keys, the longer one takes them from the caller.
 */
#include "records/RecordSort.h"

#include <QCollator>
#include <QDateTime>
#include <algorithm>
#include <optional>
#include <vector>

#include "records/FieldCatalogue.h"
#include "records/PelluxFileObject.h"

namespace RecordSort {

QString sortText(const Record& record, Key key, bool byReading) {
  // The two fields alone are looked up: a long list is sorted again on every search.
  const FieldCatalogue::Fields fields(record);
  const int written = key == Key::Name ? FieldCatalogue::Name : FieldCatalogue::CompanyName;
  // Relies on the catalogue numbering each reading directly after its written field.
  const QString reading = byReading ? fields.text(written + 1) : QString();
  return !reading.isEmpty() ? reading : fields.text(written);
}

QCollator collator() {
  QCollator collator{QLocale(QLocale::Japanese, QLocale::Japan)};
  // Digits compare as numbers, so "2" comes before "10".
  collator.setNumericMode(true);
  return collator;
}

RecordList sorted(RecordList records, Key key, bool byReading, bool descending) {
  // Each card's key is made once: comparing is the costly part of a sort.
  const QCollator texts = collator();
  std::optional<QCollatorSortKey> made;
  // The reference given back is valid only until the next call replaces the key; the sort copies
  // it into its pairs at once.
  return sorted(std::move(records), key, byReading, descending, [&](const QString& text) -> const QCollatorSortKey& {
    made.emplace(texts.sortKey(text));
    return *made;
  });
}

RecordList sorted(RecordList records, Key key, bool byReading, bool descending, const SortKeyOf& keyOf) {
  const auto ordered = [descending](auto less) {
    // Descending swaps the operands instead of negating the result: equal cards stay unordered to
    // the comparison, as a stable sort needs to keep their order.
    return [less, descending](const RecordRef& a, const RecordRef& b) { return descending ? less(b, a) : less(a, b); };
  };
  if (key == Key::Time) {
    const QString time = PelluxFileObject::key_localScannedTime();
    std::stable_sort(records.begin(), records.end(), ordered([&time](const RecordRef& a, const RecordRef& b) {
                       return a->value(time).toDateTime() < b->value(time).toDateTime();
                     }));
    return records;
  }
  std::vector<std::pair<QCollatorSortKey, RecordRef>> keyed;
  keyed.reserve(size_t(records.size()));
  for (const RecordRef& record : records) keyed.emplace_back(keyOf(sortText(*record, key, byReading)), record);
  std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
    return descending ? b.first.compare(a.first) < 0 : a.first.compare(b.first) < 0;
  });
  for (size_t at = 0; at < keyed.size(); ++at) records[qsizetype(at)] = keyed[at].second;
  return records;
}

}  // namespace RecordSort
