#include <gtest/gtest.h>

#include <QDir>

#include "ExportCards.h"
#include "GoldenFile.h"
#include "TestEnvironment.h"
#include "base/Localization.h"
#include "export/ContactXmlExporter.h"
#include "export/CsvExporter.h"
#include "export/VCardExporter.h"
#include "records/PelluxFileObject.h"

namespace {

using Exporter = QVariantMap (*)(const RecordList&, const QString&, const ExportFrame::Sources&);

// Every expected file of a format's folder, named after the encoding it is written in, is what the
// exporter writes for the cards in that encoding, byte for byte.
void expectFolderMatches(const QString& format, Exporter exporter) {
  Localization::useLanguages({QStringLiteral("en")});
  const QString folder = TestEnvironment::freshFolder();
  PreferenceStore preferences(folder + QStringLiteral("/Quillory.plist"));
  // Fixed because the language affects the ContactXML output; the stored files hold for this
  // setting.
  preferences.setValue(QStringLiteral("ExportFile_xml_lang"), QStringLiteral("ja"));
  RecordStore store(folder + QStringLiteral("/data"));
  const RecordList cards = goldenCards(store, preferences);
  const QDir expected(QStringLiteral(QUILLORY_EXPORT_GOLDEN_DIR) + QLatin1Char('/') + format);
  const QStringList files = expected.entryList(QDir::Files);
  // A wrong path or an empty folder would skip the loop below, and the test would pass without
  // comparing anything.
  ASSERT_FALSE(files.isEmpty());
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    // Drops only the last suffix, so a dot within the encoding's name does no harm.
    const std::optional<TextEncoding> encoding = TextEncoding::named(QFileInfo(name).completeBaseName());
    ASSERT_TRUE(encoding);
    const QString written = folder + QLatin1Char('/') + name;
    // The returned result is not looked at; an export that writes no file fails when the file is
    // opened.
    exporter(cards, written, {preferences, store, encoding});
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    GoldenFile::expectSameAs(expected.filePath(name), file.readAll());
  }
}

TEST(ExportGoldenTest, VCard) { expectFolderMatches(QStringLiteral("vcard"), &VCardExporter::exportFilesToVCard); }
TEST(ExportGoldenTest, Csv) { expectFolderMatches(QStringLiteral("csv"), &CsvExporter::exportFilesToCsv); }
TEST(ExportGoldenTest, ContactXml) {
  expectFolderMatches(QStringLiteral("contactxml"), &ContactXmlExporter::exportFilesToContactXML);
}

// Cards of awkward texts in every field: markup, quotes, semicolons and backslashes, tabs and line
// ends, characters XML cannot hold, lone and paired surrogates, characters written as near ones
// or not at all, full- and half-width forms, Latin-1, texts stored as Latin-1 and as UTF-16, a
// number, empty fields and trailing blanks.
RecordList awkwardCards() {
  const QString lone = QString(QChar(0xD842)) + QStringLiteral("x") + QChar(0xDFB7);
  const QString mixed = QStringLiteral("<a href=\"x\">&amp;</a> 'q' a;b\\c=d\t\r\n") + lone +
                        QStringLiteral("\uFFFE\uFFFF \U00020BB7 鷗外 ＡＢ１ ｶﾞ é ");
  RecordList cards;
  QVariantMap every;
  for (int type = 1; type <= 15; ++type)
    every.insert(QString::number(type),
                 (type == 1 ? QStringLiteral("木村\u3000和也") : QStringLiteral("値%1 ").arg(type)) + mixed);
  cards.append(makeRecord({{PelluxFileObject::key_localDigitizedAttributes(), every}}));
  QVariantMap ascii;
  for (int type = 1; type <= 15; ++type)
    ascii.insert(QString::number(type), QStringLiteral("plain;\"%1\"  ").arg(type));
  ascii.insert(QStringLiteral("1"), QStringLiteral("Plain"));
  ascii.insert(QStringLiteral("9"), qlonglong(34));
  cards.append(makeRecord({{PelluxFileObject::key_localDigitizedAttributes(), ascii}}));
  cards.append(makeRecord({{PelluxFileObject::key_localDigitizedAttributes(),
                            QVariantMap{{QStringLiteral("2"), QStringLiteral("キムラ カズヤ")},
                                        {QStringLiteral("3"), QString()},
                                        {QStringLiteral("4"), QStringLiteral("ガンマ")},
                                        {QStringLiteral("8"), QString()},
                                        {QStringLiteral("9"), QStringLiteral("ビル")}}}}));
  return cards;
}

// What each format writes for the awkward cards in each encoding, kept as the exporters wrote it:
// a change to how an exporter builds its bytes must leave them as they were.
TEST(ExportGoldenTest, AwkwardTextsAreWrittenAsBefore) {
  Localization::useLanguages({QStringLiteral("en")});
  const QString folder = TestEnvironment::freshFolder();
  PreferenceStore preferences(folder + QStringLiteral("/Quillory.plist"));
  RecordStore store(folder + QStringLiteral("/data"));
  const RecordList cards = awkwardCards();
  const struct {
    const char* name;
    Exporter exporter;
  } formats[] = {{"vcf", &VCardExporter::exportFilesToVCard},
                 {"csv", &CsvExporter::exportFilesToCsv},
                 {"xml", &ContactXmlExporter::exportFilesToContactXML}};
  for (const auto& [format, exporter] : formats)
    for (const char* encoding :
         {"UTF-8", "Shift_JIS", "EUC-JP", "ISO-2022-JP", "UTF-16", "UTF-16LE", "UTF-32", "x-Mac-Japanese"}) {
      SCOPED_TRACE(std::string(format) + " " + encoding);
      const QString written = folder + QStringLiteral("/out");
      exporter(cards, written, {preferences, store, TextEncoding::named(QLatin1String(encoding))});
      QFile file(written);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      GoldenFile::expectMatches(QStringLiteral(QUILLORY_EXPORT_GOLDEN_DIR "/awkward/%1.%2")
                                    .arg(QLatin1String(encoding), QLatin1String(format)),
                                file.readAll());
    }
}

}  // namespace
