/*
 * Runs the card list's delete, rotate, edit and copy commands in process and checks what they do
 * to records, image files and the user interface. Each test stores cards, puts them into
 * ui.selection, calls a command through app.collaborators().cards and then reads the records and
 * what ui has noted down. The alerts and rotations in ui add up over a test, so later checks
 * compare with an earlier count or index.
 */
#include <QFile>

#include "AppFixture.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "cards/CardListCommands.h"
#include "records/PelluxFileObject.h"
#include "records/RecordLocking.h"

namespace {

using P = PelluxFileObject;

class CardListTest : public AppFixture {
 protected:
  CardListTest() {
    app.cardList().openRecordStore();
    Collaborators all = collaborators.all();
    // Only the cards entry is replaced; the other collaborators stay as the base fixture set them.
    // The member is initialised before this body runs, so its address can be handed out here.
    all.cards = &cards;
    app.setCollaborators(all);
  }
  // A card with an image file and these flags and fields.
  RecordRef card(quint32 flags, const QVariantMap& fields = {}) {
    QFile image(TestEnvironment::writeImageFile(TestEnvironment::freshFolder() + QStringLiteral("/card.png")));
    image.open(QIODevice::ReadOnly);
    const RecordRef record = store.recordWithImageData(image.readAll(), preferences);
    record->setStatusFlags(flags);
    // Without fields the key stays unset, which is a different case from a map of empty fields;
    // CopyingCards uses both.
    if (!fields.isEmpty()) record->setValue(P::key_localDigitizedAttributes(), fields);
    app.cardList().addRecords({record});
    return record;
  }
  QString imageOf(const RecordRef& record) { return store.imagePathWithRecord(*record).value(); }

