#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "records/Record.h"

// Finds a card of one copy of the card list in another copy, by who the card is: the service's
// file id where it has one (a card that exists only on the service has no image), else its image
// name. A card whose file id changed (sent to the service again) is still found by its image name.
// A card with neither is found only as an exact copy of itself, so it is never taken for another.
class CardIndex {
 public:
  // Indexes the cards (copies, which share the values); position i of the index is cards[i].
  explicit CardIndex(QList<Record> cards = {});
  // The cards of a list as they are now.
  static QList<Record> copies(const RecordList& list);

  // The position of the card that is the same card as this one, or -1.
  qsizetype find(const Record& card) const;
  const Record& at(qsizetype position) const { return cards_[position]; }
  // The same card's values, or none.
  const Record* sameCard(const Record& card) const;
  qsizetype size() const { return cards_.size(); }

 private:
  QList<Record> cards_;
  QHash<QString, qsizetype> byFileID_;
  QHash<QString, qsizetype> byImageName_;
  QList<qsizetype> withoutKey_;
};
