#include "app/CardOrder.h"

#include <future>
#include <vector>

namespace {

// The threads that make the keys of a list just read.
constexpr qsizetype kKeyThreads = 4;

// The keys kept beyond a name and a company for each card, before they are dropped.
constexpr size_t kSpareKeys = 4096;

const QCollatorSortKey& keyIn(CardOrder::Keys& keys, const QCollator& collator, const QString& text) {
  auto found = keys.find(text);
  if (found == keys.end()) found = keys.emplace(text, collator.sortKey(text)).first;
  return found->second;
}

}  // namespace

CardOrder::Keys CardOrder::keysOf(const RecordList& cards, bool byReading) {
  // Making a key is the slow part (ICU): the cards are shared out among a few threads, each with
  // its own collator.
  const qsizetype share = cards.size() / kKeyThreads + 1;
  std::vector<std::future<Keys>> parts;
  for (qsizetype from = 0; from < cards.size(); from += share)
    parts.push_back(std::async(std::launch::async, [&cards, byReading, from, share] {
      const QCollator collator = RecordSort::collator();
      Keys keys;
      for (const RecordRef& card : cards.mid(from, share))
        for (const RecordSort::Key key : {RecordSort::Key::Name, RecordSort::Key::Company})
          keyIn(keys, collator, RecordSort::sortText(*card, key, byReading));
      return keys;
    }));
  Keys keys;
  for (std::future<Keys>& part : parts) keys.merge(part.get());
  return keys;
}

void CardOrder::keep(Keys keys) {
  if (keys_.empty())
    keys_ = std::move(keys);
  else
    keys_.merge(keys);
}

void CardOrder::forgetSpareKeys(qsizetype cards) {
  if (keys_.size() > 2 * size_t(cards) + kSpareKeys) keys_.clear();
}

RecordList CardOrder::sorted(RecordList records, RecordSort::Key key, bool byReading, bool descending) {
  return RecordSort::sorted(
      std::move(records), key, byReading, descending,
      [this](const QString& text) -> const QCollatorSortKey& { return keyIn(keys_, collator_, text); });
}