  CardListCommands cards{app.roles()};
};

// Whether a card may go depends on its flags: one with no flags goes, one only uploaded stays, and
// one uploaded but also marked deleted goes. That makes one failure in three items.
TEST_F(CardListTest, DeletingCardsAndTheirImages) {
  const RecordRef scanned = card(0), uploaded = card(StatusFlagUploaded);
  const RecordRef removedThere = card(StatusFlagUploaded | StatusFlagDeleted);
  const QString scannedImage = imageOf(scanned);
  QFile::remove(imageOf(removedThere));  // an image already gone deletes all the same
  ui.selection = {scanned, uploaded, removedThere};
  app.collaborators().cards->deleteLocalFilesHit(Sender{});
  EXPECT_EQ(app.cardList().records(), RecordList{uploaded});
  EXPECT_FALSE(QFile::exists(scannedImage));
  ASSERT_EQ(ui.alerts.size(), 2);  // the confirmation, then the notice
  EXPECT_TRUE(ui.alerts[1].message.contains(QStringLiteral("Command failed on 1 of the 3 items.")))
      << ui.alerts[1].message.toStdString();
  EXPECT_TRUE(ui.alerts[1].message.contains(QStringLiteral("Not deleted.")));

  // Escape keeps them; with the tag 260 the card on the service goes too.
  ui.selection = {uploaded};
  // One empty answer is queued, for the next question only. The second call below finds none
  // queued and goes through, as the first deletion did.
  ui.answers = {std::nullopt};
  app.collaborators().cards->deleteLocalFilesHit(Sender{kDeleteEvenIfOnServiceTag});
  EXPECT_EQ(app.cardList().records().size(), 1);
  app.collaborators().cards->deleteLocalFilesHit(Sender{kDeleteEvenIfOnServiceTag});
  EXPECT_TRUE(app.cardList().records().isEmpty());
  // Deleted cards must not stay behind in the lock list.
  EXPECT_TRUE(app.cardList().locking().lockedRecords().isEmpty());
}

TEST_F(CardListTest, TurningImages) {
  const RecordRef waiting = card(StatusFlagUploading), downloaded = card(StatusFlagDigitized | StatusFlagDownloaded);
  downloaded->setValue(P::key_localImageRotation(), 270);
  ui.selection = {downloaded};
  app.collaborators().cards->rotateImageHit(Sender{180});
  // 270 + 180 = 450, which is stored as 90 after taking off a full turn.
  EXPECT_EQ(downloaded->value(P::key_localImageRotation()).toInt(), 90);
  EXPECT_EQ(ui.imageRotatingNotices, 0) << "a digitized card turns without the notice";
  const qsizetype viewTurns = ui.rotations.size();
  EXPECT_GT(viewTurns, 0) << "one card: the image view follows";
  ui.selection = {waiting, downloaded};
  app.collaborators().cards->rotateImageHit(Sender{-90});
  // A card without a rotation counts as 0, and 0 - 90 is kept as -90, not turned into 270.
  EXPECT_EQ(waiting->value(P::key_localImageRotation()).toInt(), -90);
  EXPECT_EQ(downloaded->value(P::key_localImageRotation()).toInt(), 0);
  EXPECT_EQ(ui.rotations.size(), viewTurns) << "two cards: the view stays";
  // The one notice comes from the card still uploading; the digitized card beside it adds none.
  EXPECT_EQ(ui.imageRotatingNotices, 1);
  RecordList reloaded;
  RecordStore(folder + QStringLiteral("/data")).loadRecords(reloaded);
  EXPECT_EQ(reloaded.size(), 2);
}

TEST_F(CardListTest, EditingAField) {
  const RecordRef scanned = card(0);
  scanned->setValue(P::key_localDigitizedAttributesSearchTag(), QStringLiteral("Taro\n"));
  ui.selection = {scanned};
  ASSERT_TRUE(app.collaborators().cards->editSelectedField(1, QStringLiteral("Taro")));
  // The search text already held this name, so entering it again must not give a second line.
  EXPECT_EQ(scanned->string(P::key_localDigitizedAttributesSearchTag()), QStringLiteral("Taro\n"));
  // The card began with no flags, so the edit itself has set this one.
  EXPECT_TRUE(scanned->statusFlags() & StatusFlagHasDigitizedText);
  ASSERT_TRUE(app.collaborators().cards->editSelectedField(13, QStringLiteral("taro@example.jp")));
  EXPECT_EQ(scanned->string(P::key_localDigitizedAttributesSearchTag()), QStringLiteral("Taro\ntaro@example.jp\n"));
  RecordList reloaded;
  // A second store on the same folder sees only what was saved, which shows that the edits reached
  // the disk.
  RecordStore(folder + QStringLiteral("/data")).loadRecords(reloaded);
  ASSERT_EQ(reloaded.size(), 1);
  EXPECT_EQ(reloaded[0]->value(P::key_localDigitizedAttributes()).toMap(),
            (QVariantMap{{QStringLiteral("1"), QStringLiteral("Taro")},
                         {QStringLiteral("13"), QStringLiteral("taro@example.jp")}}));

  // A card another command holds is not changed.
  RecordList refused;
  // The test takes the lock itself and keeps it, so the edit below meets a card in use.
  app.cardList().locking().lockRecords({scanned}, &refused);
  EXPECT_FALSE(app.collaborators().cards->editSelectedField(1, QStringLiteral("Jiro")));
  EXPECT_EQ(scanned->value(P::key_localDigitizedAttributes()).toMap().value(QStringLiteral("1")),
            QStringLiteral("Taro"));
  EXPECT_FALSE(ui.alerts.isEmpty());
}

TEST_F(CardListTest, CopyingCards) {
  const RecordRef none = card(0);
  const RecordRef empty =
      card(StatusFlagHasDigitizedText, {{QStringLiteral("1"), QString()}, {QStringLiteral("3"), QString()}});
  // The text must come out by field number: 1, 3, 13. The map sorts its keys as strings, which
  // puts "13" before "3", so walking the map as it stands would give the wrong order.
  const RecordRef taro = card(StatusFlagHasDigitizedText, {{QStringLiteral("13"), QStringLiteral("taro@example.jp")},
                                                           {QStringLiteral("3"), QStringLiteral("Talvo")},
                                                           {QStringLiteral("1"), QStringLiteral("Taro")}});
  ui.selection = {none, empty, taro};
  app.collaborators().cards->copyHit(Sender{});
  // Neither the card without fields nor the one with empty fields adds text, not even a blank
  // line.
  EXPECT_EQ(ui.clipboardTexts, QList<QStringList>{{QStringLiteral("Taro\nTalvo\ntaro@example.jp\n")}});
  app.collaborators().cards->copyImageHit(Sender{});
  ASSERT_EQ(ui.clipboardFiles.size(), 1);
  // Images are copied for all three cards, in the order of the selection, whether they have text
  // or not.
  EXPECT_EQ(ui.clipboardFiles[0], (QStringList{imageOf(none), imageOf(empty), imageOf(taro)}));
}

}  // namespace
