#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "CardPictures.h"
#include "CliRunner.h"
#include "TestEnvironment.h"

// quillory-cli with SANE's virtual devices (the test environment enables "test" and "pnm"): the
// scanners it lists, and the cards it stores from their pages.
namespace {

QStringList lines(const QString& text) { return text.split(u'\n', Qt::SkipEmptyParts); }

// The cards a scan stored, as the scan printed them: their image sizes.
std::vector<QSize> storedSizes(const CliRun& run) {
  static const QRegularExpression size(QStringLiteral("\\t(\\d+) × (\\d+) pixels$"));
  std::vector<QSize> sizes;
  for (const QString& line : lines(run.out))
    if (const QRegularExpressionMatch match = size.match(line); match.hasMatch())
      sizes.emplace_back(match.captured(1).toInt(), match.captured(2).toInt());
  return sizes;
}

int cardsInList(const CliRunner& cli) {
  return int(
      QJsonDocument::fromJson(cli.run({QStringLiteral("list"), QStringLiteral("--json")}).out.toUtf8()).array().size());
}

TEST(ScanDeviceTest, ListsTheTs860AndEverySaneDevice) {
  CliRunner cli;
  const CliRun run = cli.run({QStringLiteral("scanners"), QStringLiteral("--json")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  QStringList names;
  for (const QJsonValue& device : QJsonDocument::fromJson(run.out.toUtf8()).array())
    names.append(device.toObject().value(QStringLiteral("name")).toString());
  EXPECT_TRUE(names.contains(QStringLiteral("pnm:0")) && names.contains(QStringLiteral("test:0")))
      << run.out.toStdString();

  // Without any backend the list is empty, and that is no error.
  const QByteArray configured = qgetenv("SANE_CONFIG_DIR");
  qputenv("SANE_CONFIG_DIR", TestEnvironment::freshFolder().toUtf8());
  const CliRun none = cli.run({QStringLiteral("scanners"), QStringLiteral("--json")});
  qputenv("SANE_CONFIG_DIR", configured);
  EXPECT_EQ(none.exitCode, 0) << none.err.toStdString();
  EXPECT_EQ(none.out.trimmed(), QStringLiteral("[]"));
}

// A flatbed page with two cards on its white lid becomes two straightened cards.
TEST(ScanDeviceTest, StoresEachCardOfAFlatbedPage) {
  CliRunner cli;
  const QString page = TestEnvironment::freshFolder() + QStringLiteral("/page.ppm");
  ASSERT_TRUE(CardPictures::flatbedPage().convertToFormat(QImage::Format_RGB888).save(page, "PPM"));
  const CliRun run = cli.run({QStringLiteral("scan"), QStringLiteral("--device"), QStringLiteral("pnm:0"),
                              QStringLiteral("--option"), QStringLiteral("filename=") + page});
  ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
  const std::vector<QSize> cards = storedSizes(run);
  ASSERT_EQ(cards.size(), 2u) << run.out.toStdString();
  for (const QSize& card : cards) EXPECT_NEAR(double(card.width()) / card.height(), 91.0 / 55.0, 0.04);
  EXPECT_EQ(cardsInList(cli), 2);
}

// Pages without a card, and a scan that fails, store nothing, say why, and end in failure.
TEST(ScanDeviceTest, StoresNothingFromPagesWithoutCardsOrFromAFailedScan) {
  CliRunner cli;
  const struct {
    QStringList arguments;
    const char* says;
  } cases[] = {
      // The test device's default picture is solid black.
      {{}, "No card was found on the page scanned with test:0"},
      // Its feeder gives ten pages, then is empty: that ends the scan, it is no error.
      {{QStringLiteral("--source"), QStringLiteral("ADF"), QStringLiteral("--resolution"), QStringLiteral("50"),
        QStringLiteral("--option"), QStringLiteral("test-picture=Grid")},
       "No card was found on the 10 pages scanned with test:0"},
      // Small grey pages: the test device's reader never waits on a full pipe when the page fails.
      {{QStringLiteral("--resolution"), QStringLiteral("50"), QStringLiteral("--grey"), QStringLiteral("--option"),
        QStringLiteral("read-return-value=SANE_STATUS_JAMMED")},
       "The paper jammed in test:0. Clear the jam and scan again."},
      {{QStringLiteral("--resolution"), QStringLiteral("50"), QStringLiteral("--grey"), QStringLiteral("--option"),
        QStringLiteral("read-return-value=SANE_STATUS_DEVICE_BUSY")},
       "another program is using it"},
      {{QStringLiteral("--resolution"), QStringLiteral("5000")}, "it takes a number from 1 to 1200"},
  };
  for (const auto& c : cases) {
    const CliRun run = cli.run(
        QStringList{QStringLiteral("scan"), QStringLiteral("--device"), QStringLiteral("test:0")} + c.arguments);
    EXPECT_EQ(run.exitCode, 1) << c.says;
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says))) << run.err.toStdString();
    EXPECT_TRUE(storedSizes(run).empty()) << run.out.toStdString();
  }
  EXPECT_EQ(cardsInList(cli), 0);

  // The TS860's own options do not go with another device.
  EXPECT_EQ(cli.run({QStringLiteral("scan"), QStringLiteral("--device"), QStringLiteral("test:0"),
                     QStringLiteral("--count"), QStringLiteral("2")})
                .exitCode,
            2);
}

}  // namespace
