/*
 * Checks the property list reader and writer by round trip, by hand-written documents in shapes
 * the writer need not produce, and by input that must be refused. Both directions return a result
 * with `ok()`, an error text and the value or document, and a refusal must leave that value or
 * document empty. The tests hold the reader to strict limits: no guessing at malformed input, no
 * reading past the buffer and no contents of external files.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QSize>
#include <QTimeZone>
#include <cstring>
#include <memory>

#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "base/PropertyList.h"

namespace {

// Holds one value for each kind the format can store, picked to come back equal. The date has no
// milliseconds, since the writer drops them, and the big integer is the largest unsigned 64-bit
// value, which a signed one cannot hold. The byte array needs its explicit length of 10 because
// its first byte is zero.
QVariantMap everyType() {
  return {
      {QStringLiteral("string"), QStringLiteral("山田 太郎 & <Co> \"quoted\"\r\nline\ttab 🎴")},
      {QStringLiteral("empty"), QString()},
      {QStringLiteral("integer"), qlonglong(-42)},
      {QStringLiteral("big"), qulonglong(18446744073709551615ULL)},
      {QStringLiteral("real"), 2.17},
      {QStringLiteral("true"), true},
      {QStringLiteral("false"), false},
      {QStringLiteral("date"), QDateTime(QDate(2026, 12, 11), QTime(10, 22, 16), Qt::UTC)},
      {QStringLiteral("data"), QByteArray("\x00\x01\xff binary", 10)},
      {QStringLiteral("array"), QVariantList{qlonglong(1), QStringLiteral("two"), QVariantList{}, QVariantMap{}}},
      {QStringLiteral("dict"), QVariantMap{{QStringLiteral("nested"), QVariantMap{{QStringLiteral("k"), 0.5}}}}},
      {QStringLiteral("キー"), QStringLiteral("value")},
  };
}

TEST(PropertyListTest, EveryTypeSurvivesARoundTrip) {
  const PropertyList::WriteResult written = PropertyList::write(everyType());
  ASSERT_TRUE(written.ok()) << written.error.toStdString();
  const PropertyList::ReadResult read = PropertyList::read(written.document);
  ASSERT_TRUE(read.ok()) << read.error.toStdString();
  // The string contains "\r\n", which XML readers turn into "\n" when it stands there literally,
  // so equality also shows that the writer protects the carriage return.
  EXPECT_EQ(read.value.toMap(), everyType());
}

TEST(PropertyListTest, ReadsWhatOtherWritersProduce) {
  // The shapes other writers use: entities, character references, CDATA, comments, empty forms,
  // wrapped Base64, hexadecimal integers, fractional seconds and special reals.
  const QByteArray document = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<!-- a comment -->
<dict>
  <key>a&amp;b</key><string>x &lt; y &#x5C71;&#13;</string>
  <key>cdata</key><string><![CDATA[<not markup>]]></string>
  <key>empty</key><string/>
  <key>data</key><data>
    AAEC
    AwQ=
  </data>
  <key>hex</key><integer> 0x1F </integer>
  <key>date</key><date>2026-01-02T03:04:05.250Z</date>
  <key>inf</key><real>-infinity</real>
  <key>list</key><array/>
  <key>crlf</key><string>a
b
c</string>
</dict>
</plist>)";
  const PropertyList::ReadResult read = PropertyList::read(document);
  ASSERT_TRUE(read.ok()) << read.error.toStdString();
  const QVariantMap map = read.value.toMap();
  // Written as a character reference, the carriage return escapes line-end normalisation and has
  // to survive as "\r".
  EXPECT_EQ(map.value(QStringLiteral("a&b")).toString(), QStringLiteral("x < y 山\r"));
  EXPECT_EQ(map.value(QStringLiteral("cdata")).toString(), QStringLiteral("<not markup>"));
  EXPECT_EQ(map.value(QStringLiteral("empty")).toString(), QString());
  // Line breaks and indentation inside the Base64 text are skipped: AAEC gives the bytes 0, 1, 2
  // and AwQ= gives 3, 4.
  EXPECT_EQ(map.value(QStringLiteral("data")).toByteArray(), QByteArray("\x00\x01\x02\x03\x04", 5));
  // The spaces around the number are ignored and the 0x prefix selects base 16: 1 * 16 + 15 = 31.
  EXPECT_EQ(map.value(QStringLiteral("hex")).toLongLong(), 31);
  EXPECT_EQ(map.value(QStringLiteral("date")).toDateTime(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 250), Qt::UTC));
  EXPECT_EQ(map.value(QStringLiteral("inf")).toDouble(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(map.value(QStringLiteral("list")).toList(), QVariantList());
  EXPECT_EQ(map.value(QStringLiteral("crlf")).toString(), QStringLiteral("a\nb\nc"));
}

TEST(PropertyListTest, DatesAreStoredToTheSecondInUtc) {
  // The zone is nine hours ahead of UTC, so 09:00:00.999 becomes 00:00:00Z. The 999 milliseconds
  // are cut off, not rounded up to the next second.
  const QDateTime local(QDate(2026, 6, 1), QTime(9, 0, 0, 999), QTimeZone(9 * 3600));
  const PropertyList::WriteResult written = PropertyList::write(QVariantList{local});
  EXPECT_TRUE(written.document.contains("<date>2026-06-01T00:00:00Z</date>")) << written.document.toStdString();
}

TEST(PropertyListTest, RejectsMalformedDocumentsWithAReason) {
  // Each entry breaks one rule, such as a key without a value, a wrong closing tag, an unknown
  // element or text after the end. The long integer, twenty nines, is above the unsigned 64-bit
  // limit of 18446744073709551615 and must be refused, not wrapped.
  const char* documents[] = {
      "",
      "<plist><dict><key>a</key></dict></plist>",
      "<plist><dict><string>no key</string></dict></plist>",
      "<plist><dict><key>a</key><integer>12x</integer></dict></plist>",
      "<plist><dict><key>a</key><integer>99999999999999999999</integer></dict></plist>",
      "<plist><dict><key>a</key><date>yesterday</date></dict></plist>",
      "<plist><dict><key>a</key><data>!!!</data></dict></plist>",
      "<plist><dict><key>a</key><widget/></dict></plist>",
      "<plist><array><string>a<b/></string></array></plist>",
      "<plist><string>a</string><string>b</string></plist>",
      "<plist><dict><key>a</key><string>unclosed</dict></plist>",
      "<plist version=\"1.0\">",
      "<plist><array></dict></plist>",
      "<plist><string>&bogus;</string></plist>",
      "<plist><string>&#0;</string></plist>",
      "<plist><string>a</string></plist>trailing",
      "<plist><string>\xff\xfe</string></plist>",
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><plist><string>a</string></plist>",
      "<plist><string><![CDATA[unterminated</string></plist>",
  };
  QByteArray deep;
  // Two thousand open arrays must end in an ordinary error; a reader that recurses without a limit
  // could run out of stack on such input.
  for (int i = 0; i < 2000; ++i) deep += "<array>";
  for (const QByteArray& document :
       QList<QByteArray>{deep} + QList<QByteArray>(std::begin(documents), std::end(documents))) {
    const PropertyList::ReadResult read = PropertyList::read(document);
    // Only the first 80 bytes go into the message, as the nested document is 14000 bytes long.
    EXPECT_FALSE(read.ok()) << document.left(80).toStdString();
    // What was read before the error must not be handed out as a partial result.
    EXPECT_FALSE(read.value.isValid()) << document.left(80).toStdString();
  }
}

// Found by fuzzing: an encoding declaration that ends at "encoding=" made a length wrap around and
// the reader run past the end of a document that has no terminating NUL (a memory-mapped file).
TEST(PropertyListTest, ADeclarationCutAfterEncodingIsRejectedInBounds) {
  for (const QByteArray& input : {QByteArray("<?xml<?\"?1w@aencoding="), QByteArray("<?xml encoding=?>")}) {
    SCOPED_TRACE(input.toStdString());
    // A QByteArray keeps a NUL after its data, which would hide an overrun. The copy in an array
    // of the exact size has none, so a memory checker can report a read beyond the last byte.
    const std::unique_ptr<char[]> exact(new char[size_t(input.size())]);
    std::memcpy(exact.get(), input.constData(), size_t(input.size()));
    // `fromRawData` does not copy, so the array has to outlive the call to `read`.
    EXPECT_FALSE(PropertyList::read(QByteArray::fromRawData(exact.get(), input.size())).ok());
  }
}

TEST(PropertyListTest, NeverExpandsExternalEntities) {
  const QString secret = TestEnvironment::freshFolder() + QStringLiteral("/secret.txt");
  QFile file(secret);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("TOP SECRET");
  // Closing flushes the text to disk; otherwise the entity could point to an empty file and the
  // test would prove nothing.
  file.close();
  const QByteArray document = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY x SYSTEM \"file://" +
                              secret.toUtf8() + "\">]>\n<plist><string>&x;</string></plist>";
  const PropertyList::ReadResult read = PropertyList::read(document);
  // Leaves open whether the reader refuses the document or drops the entity; what counts is that
  // the file's text never shows up in the value.
  EXPECT_FALSE(read.value.toString().contains(QStringLiteral("SECRET")));
}

TEST(PropertyListTest, RefusesValuesTheFormatCannotHold) {
  struct Case {
    QVariant value;
    // The error must name the path to the offending value, with an index for list elements:
    // "outer[0]" is the first element of the list under "outer".
    const char* place;
  } cases[] = {
      {QVariantMap{{QStringLiteral("name"), QStringLiteral("bell\x07")}}, "name"},
      {QVariantMap{{QStringLiteral("outer"), QVariantList{QVariant()}}}, "outer[0]"},
      {QVariantMap{{QStringLiteral("size"), QSize(1, 2)}}, "size"},
  };
  for (const Case& c : cases) {
    const PropertyList::WriteResult written = PropertyList::write(c.value);
    EXPECT_FALSE(written.ok());
    // The three values fail for different reasons: XML 1.0 does not allow the control character 7,
    // an invalid variant has no value to store, and the format has no element for a QSize. In each
    // case no half-written document may come back that a caller could save.
    EXPECT_TRUE(written.document.isEmpty());
    EXPECT_TRUE(written.error.contains(QLatin1String(c.place))) << written.error.toStdString();
  }
}

}  // namespace
