/*
 * Builds hash tables from file id and from image name to positions in the card list, with a
 * separate list of the cards that have neither. A lookup tries the file id, then the image name,
 * and compares whole values only for a card that lacks both. The tables hold positions, not cards,
 * so the list must keep its order once it is indexed.
 */
#include "records/CardIndex.h"

#include "records/PelluxFileObject.h"

namespace {

QString fileIDOf(const Record& card) { return card.string(PelluxFileObject::key_fileID()); }
QString imageNameOf(const Record& card) { return card.string(PelluxFileObject::key_localFilename()); }

}  // namespace

CardIndex::CardIndex(QList<Record> cards) : cards_(std::move(cards)) {
  byFileID_.reserve(cards_.size());
  byImageName_.reserve(cards_.size());
  for (qsizetype i = 0; i < cards_.size(); ++i) {
    const QString fileID = fileIDOf(cards_[i]);
    const QString imageName = imageNameOf(cards_[i]);
    // Inserting replaces an earlier entry, so of several cards with one key the last position is
    // found.
    if (!fileID.isEmpty()) byFileID_.insert(fileID, i);
    if (!imageName.isEmpty()) byImageName_.insert(imageName, i);
    if (fileID.isEmpty() && imageName.isEmpty()) withoutKey_.append(i);
  }
}

QList<Record> CardIndex::copies(const RecordList& list) {
  QList<Record> cards;
  cards.reserve(list.size());
  for (const RecordRef& record : list) cards.append(*record);
  return cards;
}

qsizetype CardIndex::find(const Record& card) const {
  const QString fileID = fileIDOf(card);
  if (!fileID.isEmpty())
    if (const auto found = byFileID_.constFind(fileID); found != byFileID_.cend()) return *found;
  const QString imageName = imageNameOf(card);
  if (!imageName.isEmpty())
    if (const auto found = byImageName_.constFind(imageName); found != byImageName_.cend()) return *found;
  if (fileID.isEmpty() && imageName.isEmpty())
    for (const qsizetype i : withoutKey_)
      if (cards_[i] == card) return i;
  return -1;
}

const Record* CardIndex::sameCard(const Record& card) const {
  const qsizetype position = find(card);
  return position < 0 ? nullptr : &cards_[position];
}
