#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "base/AtomicFile.h"
#include "base/Localization.h"
#include "export/ContactXmlExporter.h"
#include "export/CsvExporter.h"
#include "export/VCardExporter.h"
#include "prefs/PreferenceStore.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"

namespace {

using Exporter = QVariantMap (*)(const RecordList&, const QString&, const ExportFrame::Sources&);

class ExportRulesTest : public testing::Test {
 protected:
  ExportRulesTest() { Localization::useLanguages({QStringLiteral("en")}); }
  // The setting is static and outlives the fixture. Without the reset, a test that turns it on
  // would change the vCards of the tests that run after it in the same process.
  ~ExportRulesTest() override { VCardExporter::useQuotedPrintableSet(false); }

  // The file an exporter writes for records of these fields, in the encoding.
  QByteArray exported(Exporter exporter, const QList<QVariantMap>& cards, const char* encoding = "UTF-8") {
    RecordList records;
    for (const QVariantMap& fields : cards)
      records.append(makeRecord({{PelluxFileObject::key_localDigitizedAttributes(), fields}}));
    return exportedRecords(exporter, records, encoding);
  }
  QByteArray exportedRecords(Exporter exporter, const RecordList& records, const char* encoding = "UTF-8") {
    const QString path = folder + QStringLiteral("/out");
    // All runs of a test write to the same path. Without the removal, a run that writes nothing
    // would return the bytes of the run before.
    QFile::remove(path);
    lastResult = exporter(records, path, {preferences, store, TextEncoding::named(QLatin1String(encoding))});
    QFile file(path);
    // Not checked on purpose of the callers: a file that was not written reads as empty, which
    // several tests expect.
    file.open(QIODevice::ReadOnly);
    return file.readAll();
  }

