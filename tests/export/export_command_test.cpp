/*
 * Drives the export commands as the user would, through a sender's tag, with a test interface that
 * answers the save dialog and collects alerts. Cards are added to the card list, a command picks
 * some of them, locks them, writes the file and marks the cards it exported. The tests check those
 * effects and also that a command that ends early leaves cards, locks and files as they were.
 */
#include <QFile>

#include "AppFixture.h"
#include "QtPrinters.h"
#include "export/ExportCommands.h"
#include "records/PelluxFileObject.h"
#include "records/RecordLocking.h"

namespace {

class ExportCommandTest : public AppFixture {
 protected:
  // The store has to be open before card() adds records to the list.
  ExportCommandTest() { app.cardList().openRecordStore(); }

  // A card with these fields, marked as carrying digitized text when it has any.
  RecordRef card(const QVariantMap& fields, quint32 moreFlags = 0) {
    RecordRef record = makeRecord({{PelluxFileObject::key_localDigitizedAttributes(), fields}});
    // The flag follows the fields: card({}) is a card without digitized text, which an export
    // reports as "Not digitized."
    record->setStatusFlags((fields.isEmpty() ? 0u : quint32(StatusFlagHasDigitizedText)) | moreFlags);
    app.cardList().addRecords({record});
    return record;
  }
  static QVariantMap named(const QString& name) { return {{QStringLiteral("1"), name}}; }

  // The path the dialog returns once a test puts it into ui.saveFile. A test that leaves
  // ui.saveFile alone gets a cancelled dialog.
  QString output = folder + QStringLiteral("/cards.out");
  ExportCommands exports{app.roles()};
};

TEST_F(ExportCommandTest, TheSelectedCardsGoToTheFileAndAreMarked) {
  const RecordList cards{card(named(QStringLiteral("Taro"))), card({}), card(named(QStringLiteral("Hanako")))};
  ui.selection = cards;
  ui.saveFile = output;
  // The tag holds two choices in one number, the format and which cards to take.
  exports.exportToFileHit(Sender{kExportFormatCsv | kExportSelectedTag});
  EXPECT_EQ(ui.saveDialogs, QStringList{QStringLiteral("csv")});
  QFile file(output);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Two rows for three cards: the card without fields is left out, and there is no heading row.
  EXPECT_EQ(file.readAll().count("\r\n"), 2);
  EXPECT_TRUE(cards[0]->statusFlags() & StatusFlagExportedToCsv);
  EXPECT_FALSE(cards[1]->statusFlags() & StatusFlagExportedToCsv);
  EXPECT_TRUE(cards[2]->statusFlags() & StatusFlagExportedToCsv);
  ASSERT_EQ(ui.alerts.size(), 1);
  EXPECT_TRUE(ui.alerts[0].message.contains(QStringLiteral("Command failed on 1 of the 3 items.")))
      << ui.alerts[0].message.toStdString();
  EXPECT_TRUE(ui.alerts[0].message.contains(QStringLiteral("Not digitized."))) << ui.alerts[0].message.toStdString();
  EXPECT_TRUE(app.cardList().locking().lockedRecords().isEmpty());
}

TEST_F(ExportCommandTest, NothingToExportOpensNoDialog) {
  // Already marked as exported to vCard, so a command limited to new cards finds none and must
  // stop before it asks for a file.
  card(named(QStringLiteral("Taro")), StatusFlagExportedToVCard);
  ui.saveFile = output;
  exports.exportToFileHit(Sender{kExportFormatVCard | kExportOnlyNewTag});
  EXPECT_TRUE(ui.saveDialogs.isEmpty());
  EXPECT_TRUE(app.progress().statusMessage().contains(QStringLiteral("No item for command.")))
      << app.progress().statusMessage().toStdString();
  exports.exportToFileHit(Sender{4});
  EXPECT_TRUE(ui.saveDialogs.isEmpty());
  EXPECT_TRUE(app.progress().statusMessage().contains(QStringLiteral("No Export function for type: ")))
      << app.progress().statusMessage().toStdString();
}

TEST_F(ExportCommandTest, CancellingTheDialogChangesNothing) {
  const RecordRef taro = card(named(QStringLiteral("Taro")));
  const QString before = app.progress().statusMessage();
  exports.exportToFileHit(Sender{kExportFormatContactXml});
  EXPECT_EQ(ui.saveDialogs.size(), 1);
  EXPECT_EQ(app.progress().statusMessage(), before);
  EXPECT_TRUE(ui.alerts.isEmpty());
  EXPECT_EQ(taro->statusFlags(), quint32(StatusFlagHasDigitizedText));
  EXPECT_FALSE(QFile::exists(output));
}

TEST_F(ExportCommandTest, ACardInUseStopsTheExportAndKeepsNoOtherLocked) {
  const RecordList cards{card(named(QStringLiteral("Taro"))), card(named(QStringLiteral("Hanako")))};
  RecordList refused;
  app.cardList().locking().lockRecords({cards[1]}, &refused);  // as a running upload holds it
  ui.saveFile = output;
  exports.exportToFileHit(Sender{kExportFormatVCard});
  // The lock held from outside remains, while the first card must be free again, whichever of the
  // two was tried first.
  EXPECT_EQ(app.cardList().locking().lockedRecords(), RecordList{cards[1]});
  EXPECT_FALSE(QFile::exists(output));
  EXPECT_FALSE(cards[0]->statusFlags() & StatusFlagExportedToVCard);
}

TEST_F(ExportCommandTest, TheNoticeCountsCharactersTheEncodingCannotHold) {
  card(named(QStringLiteral("\U00020BB7田 \U00020BB7")));
  preferences.setValue(QStringLiteral("ExportFileEncoding"), QStringLiteral("Shift_JIS"));
  ui.saveFile = output;
  const std::optional<ExportCommands::Outcome> outcome = exports.exportToFile(kExportFormatCsv, NoticeTarget::Window);
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->error);
  // The character occurs twice and takes two UTF-16 units each time; the notice counts characters,
  // so 2 and not 4.
  EXPECT_EQ(outcome->replacedCharacters, 2);
  EXPECT_TRUE(app.progress().statusMessage().contains(QStringLiteral("2 characters")))
      << app.progress().statusMessage().toStdString();
}

}  // namespace
