/*
 * Builds two hash tables and a list of leftovers over its own copy of the cards once, in the
 * constructor, and answers lookups from them by position. The cards never change after that, so
 * the positions stay right for the life of the index.
 */
#include "records/CardIndex.h"

#include "records/PelluxFileObject.h"

namespace {

QString fileIDOf(const QVariantMap& values) { return values.value(PelluxFileObject::key_fileID()).toString(); }
QString imageNameOf(const QVariantMap& values) {
  return values.value(PelluxFileObject::key_localFilename()).toString();
}

}  // namespace

// Reads cards_ and not the parameter, which has been moved from. Where two cards share a file id
// or an image name, the later position replaces the earlier one.
CardIndex::CardIndex(QList<QVariantMap> cards) : cards_(std::move(cards)) {
  byFileID_.reserve(cards_.size());
  byImageName_.reserve(cards_.size());
  for (qsizetype i = 0; i < cards_.size(); ++i) {
    const QString fileID = fileIDOf(cards_[i]);
    const QString imageName = imageNameOf(cards_[i]);
    if (!fileID.isEmpty()) byFileID_.insert(fileID, i);
    if (!imageName.isEmpty()) byImageName_.insert(imageName, i);
    if (fileID.isEmpty() && imageName.isEmpty()) withoutKey_.append(i);
  }
}

// An unknown file id falls through to the image name, but not to the comparison of whole cards,
// which is kept for values with neither key.
qsizetype CardIndex::find(const QVariantMap& values) const {
  const QString fileID = fileIDOf(values);
  if (!fileID.isEmpty())
    if (const auto found = byFileID_.constFind(fileID); found != byFileID_.cend()) return *found;
  const QString imageName = imageNameOf(values);
  if (!imageName.isEmpty())
    if (const auto found = byImageName_.constFind(imageName); found != byImageName_.cend()) return *found;
  if (fileID.isEmpty() && imageName.isEmpty())
    for (const qsizetype i : withoutKey_)
      if (cards_[i] == values) return i;
  return -1;
}

// The pointer leads into the index's own list, so it must not outlive the index.
const QVariantMap* CardIndex::sameCard(const QVariantMap& values) const {
  const qsizetype position = find(values);
  return position < 0 ? nullptr : &cards_[position];
}
