/*
 * Stores cards in the folder of a CliRunner, runs card commands against that folder and checks
 * their exit code, their printed text and the cards that remain. The cards have to be stored
 * before the first run, and each later run sees what the earlier ones on the same runner changed,
 * so the steps within a test depend on their order. Edits are read back through "list --json",
 * which gives the stored field numbers instead of the labels made for people.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "CardStore.h"
#include "CliRunner.h"
#include "records/PelluxFileObject.h"

namespace {

using P = PelluxFileObject;

// Cards named card-0, card-1, ... with these names and readings.
void storeCards(const CliRunner& cli, const QList<std::pair<QString, QString>>& names, quint32 flags = 0) {
  // ASSERT_TRUE below compiles only in a function returning void, so a failure is reported and
  // ends this helper, not the test that called it.
  RecordList cards;
  for (qsizetype i = 0; i < names.size(); ++i) {
    RecordRef card = PelluxFileObject::pelluxFileObject();
    PelluxFileObject::setImagePath(QStringLiteral("card-%1.jpeg").arg(i), *card);
    card->setValue(P::key_localDigitizedAttributes(),
                   QVariantMap{{QStringLiteral("1"), names[i].first}, {QStringLiteral("2"), names[i].second}});
    // The caller's flags are added to the digitized one: the delete test passes StatusFlagUploaded
    // to get cards that count as being on the service.
    card->setStatusFlags(flags | StatusFlagHasDigitizedText);
    cards.append(card);
  }
  RecordStore store(cli.cardFolder());
  ASSERT_TRUE(storeCards(store, cards));
}

// Takes one tab-separated column from each line. SkipEmptyParts drops the empty piece after the
// last newline, and a line with too few columns gives an empty string instead of an access out of
// range.
QStringList firstColumns(const QString& listing, int column) {
  QStringList values;
  for (const QString& line : listing.split(u'\n', Qt::SkipEmptyParts)) values << line.split(u'\t').value(column);
  return values;
}

TEST(CardCommandsTest, ShowEditCopyAndRotate) {
  CliRunner cli;
  storeCards(cli, {{QStringLiteral("山田 太郎"), QStringLiteral("ヤマダ タロウ")}});
  const CliRun edited = cli.run(
      {QStringLiteral("edit"), QStringLiteral("card-0"), QStringLiteral("e-mail"), QStringLiteral("taro@example.jp")});
  ASSERT_EQ(edited.exitCode, 0) << edited.err.toStdString();
  const CliRun shown = cli.run({QStringLiteral("show"), QStringLiteral("card-0")});
  EXPECT_TRUE(
      shown.out.contains(QStringLiteral("Name: 山田 太郎\nName (reading): ヤマダ タロウ\nE-mail: taro@example.jp\n")))
      << shown.out.toStdString();
  const QJsonObject listed =
      QJsonDocument::fromJson(cli.run({QStringLiteral("list"), QStringLiteral("--json")}).out.toUtf8())
          .array()[0]
          .toObject();
  EXPECT_EQ(listed.value(QStringLiteral("local_digitizedAttributes")).toObject().value(QStringLiteral("13")).toString(),
            QStringLiteral("taro@example.jp"));
  // Unlike "show", "copy" prints the values without labels, and an empty line ends the card.
  EXPECT_EQ(cli.run({QStringLiteral("copy"), QStringLiteral("card-0")}).out,
            QStringLiteral("山田 太郎\nヤマダ タロウ\ntaro@example.jp\n\n"));
  // A negative angle turns counter-clockwise, while the total is given clockwise: 0 - 90 becomes
  // 270.
  EXPECT_EQ(
      cli.run({QStringLiteral("rotate"), QStringLiteral("card-0"), QStringLiteral("-90")}).out,
      QStringLiteral("card-0: the image turned 90° counter-clockwise; it now shows 270° clockwise from the scan.\n"));
  // A field number that is not accepted ends with 2, the same code as an unknown field name.
  EXPECT_EQ(
      cli.run({QStringLiteral("edit"), QStringLiteral("card-0"), QStringLiteral("16"), QStringLiteral("x")}).exitCode,
      2);
}

// A field is named by its number, its catalogue name or its name in the window in either language,
// in any case; an unknown name is answered with the names there are.
TEST(CardCommandsTest, EditTakesEveryNameOfAField) {
  CliRunner cli;
  storeCards(cli, {{QStringLiteral("山田 太郎"), QStringLiteral("ヤマダ タロウ")}});
  const struct {
    const char* name;
    int type;
  } cases[] = {{"Email", 13},  {"companyname", 3}, {"Name_Kana", 2}, {"PostalCode", 7},
               {"Mobile", 12}, {"携帯電話", 12},   {"役職", 6},      {"15", 15}};
  for (const auto& [name, type] : cases) {
    // The value contains the name used, so every case writes a different text. "Mobile" and "携帯電話"
    // both mean field 12, and the second passes only if it replaces the value of the first.
    const QString value = QStringLiteral("value for %1").arg(QString::fromUtf8(name));
    const CliRun edited = cli.run({QStringLiteral("edit"), QStringLiteral("card-0"), QString::fromUtf8(name), value});
    ASSERT_EQ(edited.exitCode, 0) << name << edited.err.toStdString();
    const QJsonObject fields =
        QJsonDocument::fromJson(cli.run({QStringLiteral("list"), QStringLiteral("--json")}).out.toUtf8())
            .array()[0]
            .toObject()
            .value(QStringLiteral("local_digitizedAttributes"))
            .toObject();
    EXPECT_EQ(fields.value(QString::number(type)).toString(), value) << name;
  }
  // "Mail" is merely a part of "Email" and "E-mail": a name has to match as a whole.
  const CliRun unknown =
      cli.run({QStringLiteral("edit"), QStringLiteral("card-0"), QStringLiteral("Mail"), QStringLiteral("x")});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_TRUE(unknown.err.contains(QStringLiteral("13  Email, E-mail, メール"))) << unknown.err.toStdString();
}

TEST(CardCommandsTest, DeleteAndSortByReading) {
  CliRunner cli;
  storeCards(cli,
             {{QStringLiteral("渡辺 健"), QStringLiteral("ワタナベ ケン")},
              {QStringLiteral("阿部 花子"), QStringLiteral("アベ ハナコ")},
              {QStringLiteral("井上 陽"), QStringLiteral("いのうえ よう")}},
             StatusFlagUploaded);
  const CliRun sorted =
      cli.run({QStringLiteral("list"), QStringLiteral("--sort"), QStringLiteral("name"), QStringLiteral("--kana")});
  // The readings are ワタナベ, アベ and いのうえ, so card-1 comes first, then card-2, then card-0. By code
  // point the hiragana reading of card-2 would lead.
  EXPECT_EQ(firstColumns(sorted.out, 0),
            (QStringList{QStringLiteral("card-1"), QStringLiteral("card-2"), QStringLiteral("card-0")}));
  // Cards on the service stay unless asked for.
  const CliRun kept = cli.run({QStringLiteral("delete"), QStringLiteral("card-0")});
  // Exit code 1 stands for a command that was understood but not carried out; 2 is for arguments
  // that make no sense.
  EXPECT_EQ(kept.exitCode, 1);
  EXPECT_TRUE(kept.err.contains(QStringLiteral("Not deleted."))) << kept.err.toStdString();
  EXPECT_TRUE(kept.err.startsWith(QStringLiteral("quillory-cli: "))) << kept.err.toStdString();
  const CliRun deleted =
      cli.run({QStringLiteral("delete"), QStringLiteral("--even-if-on-service"), QStringLiteral("card-0")});
  EXPECT_EQ(deleted.exitCode, 0) << deleted.out.toStdString() << deleted.err.toStdString();
  EXPECT_EQ(firstColumns(cli.run({QStringLiteral("list")}).out, 0),
            (QStringList{QStringLiteral("card-1"), QStringLiteral("card-2")}));
}

}  // namespace