  QString folder = TestEnvironment::freshFolder();
  PreferenceStore preferences{folder + QStringLiteral("/Quillory.plist")};
  RecordStore store{folder + QStringLiteral("/data")};
  QVariantMap lastResult;
};

QVariantMap fields(std::initializer_list<std::pair<int, QString>> values) {
  QVariantMap map;
  for (const auto& [type, text] : values) map.insert(QString::number(type), text);
  return map;
}

// The value starts on a line of its own after a soft break. There 50 letters, 6 characters for the
// two encoded bytes and 20 more letters make 76, not counting the = that ends the line; the other
// 29 letters follow. Blanks are encoded at the end of the value but not inside it, and = and line
// ends are encoded as bytes.
TEST_F(ExportRulesTest, QuotedPrintableBreaksLinesAtSeventySixCharacters) {
  const QByteArray value = QByteArray(50, 'a') + "\xC3\x97" + QByteArray(49, 'b');
  EXPECT_EQ(VCardExporter::quotedPrintable(value), QStringLiteral("=\r\n") + QString(50, u'a') +
                                                       QStringLiteral("=C3=97") + QString(20, u'b') +
                                                       QStringLiteral("=\r\n") + QString(29, u'b'));
  EXPECT_EQ(VCardExporter::quotedPrintable("a b  "), QStringLiteral("=\r\na b=20=20"));
  EXPECT_EQ(VCardExporter::quotedPrintable("x=\r\n"), QStringLiteral("=\r\nx=3D=0D=0A"));
}

TEST_F(ExportRulesTest, VCardNamesAndTheQuotedPrintableChoice) {
  // The example: Shift_JIS trail bytes in the printable range show as letters, the ; stays.
  EXPECT_TRUE(
      exported(&VCardExporter::exportFilesToVCard, {fields({{1, QStringLiteral("山田\u3000太郎")}})}, "Shift_JIS")
          .contains("N;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE:=\r\n=8ER=93c;=91=BE=98Y\r\n"));
  // A Latin name is taken as written given name first.
  const QByteArray readingOnly =
      exported(&VCardExporter::exportFilesToVCard, {fields({{2, QStringLiteral("Yamada Taro")}})});
  EXPECT_TRUE(
      readingOnly.contains("\r\nN:Taro;Yamada\r\nSOUND;X-IRMC-N:Yamada Taro\r\n"
                           "X-PHONETIC-LAST-NAME:Yamada Taro\r\n"));
  VCardExporter::useQuotedPrintableSet(true);
  EXPECT_TRUE(exported(&VCardExporter::exportFilesToVCard, {fields({{1, QStringLiteral("山田\u3000太郎")}})})
                  .contains("\r\nN;CHARSET=UTF-8:" + QStringLiteral("山田;太郎").toUtf8() + "\r\n"));
}

// N is family;given: a Latin name's last word is the family name, its first the given name, the
// words between additional names; a Japanese name is written family name first and cut at each
// white-space character.
TEST_F(ExportRulesTest, VCardNameOrderFollowsTheScript) {
  VCardExporter::useQuotedPrintableSet(true);  // the names readable in the file
  const struct {
    int field;
    const char* name;
    const char* line;
  } cases[] = {
      {1, "Kazuya Kimura", "N:Kimura;Kazuya"},
      {1, "木村 和也", "N;CHARSET=UTF-8:木村;和也"},
      {1, "木村\u3000和也", "N;CHARSET=UTF-8:木村;和也"},
      {1, "山田  太郎", "N;CHARSET=UTF-8:山田;;太郎"},
      {2, "キムラ カズヤ", "N;CHARSET=UTF-8:キムラ;カズヤ"},
      {1, "Kimura", "N:Kimura"},
      {1, "木村", "N;CHARSET=UTF-8:木村"},
      {1, "John Ronald Tolkien", "N:Tolkien;John;Ronald"},
      {1, "John Ronald Reuel Tolkien", "N:Tolkien;John;Ronald Reuel"},
      {1, " Zoë  Müller\t", "N;CHARSET=UTF-8:Müller;Zoë"},
      {1, "Ｋａｚｕｙａ Ｋｉｍｕｒａ", "N;CHARSET=UTF-8:Ｋｉｍｕｒａ;Ｋａｚｕｙａ"},
      {1, "Pat O;Brien", "N:O\\;Brien;Pat"},
      {1, "Kimura 和也", "N;CHARSET=UTF-8:Kimura;和也"},
      {1, "\U00020BB7田 太郎", "N;CHARSET=UTF-8:\U00020BB7田;太郎"},
  };
  for (const auto& [field, name, line] : cases) {
    const QByteArray expected = "\r\n" + QByteArray(line) + "\r\n";
    EXPECT_TRUE(
        exported(&VCardExporter::exportFilesToVCard, {fields({{field, QString::fromUtf8(name)}})}).contains(expected))
        << name;
  }
}

TEST_F(ExportRulesTest, VCardCompanyAndAddress) {
  // ORG has two parts, and its semicolon is written even when one part is empty, while a semicolon
  // inside a name is escaped. An empty company gives way to its reading. The last row has a type
  // the format has no line for: the card is still written, as an empty frame, and counts as
  // exported.
  const struct {
    QVariantMap card;
    QByteArray line;
  } cases[] = {
      {fields({{3, "A;B"}, {5, "Sales"}}), "\r\nORG:A\\;B;Sales\r\n"},
      {fields({{5, "Sales"}}), "\r\nORG:;Sales\r\n"},
      {fields({{3, "ACME"}}), "\r\nORG:ACME;\r\n"},
      {fields({{3, ""}, {4, "Gamma"}}), "\r\nORG:Gamma;\r\nEND:VCARD"},
      {fields({{7, "100-0001"}}), "\r\nADR;WORK:;;;;;100-0001;\r\n"},
      {fields({{99, "x"}}), "BEGIN:VCARD\r\nVERSION:2.1\r\nEND:VCARD\r\n"},
  };
  for (const auto& [card, line] : cases) {
    EXPECT_TRUE(exported(&VCardExporter::exportFilesToVCard, {card}).contains(line)) << line.toStdString();
    EXPECT_TRUE(
        lastResult.value(QStringLiteral("updatedRecords")).toList()[0].toMap().contains(QStringLiteral("updated")))
        << line.toStdString() << ": marked exported";
  }
}

TEST_F(ExportRulesTest, VCardPhotoLinesAndTurnedImages) {
  // Wider than high and with one coloured corner, so that a wrong direction shows in the corner
  // and a missing turn in the size.
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) image.setPixel(x, y, qRgb(255, 0, 0));  // the top left corner is red
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 95);
  RecordRef record = store.recordWithImageData(jpeg, preferences);
  // Marks the card for export with its image, which the PHOTO line at the end of this test needs.
  record->setValue(PelluxFileObject::key_exportProperties(), QVariantMap{{QStringLiteral("ExportWithImage"), 1}});
  const ExportFrame::Sources sources{preferences, store};
  // A clockwise quarter turn takes the red corner to the top right; -90 and 270 are the same turn.
  const struct {
    qint64 rotation;
    QSize size;
    // A point in the middle of the red patch after the turn, away from its edges, where JPEG blurs
    // the colours.
    QPoint red;
  } turns[] = {{90, {20, 40}, {15, 5}}, {-90, {20, 40}, {5, 35}}, {270, {20, 40}, {5, 35}}, {180, {40, 20}, {35, 15}}};
  // Red fills x 0-9 and y 0-9 of the 40x20 image. Turned by 90 it fills x 10-19, y 0-9 of a 20x40
  // image, around (15,5); by -90 x 0-9, y 30-39, around (5,35); by 180 x 30-39, y 10-19, around
  // (35,15).
  for (const auto& [rotation, size, red] : turns) {
    record->setValue(PelluxFileObject::key_localImageRotation(), rotation);
    const QImage turned = QImage::fromData(*ExportFrame::imageDataForExport(*record, sources), "JPEG");
    EXPECT_EQ(turned.size(), size) << rotation;
    // Limits instead of exact colours, since JPEG does not keep pixel values.
    EXPECT_GT(qRed(turned.pixel(red)), 200) << rotation;
    EXPECT_LT(qGreen(turned.pixel(red)), 60) << rotation;
  }
  // No turn, a full turn and an angle that is no quarter turn must give back the stored bytes
  // themselves; encoding the image again would change them.
  for (qint64 unturned : {0, 45, 360}) {
    record->setValue(PelluxFileObject::key_localImageRotation(), unturned);
    EXPECT_EQ(ExportFrame::imageDataForExport(*record, sources), jpeg) << unturned;
  }

  // 100 bytes of image give 136 characters of Base64: lines of 64, 64 and 8, then an empty line.
  QFile stored(*store.imagePathWithRecord(*record));
  // Replaces the stored image with bytes that are no JPEG at all. That works because an unturned
  // image is exported as it is stored, so the length of the Base64 text can be chosen freely.
  stored.open(QIODevice::WriteOnly);
  stored.write(QByteArray(100, 'x'));
  stored.close();
  // A card without fields would be left out of the file, image or not.
  record->setValue(PelluxFileObject::key_localDigitizedAttributes(), fields({{1, QStringLiteral("P")}}));
  record->setValue(PelluxFileObject::key_localImageRotation(), 0);
  const QByteArray base64 = QByteArray(100, 'x').toBase64();
  EXPECT_TRUE(exportedRecords(&VCardExporter::exportFilesToVCard, {record})
                  .endsWith("PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n " + base64.left(64) + "\r\n " + base64.mid(64, 64) +
                            "\r\n " + base64.mid(128) + "\r\n\r\nEND:VCARD\r\n"));
}

