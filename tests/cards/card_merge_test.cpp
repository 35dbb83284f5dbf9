#include <gtest/gtest.h>

#include "cards/CardMerge.h"
#include "records/PelluxFileObject.h"
#include "records/RecordSelection.h"

namespace {

using P = PelluxFileObject;

RecordRef card(const QString& name, int year, QVariantMap fields) {
  RecordRef record = P::pelluxFileObject();
  P::setImagePath(name + QStringLiteral(".jpeg"), *record);
  record->setValue(P::key_localScannedTime(), QDateTime(QDate(year, 1, 1), QTime(9, 0), Qt::UTC));
  record->setValue(P::key_localDigitizedAttributes(), fields);
  record->setStatusFlags(StatusFlagDigitized | StatusFlagExportedToAddressBook);
  return record;
}

RecordList copies(const RecordList& records) {
  RecordList copied;
  for (const RecordRef& record : records) copied << makeRecord(record->values());
  return copied;
}

bool same(const RecordList& a, const RecordList& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a[i]->values() != b[i]->values()) return false;
  return true;
}

// Merges one after another into one card undo in the order they came, each back to what was before
// it; the history holds each merge once, not the merges before it again.
TEST(CardMergeTest, MergesIntoOneCardUndoOneAtATime) {
  const RecordList cards{card(QStringLiteral("a"), 2020, {{QStringLiteral("1"), QStringLiteral("山田 太郎")}}),
                         card(QStringLiteral("b"), 2022, {{QStringLiteral("6"), QStringLiteral("課長")}}),
                         card(QStringLiteral("c"), 2024, {{QStringLiteral("6"), QStringLiteral("部長")}})};
  const RecordList original = copies(cards);
  const QDateTime second(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);  // both merges within one second
  CardMerge::merge(CardMerge::defaultChoice({cards[1], cards[0]}), second, CardMerge::nextSequence(cards));
  const RecordList afterFirst = copies(cards);
  CardMerge::merge(CardMerge::defaultChoice({cards[2], cards[1]}), second, CardMerge::nextSequence(cards));
  EXPECT_EQ(cards[2]->value(P::key_localDigitizedAttributes()).toMap().value(QStringLiteral("15")).toString(),
            QStringLiteral("Title: 課長"));
  EXPECT_FALSE(cards[2]->statusFlags() & StatusFlagExportedToAddressBook) << "the merged card is exported again";

  ASSERT_EQ(CardMerge::latestMerge(cards), cards[2]);
  CardMerge::undoLatest(*cards[2], cards);
  EXPECT_TRUE(same(cards, afterFirst));
  ASSERT_EQ(CardMerge::latestMerge(cards), cards[1]);
  EXPECT_FALSE(cards[1]
                   ->value(P::key_localMergeHistory())
                   .toList()
                   .first()
                   .toMap()
                   .value(QStringLiteral("before"))
                   .toMap()
                   .contains(P::key_localMergeHistory()));
  CardMerge::undoLatest(*cards[1], cards);
  EXPECT_TRUE(same(cards, original));
  EXPECT_FALSE(CardMerge::latestMerge(cards));
}

// An edit after the merge is not undone with it: the undo is refused.
TEST(CardMergeTest, AChangeAfterTheMergeIsSeen) {
  const RecordList cards{card(QStringLiteral("a"), 2020, {{QStringLiteral("1"), QStringLiteral("山田 太郎")}}),
                         card(QStringLiteral("b"), 2022, {{QStringLiteral("1"), QStringLiteral("山田 太郎")}})};
  CardMerge::merge(CardMerge::defaultChoice(cards), QDateTime::currentDateTimeUtc(), 1);
  EXPECT_FALSE(CardMerge::changedSince(*cards[1]));
  QVariantMap fields = cards[1]->value(P::key_localDigitizedAttributes()).toMap();
  fields.insert(QStringLiteral("13"), QStringLiteral("taro@example.jp"));
  cards[1]->setValue(P::key_localDigitizedAttributes(), fields);
  EXPECT_TRUE(CardMerge::changedSince(*cards[1]));

  // The merged card is left out of the list while the card it went into is there, and is a card of
  // its own again once that card is gone (deleted).
  EXPECT_EQ(RecordSelection::withoutMergedAway(cards), RecordList{cards[1]});
  EXPECT_EQ(RecordSelection::withoutMergedAway({cards[0]}), RecordList{cards[0]});
}

}  // namespace
