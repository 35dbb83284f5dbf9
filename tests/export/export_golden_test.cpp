/*
 * Exports one set of cards in each of the three formats and compares the files with stored ones
 * byte for byte. The expected folder drives the test: adding a file there adds an encoding to
 * check, with no change to the code.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "ExportCards.h"
#include "GoldenFile.h"
#include "TestEnvironment.h"
#include "base/Localization.h"
#include "export/ContactXmlExporter.h"
#include "export/CsvExporter.h"
#include "export/VCardExporter.h"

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

}  // namespace