TEST_F(ExportRulesTest, CsvCells) {
  // A row has 20 cells, so 19 commas. A reading fills cells 2 to 4: as it is, in hiragana and in
  // half-width katakana, though one given in hiragana stays so in the last. A field that is absent
  // leaves a bare cell, an empty one a pair of quotes. Type 9 fills cells 17 and 18, so 16 commas
  // come before it and two after. Commas and line breaks within a text stay as they are between
  // the quotes.
  const struct {
    QVariantMap card;
    QByteArray row;
  } cases[] = {
      {fields({{1, "Taro"}}), "\"Taro\"" + QByteArray(19, ',') + "\r\n"},
      {fields({{2, ""}}), ",\"\",\"\",\"\"" + QByteArray(16, ',') + "\r\n"},
      {fields({{2, "ガッコウ"}}), ",\"ガッコウ\",\"がっこう\",\"ｶﾞｯｺｳ\"" + QByteArray(16, ',') + "\r\n"},
      {fields({{2, "がっこう"}}), ",\"がっこう\",\"がっこう\",\"がっこう\"" + QByteArray(16, ',') + "\r\n"},
      {fields({{9, "Bldg"}}), QByteArray(16, ',') + "\"Bldg\",\"Bldg\",,\r\n"},
      {fields({{1, "a,b\nc"}}), "\"a,b\nc\"" + QByteArray(19, ',') + "\r\n"},
  };
  for (const auto& [card, row] : cases) EXPECT_EQ(exported(&CsvExporter::exportFilesToCsv, {card}), row);
}

