#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

// Finds a card of one copy of the card list in another copy, by who the card is: the service's
// file id where it has one (a card that exists only on the service has no image), else its image
// name. A card whose file id changed (sent to the service again) is still found by its image name.
// A card with neither is found only as an exact copy of itself, so it is never taken for another.
class CardIndex {
 public:
  // Indexes the cards; position i of the index is cards[i].
  explicit CardIndex(QList<QVariantMap> cards = {});

  // The position of the card that is the same card as these values, or -1.
  qsizetype find(const QVariantMap& values) const;
  const QVariantMap& at(qsizetype position) const { return cards_[position]; }
  // The values of the same card, or none.
  const QVariantMap* sameCard(const QVariantMap& values) const;
  qsizetype size() const { return cards_.size(); }

 private:
  QList<QVariantMap> cards_;
  QHash<QString, qsizetype> byFileID_;
  QHash<QString, qsizetype> byImageName_;
  QList<qsizetype> withoutKey_;
};
