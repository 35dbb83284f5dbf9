#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "app/CardOrder.h"
#include "records/PelluxFileObject.h"

namespace {

using P = PelluxFileObject;
using Key = RecordSort::Key;

RecordRef card(const QString& name, const QString& reading, const QString& company) {
  return makeRecord(
      {{P::key_localDigitizedAttributes(),
        QVariantMap{{QStringLiteral("1"), name}, {QStringLiteral("2"), reading}, {QStringLiteral("3"), company}}}});
}

// Many cards, so that the keys are made by several threads: names and readings in no order, some
// alike, companies numbered (in numeric order 2 comes before 10).
RecordList cards() {
  const char* const people[][2] = {{"渡辺 健", "ワタナベ ケン"},     {"阿部 花子", "あべ はなこ"},
                                   {"鈴木 一郎", "スズキ イチロウ"}, {"加藤 進", "かとう すすむ"},
                                   {"伊藤 誠", "イトウ マコト"},     {"Jane Smith", ""}};
  RecordList list;
  for (int i = 0; i < 60; ++i) {
    const auto& person = people[(i * 7) % 6];
    list << card(QString::fromUtf8(person[0]), QString::fromUtf8(person[1]),
                 QStringLiteral("株式会社タルボ%1").arg((i * 37) % 61));
  }
  return list;
}

// Sorted with the kept keys, the cards come in the order RecordSort gives them, in every key and
// direction, whichever reading the keys were made for.
TEST(CardOrderTest, KeptKeysSortAsRecordSortDoes) {
  const RecordList list = cards();
  CardOrder order;
  order.keep(CardOrder::keysOf(list, true));
  for (const Key key : {Key::Name, Key::Company, Key::Time})
    for (const bool byReading : {true, false})
      for (const bool descending : {false, true})
        EXPECT_EQ(order.sorted(list, key, byReading, descending), RecordSort::sorted(list, key, byReading, descending))
            << int(key) << byReading << descending;
}

// A card whose reading changes after its key was kept moves to its new place; a new card takes its
// place too.
TEST(CardOrderTest, ChangedAndNewCardsTakeTheirPlace) {
  RecordList list{card(QStringLiteral("阿部 花子"), QStringLiteral("アベ ハナコ"), {}),
                  card(QStringLiteral("加藤 進"), QStringLiteral("カトウ ススム"), {})};
  CardOrder order;
  order.keep(CardOrder::keysOf(list, true));
  ASSERT_EQ(order.sorted(list, Key::Name, true, false), list);
  list[0]->setValue(P::key_localDigitizedAttributes(),
                    QVariantMap{{QStringLiteral("1"), QStringLiteral("渡辺 花子")},
                                {QStringLiteral("2"), QStringLiteral("ワタナベ ハナコ")}});
  EXPECT_EQ(order.sorted(list, Key::Name, true, false), (RecordList{list[1], list[0]}));
  list << card(QStringLiteral("伊藤 誠"), QStringLiteral("イトウ マコト"), {});
  EXPECT_EQ(order.sorted(list, Key::Name, true, false), (RecordList{list[2], list[1], list[0]}));
  order.forgetSpareKeys(0);  // nothing spare yet: what is kept still sorts
  EXPECT_EQ(order.sorted(list, Key::Name, true, true), (RecordList{list[0], list[1], list[2]}));
}

}  // namespace