TEST_F(ExportRulesTest, CardsWithoutFieldsAreReportedAndLeftOut) {
  // The second card has no fields: it gets an entry with an error, while the first is written and
  // marked as if it were alone.
  const QByteArray row = exported(&CsvExporter::exportFilesToCsv, {fields({{1, "Taro"}}), {}});
  EXPECT_EQ(row, "\"Taro\"" + QByteArray(19, ',') + "\r\n");
  const QVariantList entries = lastResult.value(QStringLiteral("updatedRecords")).toList();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_TRUE(entries[0].toMap().contains(QStringLiteral("updated")));
  EXPECT_EQ(entries[1].toMap().value(QStringLiteral("error")).value<PelluxError>().message(),
            QStringLiteral("Not digitized."));
  // No exportable card: no file, every card reported.
  for (Exporter exporter : {&CsvExporter::exportFilesToCsv, &VCardExporter::exportFilesToVCard,
                            &ContactXmlExporter::exportFilesToContactXML}) {
    EXPECT_TRUE(exported(exporter, {{}}).isEmpty());
    // The helper removed the file before the run, so one found here would come from this export.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/out")));
  }
  // Unlike vCard, which writes an empty frame for a card with only an unknown type, ContactXML
  // writes nothing for it.
  EXPECT_TRUE(exported(&ContactXmlExporter::exportFilesToContactXML, {fields({{99, "x"}})}).isEmpty());
}

TEST_F(ExportRulesTest, AFileThatCannotBeWrittenMarksNothing) {
  const RecordList records{makeRecord({{PelluxFileObject::key_localDigitizedAttributes(), fields({{1, "Taro"}})}})};
  for (Exporter exporter : {&CsvExporter::exportFilesToCsv, &VCardExporter::exportFilesToVCard,
                            &ContactXmlExporter::exportFilesToContactXML}) {
    // Calls the exporter directly because exported() picks a path that can be written. No file can
    // be created under /proc, whatever rights the tests run with.
    const QVariantMap result =
        exporter(records, QStringLiteral("/proc/no-such-folder/out"), ExportFrame::Sources{preferences, store});
    EXPECT_EQ(result.value(QStringLiteral("error")).value<PelluxError>().code(), kPelluxError_Code_FileAccess);
    EXPECT_TRUE(result.contains(QStringLiteral("originalRecords")));
    // Cards are marked from this list, so its absence is what keeps them unmarked after a failure.
    EXPECT_FALSE(result.contains(QStringLiteral("updatedRecords")));
  }
}

// A card of some tens of kilobytes in every format, with characters Shift_JIS and ISO-2022-JP
// write as near ones (鷗), and markup characters the formats escape: a few hundred fill several of
// the blocks an export file is written in.
QVariantMap largeCard() {
  QString note;
  for (int line = 0; line < 400; ++line)
    note += QStringLiteral("展示会で名刺交換 meeting #%1; 森鷗外 \"quoted\" & <tag>\n").arg(line);
  return fields({{1, QStringLiteral("山田 太郎")}, {2, QStringLiteral("ヤマダ タロウ")}, {15, note}});
}
constexpr int kLargeCopies = 200;

