#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "records/PelluxFileObject.h"
#include "records/RecordSort.h"

namespace {

using P = PelluxFileObject;

RecordRef named(const QString& name, const QString& reading) {
  QVariantMap fields{{QStringLiteral("1"), name}};
  if (!reading.isEmpty()) fields.insert(QStringLiteral("2"), reading);
  return makeRecord({{P::key_localDigitizedAttributes(), fields}});
}

QStringList namesOf(const RecordList& records) {
  QStringList names;
  for (const RecordRef& record : records)
    names << record->value(P::key_localDigitizedAttributes()).toMap().value(QStringLiteral("1")).toString();
  return names;
}

// By reading the names go in gojūon order, whatever their kanji; hiragana and katakana readings
// mix as a Japanese reader expects (in code points every hiragana comes before every katakana).
TEST(RecordSortTest, NamesByTheirReadingInJapaneseOrder) {
  const RecordList cards{named(QStringLiteral("渡辺 健"), QStringLiteral("ワタナベ ケン")),
                         named(QStringLiteral("阿部 花子"), QStringLiteral("アベ ハナコ")),
                         named(QStringLiteral("鈴木 一郎"), QStringLiteral("すずき いちろう")),
                         named(QStringLiteral("加藤 進"), QStringLiteral("カトウ ススム")),
                         named(QStringLiteral("井上 陽"), QStringLiteral("いのうえ よう")),
                         named(QStringLiteral("伊藤 誠"), QStringLiteral("イトウ マコト"))};
  EXPECT_EQ(namesOf(RecordSort::sorted(cards, RecordSort::Key::Name, true)),
            (QStringList{QStringLiteral("阿部 花子"), QStringLiteral("伊藤 誠"), QStringLiteral("井上 陽"),
                         QStringLiteral("加藤 進"), QStringLiteral("鈴木 一郎"), QStringLiteral("渡辺 健")}));
  EXPECT_EQ(namesOf(RecordSort::sorted(cards, RecordSort::Key::Name, true, true)).first(), QStringLiteral("渡辺 健"));
  // Without the reading the written names decide.
  EXPECT_NE(namesOf(RecordSort::sorted(cards, RecordSort::Key::Name, false)),
            namesOf(RecordSort::sorted(cards, RecordSort::Key::Name, true)));
  // A card without a reading sorts by its written name among the others.
  const RecordList mixed{named(QStringLiteral("かとう"), QString()),
                         named(QStringLiteral("阿部"), QStringLiteral("アベ"))};
  EXPECT_EQ(namesOf(RecordSort::sorted(mixed, RecordSort::Key::Name, true)),
            (QStringList{QStringLiteral("阿部"), QStringLiteral("かとう")}));
}

}  // namespace
