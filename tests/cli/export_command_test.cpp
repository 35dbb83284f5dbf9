/*
 * Runs the export command against a small stored card list and checks the file, the messages and
 * the exit code. Both tests begin with the same three cards, written straight to the card folder
 * that the program then reads. The first follows a CSV export to the marks it leaves on the cards,
 * which a second export then obeys. The second exports two named cards, one of which fails, then
 * tries a table of requests that must be refused.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "CardStore.h"
#include "CliRunner.h"
#include "TestEnvironment.h"
#include "export/TextEncoding.h"
#include "records/PelluxFileObject.h"

namespace {

// Two digitized cards (image names card-0 and card-1) and one waiting for its fields (card-2).
void storeThreeCards(const CliRunner& cli) {
  RecordList cards;
  for (int i = 0; i < 3; ++i) {
    RecordRef card = PelluxFileObject::pelluxFileObject();
    PelluxFileObject::setImagePath(QStringLiteral("card-%1.jpeg").arg(i), *card);
    if (i < 2) {
      card->setValue(PelluxFileObject::key_localDigitizedAttributes(),
                     QVariantMap{{QStringLiteral("1"), QStringLiteral("山田 太郎 %1").arg(i)}});
      card->setStatusFlags(card->statusFlags() | StatusFlagHasDigitizedText);
    }
    cards.append(card);
  }
  RecordStore store(cli.cardFolder());
  // ASSERT_TRUE leaves only this helper, not the test that called it, and it compiles here because
  // the function returns void.
  ASSERT_TRUE(storeCards(store, cards));
}

TEST(ExportCommandTest, CardsGoToTheFileInTheEncodingAskedFor) {
  CliRunner cli;
  storeThreeCards(cli);
  const QString output = TestEnvironment::freshFolder() + QStringLiteral("/cards.csv");
  const CliRun exported =
      cli.run({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--output"),
               output, QStringLiteral("--encoding"), QStringLiteral("Shift_JIS")});
  ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
  EXPECT_TRUE(exported.out.contains(QStringLiteral("Export(csv) Completed."))) << exported.out.toStdString();
  QFile file(output);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The bytes are decoded with the encoding asked for, so the comparison below is made on
  // characters; a file written in UTF-8 would not give these names back.
  const QString text = *TextEncoding::named(QStringLiteral("Shift_JIS"))->decode(file.readAll());
  // A row has 20 columns: the quoted name in the first, then 19 commas with nothing between them.
  // These two rows, each ended by CR LF, are the whole file, so card-2 adds no row, not even an
  // empty one.
  EXPECT_EQ(text, QStringLiteral("\"山田 太郎 0\"") + QString(19, u',') + QStringLiteral("\r\n\"山田 太郎 1\"") +
                      QString(19, u',') + QStringLiteral("\r\n"));

  // Both are marked: nothing is left for an export of new cards only.
  const CliRun again = cli.run({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"),
                                QStringLiteral("--output"), output, QStringLiteral("--only-new")});
  // A failed export is an error like any other: on standard error, named after the program.
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(again.err.startsWith(QStringLiteral("quillory-cli: "))) << again.err.toStdString();
  EXPECT_TRUE(again.err.contains(QStringLiteral("No item for command."))) << again.err.toStdString();
  EXPECT_TRUE(again.out.isEmpty()) << again.out.toStdString();
  const QJsonArray listed =
      QJsonDocument::fromJson(cli.run({QStringLiteral("list"), QStringLiteral("--json")}).out.toUtf8()).array();
  // The size is checked first because the loop indexes the array. The cards come back in the order
  // stored, so i = 0 and 1 must carry the CSV mark and i = 2 must not.
  ASSERT_EQ(listed.size(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(
        bool(listed[i].toObject().value(QStringLiteral("local_statusFlag")).toInteger() & StatusFlagExportedToCsv),
        i < 2);
}

TEST(ExportCommandTest, TheNamedCardsAndWhatIsRefused) {
  CliRunner cli;
  storeThreeCards(cli);
  const QString output = TestEnvironment::freshFolder() + QStringLiteral("/cards.vcf");
  const QStringList vcard{QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("vcard"),
                          QStringLiteral("--output"), output};
  // The card without fields is reported, the other one written.
  const CliRun named =
      cli.run(vcard + QStringList{QStringLiteral("--selected"), QStringLiteral("card-1"), QStringLiteral("card-2")});
  // One failing card is enough for exit code 1, although card-1 is still written, as the count of
  // BEGIN:VCARD below shows.
  EXPECT_EQ(named.exitCode, 1);
  EXPECT_TRUE(
      named.err.contains(QStringLiteral("quillory-cli: Export(vcf) ERROR: Command failed on 1 of the 2 items.")))
      << named.out.toStdString() << named.err.toStdString();
  QFile file(output);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().count("BEGIN:VCARD"), 1);

  // Exit code 1 goes with a request that is understood but fails on the cards or the file, 2 with
  // arguments that are themselves refused: an unknown encoding or format, no output, --format
  // given twice, or --address-book together with --output.
  const struct {
    QStringList arguments;
    int exitCode;
    const char* said;
  } refused[] = {
      {vcard + QStringList{QStringLiteral("--selected"), QStringLiteral("nope")}, 1, "no card has the image name"},
      {{QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--output"),
        TestEnvironment::freshFolder() + QStringLiteral("/no/such/folder/cards.csv")},
       1,
       "quillory-cli: Export(csv) ERROR:"},
      {vcard + QStringList{QStringLiteral("--encoding"), QStringLiteral("klingon")}, 2, "unknown character set"},
      {{QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("pdf"), QStringLiteral("--output"),
        output},
       2,
       "usage:"},
      {{QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv")}, 2, "usage:"},
      {vcard + QStringList{QStringLiteral("--format"), QStringLiteral("csv")}, 2, "usage:"},
      {{QStringLiteral("export"), QStringLiteral("--address-book"), QStringLiteral("--output"), output}, 2, "usage:"},
  };
  for (const auto& [arguments, exitCode, said] : refused) {
    const CliRun run = cli.run(arguments);
    EXPECT_EQ(run.exitCode, exitCode) << arguments.join(u' ').toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String(said))) << run.err.toStdString();
  }
}

}  // namespace