// A file of many cards, written and converted piece by piece, is the file of one card with the
// card's part repeated: no piece's end shows, in the stateful ISO-2022-JP and in UTF-16 too, and
// the characters written as near ones are counted in every piece.
TEST_F(ExportRulesTest, AFileWrittenInPiecesIsTheWholeFile) {
  const QVariantMap card = largeCard();
  const struct {
    Exporter exporter;
    QString itemStart, itemsEnd;  // the part repeated for each card; the whole file when empty
  } formats[] = {{&VCardExporter::exportFilesToVCard, {}, {}},
                 {&CsvExporter::exportFilesToCsv, {}, {}},
                 {&ContactXmlExporter::exportFilesToContactXML, QStringLiteral("\n <ContactXMLItem>"),
                  QStringLiteral("\n</ContactXML>")}};
  for (const char* name : {"Shift_JIS", "ISO-2022-JP", "UTF-8", "UTF-16"}) {
    const TextEncoding encoding = *TextEncoding::named(QLatin1String(name));
    for (const auto& [exporter, itemStart, itemsEnd] : formats) {
      SCOPED_TRACE(std::string(name) + " " + itemStart.toStdString());
      const QByteArray one = exported(exporter, {card}, name);
      const int replacedInOne = lastResult.value(QStringLiteral("replacedCharacters")).toInt();
      const qsizetype start = itemStart.isEmpty() ? 0 : one.indexOf(encoding.encode(itemStart)->bytes);
      const qsizetype end = itemsEnd.isEmpty() ? one.size() : one.lastIndexOf(encoding.encode(itemsEnd)->bytes);
      ASSERT_TRUE(start >= 0 && end > start);
      const QByteArray expected = one.left(start) + one.mid(start, end - start).repeated(kLargeCopies) + one.mid(end);
      const QByteArray many = exported(exporter, QList<QVariantMap>(kLargeCopies, card), name);
      EXPECT_GT(many.size(), 4 << 20);  // two blocks at least
      EXPECT_TRUE(many == expected) << "sizes " << many.size() << " and " << expected.size();
      EXPECT_EQ(lastResult.value(QStringLiteral("replacedCharacters")).toInt(), replacedInOne * kLargeCopies);
    }
  }
}

// An item is what its card gives on its own, whatever card came before: here cards that differ
// only in what they hold (another phone number, a name without a space, an empty or no reading, an
// empty name) follow each other.
TEST_F(ExportRulesTest, ContactXmlItemsDoNotDependOnTheCardBefore) {
  const QList<QVariantMap> cards = {
      fields({{1, "山田 太郎"}, {2, "ヤマダ タロウ"}, {10, "03"}}),
      fields({{1, "山田 太郎"}, {2, "ヤマダ"}, {10, "04"}}),
      fields({{1, "山田太郎"}, {2, "ヤマダ"}, {10, "03"}}),
      fields({{1, "山田 太郎"}, {2, ""}, {10, "03"}}),
      fields({{1, "山田 太郎"}, {10, "03"}}),
      fields({{1, ""}, {2, "ヤマダ"}, {10, "03"}}),
      fields({{2, "ヤマダ"}, {10, "03"}}),
      fields({{1, "山田 太郎"}, {2, "ヤマダ"}, {11, "03"}}),
      fields({{1, "山田 太郎"}, {2, "ヤマダ タロウ"}, {10, "<&>"}}),
  };
  for (const char* name : {"UTF-8", "Shift_JIS", "UTF-16"}) {
    SCOPED_TRACE(name);
    const TextEncoding encoding = *TextEncoding::named(QLatin1String(name));
    const QByteArray itemStart = encoding.encode(QStringLiteral("\n <ContactXMLItem>"))->bytes;
    const QByteArray itemsEnd = encoding.encode(QStringLiteral("\n</ContactXML>"))->bytes;
    QByteArray expected;
    for (const QVariantMap& card : cards) {
      const QByteArray one = exported(&ContactXmlExporter::exportFilesToContactXML, {card}, name);
      const qsizetype start = one.indexOf(itemStart), end = one.lastIndexOf(itemsEnd);
      ASSERT_TRUE(start >= 0 && end > start);
      if (expected.isEmpty()) expected = one.left(start);
      expected += one.mid(start, end - start);
      if (&card == &cards.back()) expected += one.mid(end);
    }
    EXPECT_TRUE(exported(&ContactXmlExporter::exportFilesToContactXML, cards, name) == expected);
  }
}

