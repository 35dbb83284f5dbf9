/*
 * Puts values into a Record and expects them back as a saved and reloaded card would give them,
 * then asks the same of whole documents and of a stored file. The record tests build the same card
 * by setValue() and by the map constructor and compare through value(), values() and operator==.
 * The RecordsFile tests take the general PropertyList reader and writer as their yardstick, for
 * the cards as well as for the written bytes. The last test sends a large list through one
 * RecordStore and reads it back with a second one on the same folder.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QPoint>

#include "QtPrinters.h"
#include "RecordFixtures.h"
#include "base/PropertyList.h"
#include "records/CompactValues.h"
#include "records/RecordsFile.h"

namespace {

using P = PelluxFileObject;

// Sorts between "a" and "z", so the value under test has a neighbour on either side that a wrong
// length or offset would damage.
const QString kKey = QStringLiteral("k");

// A value as a card gives it back: integers as qlonglong (qulonglong past its range), dates in UTC,
// string lists as lists, as after a save and a load.
struct Case {
  const char* what;
  QVariant given;
  QVariant back;
};

std::vector<Case> valueCases() {
  // The 250 ms matter: QDateTime compares points in time, so a value cut to whole seconds would
  // not equal local.toUTC().
  const QDateTime local(QDate(2026, 4, 1), QTime(9, 30, 15, 250), Qt::LocalTime);
  const QVariantMap nested{{QStringLiteral("1"), QStringLiteral("山田")}, {QStringLiteral("b"), QVariantList{1, true}}};
  // The integer inside the list is expected as qlonglong too, since the conversion reaches values
  // at any depth, not just those directly under a key.
  const QVariantMap nestedBack{{QStringLiteral("1"), QStringLiteral("山田")},
                               {QStringLiteral("b"), QVariantList{qlonglong(1), true}}};
  // qulonglong(1) << 63 is 9223372036854775808, one more than qlonglong can hold, so it has to
  // stay unsigned. The byte array is given its length of 3 because it starts with a NUL, where a
  // plain C string would end. An invalid date must come back as an invalid QDateTime, not as an
  // empty variant.
  return {
      {"bool", true, true},
      {"int", -7, qlonglong(-7)},
      {"unsigned flags", quint32(0x12002500), qlonglong(0x12002500)},
      {"past the signed range", qulonglong(1) << 63, qulonglong(1) << 63},
      {"real", 0.1, 0.1},
      {"float", 0.5f, 0.5f},
      {"local date", local, local.toUTC()},
      {"invalid date", QDateTime(), QDateTime()},
      {"Latin-1 text", QStringLiteral("Grüße"), QStringLiteral("Grüße")},
      {"Japanese text", QStringLiteral("株式会社タルボ商事"), QStringLiteral("株式会社タルボ商事")},
      {"text beyond the BMP", QStringLiteral("😀 a"), QStringLiteral("😀 a")},
      {"empty text", QString(), QString()},
      {"data", QByteArray("\0\x01\xff", 3), QByteArray("\0\x01\xff", 3)},
      {"string list", QStringList{QStringLiteral("a"), QStringLiteral("b")},
       QVariantList{QStringLiteral("a"), QStringLiteral("b")}},
      {"nested map", nested, nestedBack},
      {"list of maps", QVariantList{nested, QVariantMap(), QVariantList()},
       QVariantList{nestedBack, QVariantMap(), QVariantList()}},
      {"no value", QVariant(), QVariant()},
      {"a type of its own", QPoint(3, 4), QPoint(3, 4)},
  };
}

TEST(CompactRecordTest, EveryKindOfValueComesBackAsAfterASaveAndALoad) {
  for (const Case& c : valueCases()) {
    SCOPED_TRACE(c.what);
    Record set;
    // The keys go in as z, k, a, so each later one has to be placed before those already there
    // without disturbing them.
    set.setValue(QStringLiteral("z"), QStringLiteral("after"));
    set.setValue(kKey, c.given);
    set.setValue(QStringLiteral("a"), QStringLiteral("before"));
    EXPECT_EQ(set.value(kKey), c.back);
    // QVariant's equality compares numbers across types, so int -7 equals qlonglong -7; only the
    // type check shows that the integer was really widened.
    EXPECT_EQ(set.value(kKey).metaType(), c.back.metaType());
    EXPECT_EQ(set.string(QStringLiteral("a")), QStringLiteral("before"));
    EXPECT_EQ(set.values().keys(), (QStringList{QStringLiteral("a"), kKey, QStringLiteral("z")}));

    // The same three entries, given at once and already in key order, take the constructor's way
    // instead of three insertions.
    const Record built(QVariantMap{{QStringLiteral("a"), QStringLiteral("before")},
                                   {kKey, c.given},
                                   {QStringLiteral("z"), QStringLiteral("after")}});
    EXPECT_EQ(built.value(kKey), c.back);
    EXPECT_TRUE(built == set) << "built at once or a value at a time, the same card";
  }
}

TEST(CompactRecordTest, CardsAreEqualExactlyWhenTheirValuesAre) {
  const QVariantMap fields{{QStringLiteral("1"), QStringLiteral("山田 太郎")},
                           {QStringLiteral("3"), QStringLiteral("タルボ")}};
  const Record card(QVariantMap{{QStringLiteral("fileID"), QStringLiteral("F1")},
                                {QStringLiteral("local_digitizedAttributes"), fields},
                                {QStringLiteral("local_statusFlag"), qlonglong(0x400)}});

  // Filled in another order than card, so equality may not depend on the order in which the values
  // were set.
  Record same;
  same.setStatusFlags(0x400);  // unsigned here, signed as read: the same number
  same.setValue(QStringLiteral("local_digitizedAttributes"), fields);
  same.setValue(QStringLiteral("fileID"), QStringLiteral("F1"));
  EXPECT_TRUE(same == card);

  Record changed = card;
  QVariantMap otherFields = fields;
  otherFields.insert(QStringLiteral("3"), QStringLiteral("タルボ商事"));
  changed.setValue(QStringLiteral("local_digitizedAttributes"), otherFields);
  EXPECT_FALSE(changed == card) << "a field deep inside differs";
  // Equality must follow from the present values alone; having been changed in between may leave
  // no trace that counts.
  changed.setValue(QStringLiteral("local_digitizedAttributes"), fields);
  EXPECT_TRUE(changed == card) << "set back";

  Record removed = card;
  removed.remove(QStringLiteral("fileID"));
  // Removing a key the record does not hold is allowed and needs no check beforehand.
  removed.remove(QStringLiteral("never given"));
  EXPECT_FALSE(removed.contains(QStringLiteral("fileID")));
  EXPECT_FALSE(removed == card);
  EXPECT_EQ(card.string(QStringLiteral("fileID")), QStringLiteral("F1")) << "a copy changes on its own";

  Record asideA = card, asideB = card;
  asideA.setValue(QStringLiteral("p"), QPoint(1, 2));
  asideB.setValue(QStringLiteral("p"), QPoint(1, 2));
  EXPECT_TRUE(asideA == asideB) << "values kept aside compare as variants";
  // The same two numbers swapped, so a comparison that ignored which one is x and which is y would
  // fail here.
  asideB.setValue(QStringLiteral("p"), QPoint(2, 1));
  EXPECT_FALSE(asideA == asideB);
}

TEST(CompactRecordTest, OneDictionarysEntriesAreReadWithoutItsMap) {
  const QString fieldsKey = P::key_localDigitizedAttributes();
  Record card;
  // Given as 3, 1, 9, but QVariantMap orders its keys, so the texts below are expected in the
  // order 1, 3, 9.
  card.setValue(fieldsKey, QVariantMap{{QStringLiteral("3"), QStringLiteral("タルボ")},
                                       {QStringLiteral("1"), QStringLiteral("山田")},
                                       {QStringLiteral("9"), qlonglong(34)}});
  card.setValue(QStringLiteral("text"), QStringLiteral("no dictionary"));
  EXPECT_EQ(card.valueIn(fieldsKey, QStringLiteral("3")), QVariant(QStringLiteral("タルボ")));
  EXPECT_EQ(card.valueIn(fieldsKey, QStringLiteral("9")), QVariant(qlonglong(34)));
  EXPECT_FALSE(card.valueIn(fieldsKey, QStringLiteral("2")).isValid());
  // A value that is no dictionary and a key that is absent both give an invalid variant, just as a
  // missing entry does, so callers need a single check.
  EXPECT_FALSE(card.valueIn(QStringLiteral("text"), QStringLiteral("1")).isValid());
  EXPECT_FALSE(card.valueIn(QStringLiteral("absent"), QStringLiteral("1")).isValid());
  // Appended after what the block already holds, each text's end counted from the block's start.
  QString texts = QStringLiteral("before");
  // Each entry pairs a key with the position just past its text; a text starts where the one
  // before it ended, or where the block ended before the call.
  std::vector<CompactValues::TextEnd> ends;
  card.appendTextsIn(fieldsKey, texts, ends);
  // "before" fills positions 0 to 5, so 山田 ends at 8, タルボ at 11 and 34 at 13. The integer is
  // appended as its decimal text.
  EXPECT_EQ(texts, QStringLiteral("before山田タルボ34"));
  ASSERT_EQ(ends.size(), 3u);
  const std::pair<QString, qsizetype> expected[] = {
      {QStringLiteral("1"), 8}, {QStringLiteral("3"), 11}, {QStringLiteral("9"), 13}};
  for (size_t i = 0; i < ends.size(); ++i) {
    EXPECT_EQ(CompactValues::Keys::text(ends[i].key), expected[i].first);
    EXPECT_EQ(ends[i].end, expected[i].second);
  }
  // Both calls must leave the three ends of the earlier call in place, since the function appends
  // and does not clear.
  card.appendTextsIn(QStringLiteral("text"), texts, ends);
  card.appendTextsIn(QStringLiteral("absent"), texts, ends);
  EXPECT_EQ(ends.size(), 3u) << "nothing appended for a value that is no dictionary";
}

TEST(CompactRecordTest, ThousandsOfDifferentKeysKeepTheirTexts) {
  QVariantMap many;
  // Enough distinct keys that any table of key texts has to grow many times; a text lost or mixed
  // up on the way would show in values().
  for (int i = 0; i < 5000; ++i) many.insert(QStringLiteral("key %1").arg(i), i);
  const Record card(many);
  EXPECT_EQ(card.values(), many);
  EXPECT_EQ(card.value(QStringLiteral("key 4321")), QVariant(qlonglong(4321)));
}

QByteArray recordsDocument(const QByteArray& dicts) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>" + dicts + "</array></plist>\n";
}

// Read into compact form, a document gives the cards that the general reader's maps (their text
// made holdable) give; and written again, the bytes the general writer writes for those maps.
TEST(RecordsFileTest, ReadsAndWritesWhatThePropertyListGives) {
  // Besides empty lists and records, these hold keys out of order, a key given twice, control
  // characters, CDATA and the largest unsigned 64-bit integer. The last record has U+E000 before
  // U+1F600: in UTF-8 bytes that is ascending order, but in QString's UTF-16 order the emoji's
  // surrogate 0xD83D comes first. The BOM literal is split because the B after \xBF would be read
  // as another hex digit.
  const QByteArray documents[] = {
      recordsDocument(""),
      recordsDocument("<dict/>"),
      recordsDocument("<dict><key>z</key><string>last</string><key>a</key><integer>-3</integer>"
                      "<key>m</key><string>middle</string></dict>"),
      recordsDocument("<dict><key>b</key><string>1</string><key>a</key><string>x</string>"
                      "<key>b</key><string>2</string></dict>"),
      recordsDocument("<dict><key>a&#1;</key><string>x&#2;y</string><key>t</key><string>a &amp; &lt;b&gt;&#13;"
                      "</string><key>c</key><string><![CDATA[<raw>]]></string></dict>"),
      recordsDocument("<dict><key>bom</key><string>\xEF\xBB\xBF"
                      "BOM</string><key>big</key>"
                      "<integer>18446744073709551615</integer><key>hex</key><integer>0x10</integer>"
                      "<key>r</key><real>1e3</real><key>d</key><date>2026-01-02T03:04:05.250Z</date>"
                      "<key>data</key><data>AAH/</data><key>f</key><false/><key>e</key><string/></dict>"
                      "<dict><key>\xEE\x80\x80</key><string>private use</string><key>\xF0\x9F\x98\x80</key>"
                      "<array><dict><key>k</key><array/></dict><string>Grüße</string></array></dict>"),
  };
  for (const QByteArray& document : documents) {
    SCOPED_TRACE(document.constData());
    QString problem;
    const std::optional<RecordList> records = RecordsFile::parse(document, &problem);
    ASSERT_TRUE(records) << problem.toStdString();
    int replaced = 0;
    const QVariantList general = PropertyList::withHoldableText(PropertyList::read(document).value, &replaced).toList();
    // The loop below indexes both lists by the general one's size, so a difference in length has
    // to end the test here.
    ASSERT_EQ(records->size(), general.size());
    for (qsizetype i = 0; i < general.size(); ++i) EXPECT_EQ((*records)[i]->values(), general[i].toMap());

    QBuffer written;
    written.open(QIODevice::WriteOnly);
    // write() gives the text of its problem, so an empty string means success.
    EXPECT_EQ(RecordsFile::write(*records, written), QString());
    EXPECT_EQ(written.data(), PropertyList::write(general).document);
  }
}

TEST(RecordsFileTest, AFileThatIsNoListOfRecordsSaysWhy) {
  // Elements are counted from 1, so the entry after the first dict is element 2. In the last case
  // element 1 is already no record, yet the broken tag behind it is what must be reported.
  const std::pair<QByteArray, QString> cases[] = {
      {"<plist><dict><key>a</key><string>b</string></dict></plist>",
       QStringLiteral("the file does not hold a list of records")},
      {"<plist><string>a</string></plist>", QStringLiteral("the file does not hold a list of records")},
      {recordsDocument("<dict/><string>no</string>"), QStringLiteral("element 2 is not a record")},
      {recordsDocument("<dict/><array/>"), QStringLiteral("element 2 is not a record")},
      {recordsDocument("<dict><key>a</key></dict>"), QStringLiteral("line 2: key \"a\" has no value")},
      // Malformed as well: that is said first, as of any document.
      {"<plist><dict/></plist><dict/>", QStringLiteral("line 1: content after the top-level value")},
      {recordsDocument("<string>no</string><dict><key>a</dict>"), QStringLiteral("line 2: expected </key>")},
  };
  for (const auto& [document, why] : cases) {
    QString problem;
    EXPECT_FALSE(RecordsFile::parse(document, &problem)) << document.constData();
    EXPECT_EQ(problem, why);
  }
}

// Large enough that the reading lets the mapped file's pages go several times on the way.
TEST(RecordStoreTest, ALargeListLoadsAsItWasSaved) {
  StoreFixture fixture;
  RecordList records;
  for (int i = 0; i < 4000; ++i) {
    RecordRef record = recordWithFlags(StatusFlagScanned | StatusFlagDigitized, QStringLiteral("card%1.jpeg").arg(i));
    QVariantMap fields;
    // 4000 cards with 15 fields each give 60000 long texts, mostly of characters that take three
    // bytes in UTF-8.
    for (int field = 1; field <= 15; ++field)
      fields.insert(QString::number(field),
                    QStringLiteral("東京都渋谷区渋谷二丁目 %1-%2 ").arg(i).arg(field).repeated(2));
    record->setValue(P::key_localDigitizedAttributes(), fields);
    record->setValue(P::key_localScannedTime(), QDateTime(QDate(2026, 4, 1), QTime(9, 30, i % 60), Qt::UTC));
    records.append(record);
  }
  ASSERT_TRUE(fixture.store.saveRecords(records));
  // 8 << 20 is 8388608 bytes; with a smaller file the test would pass without reaching the case it
  // is meant for.
  ASSERT_GT(QFileInfo(fixture.recordsFile()).size(), 8 << 20);
  // A store of its own, so the cards compared below come from the file and not from anything the
  // saving store remembers.
  RecordStore again(fixture.folder);
  RecordList loaded;
  again.loadRecords(loaded);
  ASSERT_EQ(loaded.size(), records.size());
  for (qsizetype i = 0; i < records.size(); ++i) ASSERT_TRUE(*loaded[i] == *records[i]) << "card " << i;
}

}  // namespace