// A disk that fills up while the file is written (here: a limit on the size of the files the
// process may write) fails the export with a file error and leaves the file that was there as it
// was, with nothing else beside it.
TEST_F(ExportRulesTest, AFullDiskLeavesTheOldFile) {
  const QString exports = folder + QStringLiteral("/exports");
  ASSERT_TRUE(QDir().mkpath(exports));
  const QString path = exports + QStringLiteral("/cards.out");
  const RecordList records(kLargeCopies, makeRecord({{PelluxFileObject::key_localDigitizedAttributes(), largeCard()}}));
  for (Exporter exporter : {&CsvExporter::exportFilesToCsv, &VCardExporter::exportFilesToVCard,
                            &ContactXmlExporter::exportFilesToContactXML}) {
    ASSERT_FALSE(writeFileAtomically(path, "the old file"));
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit full{rlim_t(3) << 20, limit.rlim_max};
    const auto signalBefore = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    const QVariantMap result = exporter(records, path, ExportFrame::Sources{preferences, store});
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, signalBefore);
    const PelluxError error = result.value(QStringLiteral("error")).value<PelluxError>();
    EXPECT_EQ(error.code(), kPelluxError_Code_FileAccess);
    // The cause is the system's: the file's path and "File too large" (on a full disk "No space left").
    const QString cause = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EFBIG));
    EXPECT_TRUE(error.description().contains(cause)) << error.description().toStdString();
    EXPECT_FALSE(result.contains(QStringLiteral("updatedRecords")));
    EXPECT_EQ(readWholeFile(path, nullptr), QByteArray("the old file"));
    EXPECT_EQ(QDir(exports).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("cards.out")});
  }
}

// Every character written as something else counts, a near one (鷗 as 鴎) as much as a "?"; in
// ContactXML a reference loses nothing and is not counted. A UTF-16 document starts with its
// byte-order mark.
TEST_F(ExportRulesTest, EveryCharacterWrittenDifferentlyIsCountedInEveryFormat) {
  // Shift_JIS has 髙 as used here, has no 𠮷, and writes 鷗 as its near form.
  const QVariantMap card = fields({{1, "森鷗外 \U00020BB7"}, {3, "髙島屋"}});
  const struct {
    Exporter exporter;
    QByteArray name;  // 森鴎外, as the format writes it
    int written;      // 鷗 as 鴎 and 𠮷 as "?" each time the name is written; 髙 is in the table
  } cases[] = {{&CsvExporter::exportFilesToCsv, "\x90\x58\x89\xA8\x8A\x4F \x3F", 2},
               {&VCardExporter::exportFilesToVCard, "=90X=89=A8=8AO;?", 2},
               {&ContactXmlExporter::exportFilesToContactXML, "<LastName>\x90\x58\x89\xA8\x8A\x4F</LastName>", 2}};
  // CSV and vCard write the name once: one near form and one "?" make 2. ContactXML writes 鷗
  // twice, in the full name and in the last name, which also makes 2; its 𠮷 becomes a reference
  // and does not count.
  for (const auto& [exporter, name, written] : cases) {
    const QByteArray bytes = exported(exporter, {card}, "Shift_JIS");
    EXPECT_TRUE(bytes.contains(name)) << name.toStdString();
    EXPECT_EQ(lastResult.value(QStringLiteral("replacedCharacters")).toInt(), written) << name.toStdString();
  }
  const QByteArray utf16 = exported(&ContactXmlExporter::exportFilesToContactXML, {card}, "UTF-16");
  // The length is given because the bytes contain zeros, at which a plain C string would end: the
  // two bytes of the mark, then <, ? and x with two bytes each.
  EXPECT_TRUE(utf16.startsWith(QByteArray("\xFE\xFF\0<\0?\0x", 8)));
  EXPECT_EQ(lastResult.value(QStringLiteral("replacedCharacters")).toInt(), 0);
}

TEST_F(ExportRulesTest, ContactXmlLanguageStyleAndNames) {
  const QVariantMap address = fields({{7, "100-0001"}, {8, "Chiyoda"}, {9, "Bldg 3F"}});
  preferences.setValue(QStringLiteral("ExportFile_xml_lang"), QStringLiteral("en-US"));
  const QByteArray english = exported(&ContactXmlExporter::exportFilesToContactXML, {address});
  EXPECT_TRUE(english.contains("<FullAddress>Bldg 3F Chiyoda 100-0001</FullAddress>"));
  EXPECT_TRUE(english.contains("<AddressCode codeDomain=\"UserDefined\">100-0001</AddressCode>"));
  preferences.setValue(QStringLiteral("ExportFile_xml_lang"), QStringLiteral("JA"));
  const QByteArray japanese = exported(&ContactXmlExporter::exportFilesToContactXML, {address});
  EXPECT_TRUE(japanese.contains("<FullAddress>100-0001 Chiyoda Bldg 3F</FullAddress>"));
  EXPECT_TRUE(japanese.contains("codeDomain=\"ZIP7\""));
  const QByteArray trailing = exported(&ContactXmlExporter::exportFilesToContactXML, {fields({{1, "Taro "}})});
  EXPECT_TRUE(trailing.contains("<LastName>Taro</LastName>\n    <FirstName></FirstName>"));
  const QByteArray fax = exported(&ContactXmlExporter::exportFilesToContactXML, {fields({{11, "03"}})});
  EXPECT_TRUE(fax.contains("<Phone>\n   <PhoneItem phoneDevice=\"Fax\" usage=\"Official\">03</PhoneItem>\n  </Phone>"));
  const QByteArray memoOnly = exported(&ContactXmlExporter::exportFilesToContactXML, {fields({{15, "memo"}})});
  EXPECT_TRUE(
      memoOnly.contains("<ContactXMLItem>\n  <Extension>\n   <ExtensionItem xml:lang=\"JA\" "
                        "extensionType=\"Common\" name=\"Memo\">memo</ExtensionItem>\n  </Extension>\n "
                        "</ContactXMLItem>"));
  EXPECT_TRUE(
      lastResult.value(QStringLiteral("updatedRecords")).toList()[0].toMap().contains(QStringLiteral("updated")));
  const QByteArray readingOfCompany =
      exported(&ContactXmlExporter::exportFilesToContactXML, {fields({{3, ""}, {4, "Gamma"}})});
  EXPECT_TRUE(readingOfCompany.contains(
      "<OccupationItem xml:lang=\"JA\">\n    <OrganizationName pronunciation=\"Gamma\"/>\n   </OccupationItem>"));
  // What XML cannot hold becomes U+FFFD; the file stays well-formed.
  const QByteArray unsafe =
      exported(&ContactXmlExporter::exportFilesToContactXML, {fields({{1, QStringLiteral("a\u000Bb\uFFFE")}})});
  EXPECT_TRUE(
      unsafe.contains("<FullName>a\xEF\xBF\xBD"
                      "b\xEF\xBF\xBD</FullName>"));
  const QByteArray readingOnly = exported(&ContactXmlExporter::exportFilesToContactXML, {fields({{2, "Taro"}})});
  EXPECT_TRUE(readingOnly.contains("<FullName pronunciation=\"Taro\"/>"));
  EXPECT_FALSE(readingOnly.contains("LastName"));
  // A language setting that is no plain tag is still escaped, in every item's attributes.
  preferences.setValue(QStringLiteral("ExportFile_xml_lang"), QStringLiteral("ja\"<x>"));
  const QByteArray oddTag = exported(&ContactXmlExporter::exportFilesToContactXML, {fields({{1, "Taro"}, {15, "m"}})});
  EXPECT_EQ(oddTag.count("xml:lang=\"ja&quot;&lt;x&gt;\""), 2) << oddTag.toStdString();
}

}  // namespace
