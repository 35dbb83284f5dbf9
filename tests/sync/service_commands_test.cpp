/*
 * Tests the service commands against a local service: upload, file list, download, delete, report
 * and rework, after two tests of plain helper functions. Most follow one path: a fixture ties
 * fields to an image's bytes, a card with that image is uploaded, the clock moves on until the
 * service has read it, and later commands bring back status and fields. Errors of single cards are
 * in the outcome's items, apart from the outcome's own error. Status flags on the cards show what
 * each command left behind.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>

#include "QtPrinters.h"
#include "ServiceFixture.h"
#include "records/PelluxFileObject.h"
#include "records/RecordLocking.h"
#include "records/RecordStore.h"
#include "service/PelluxAccount.h"
#include "service/PelluxAccountObject.h"
#include "service/PelluxOperations.h"
#include "sync/ServiceCommands.h"

namespace {

using P = PelluxFileObject;
using ServiceCommandsTest = ServiceFixture;

TEST(ServiceOperationsTest, ImageTypesFromTheirFirstBytes) {
  // Explicit lengths keep the zero bytes inside a signature, where a plain string would end.
  // Anything not recognised counts as JPEG: the PNG signature cut to 6 of its 8 bytes, the
  // big-endian TIFF mark "MM", and a lone "B".
  const struct {
    QByteArray bytes;
    const char* type;
  } cases[] = {
      {QByteArray("\xFF\xD8\xFF", 3), "image/jpeg"},
      {QByteArray("\x89PNG\r\n\x1A\n", 8), "image/png"},
      {QByteArray("\x89PNG\r\n", 6), "image/jpeg"},
      {"GIF89a", "image/gif"},
      {QByteArray("II*\0abcd", 8), "image/tiff"},
      {QByteArray("MM\0*", 4), "image/jpeg"},
      {"BM1234", "image/x-ms-bmp"},
      {"B", "image/jpeg"},
  };
  for (const auto& c : cases) EXPECT_EQ(PelluxOperations::imageDataType(c.bytes), QLatin1String(c.type)) << c.type;
  EXPECT_EQ(PelluxOperations::imageDataType(cardImage(1, "PNG")), QStringLiteral("image/png"));
}

TEST(ServiceOperationsTest, HalfWidthAndChoppedTexts) {
  // Full-width letters, digits and the wide space become ASCII, while the wave mark and the
  // katakana stay as they are.
  EXPECT_EQ(PelluxOperations::halfWidth(QStringLiteral("ＡＢＣ１２３　～カナ")), QStringLiteral("ABC123 ～カナ"));
  // Two kinds of "nothing cut" are kept apart: "^TEL" compiles but does not match "03-1234", while
  // "(" does not compile at all. In the first case "^TEL:? ?" takes the five characters "TEL: "
  // away.
  const struct {
    const char* text;
    const char* expression;
    bool compiled;
    std::optional<QString> cut;
  } cases[] = {
      {"TEL: 03-1234", "^TEL:? ?", true, QStringLiteral("03-1234")},
      {"電話 03", "^電話 ", true, QStringLiteral("03")},
      {"03-1234", "^TEL", true, std::nullopt},
      {"03", "(", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const PelluxOperations::ChopOutcome outcome =
        PelluxOperations::chopped(QString::fromUtf8(c.text), QString::fromUtf8(c.expression));
    EXPECT_EQ(outcome.compiled, c.compiled) << c.expression;
    EXPECT_EQ(outcome.cut, c.cut) << c.expression;
  }
}

// Each card goes in a request of its own: a card whose image file is gone fails alone, a card's
// file identifier is replaced by the service's, and every card ends unlocked; a card already
// uploaded is refused.
TEST_F(ServiceCommandsTest, UploadSendsEachCardAndReportsEachFailure) {
  const RecordRef first = addCard(cardImage(1)), second = addCard(cardImage(2)), third = addCard(cardImage(3, "PNG"));
  // Put in lower case so that the upper-case check after the upload proves the identifier was
  // replaced by the service's.
  first->setValue(P::key_fileID(), first->string(P::key_fileID()).toLower());
  // The record stays in the list without its file, so its upload fails with a file access error
  // between two that succeed.
  ASSERT_TRUE(QFile::remove(*store.imagePathWithRecord(*second)));
  // A card in use by another command stops the command, which keeps none of the others locked.
  ASSERT_TRUE(app.cardList().locking().lockRecord(third));
  EXPECT_FALSE(commands.work().uploadFiles(app.cardList().records(), false));
  // Only the lock taken by the test is left; those the command took on the other cards before it
  // gave up are released again.
  EXPECT_EQ(app.cardList().locking().lockedRecords(), RecordList{third});
  app.cardList().locking().unlockRecord(third);

  const ServiceOutcome outcome = run([&] {
    // The message is read before run starts waiting, while the command is still under way.
    const bool started = commands.work().uploadFiles(app.cardList().records(), false);
    EXPECT_EQ(app.progress().statusMessage(), QStringLiteral("Upload ...")) << "a single command says what runs";
    return started;
  });
  // Items stand in the order of the cards given, so index 1 is the card without a file.
  ASSERT_EQ(outcome.items.size(), 3);
  EXPECT_FALSE(itemError(outcome.items[0]));
  EXPECT_EQ(itemError(outcome.items[1])->code(), kPelluxError_Code_FileAccess);
  EXPECT_FALSE(itemError(outcome.items[2]));
  EXPECT_EQ(files->filesOf(aid).size(), 2);
  EXPECT_EQ(first->string(P::key_fileID()), first->string(P::key_fileID()).toUpper());
  for (const RecordRef& card : {first, third}) {
    EXPECT_TRUE(card->statusFlags() & StatusFlagUploaded);
    EXPECT_EQ(card->string(P::key_accountID()), aid);
    EXPECT_EQ(card->string(P::key_localStatus()), QStringLiteral("Uploaded"));
  }
  EXPECT_FALSE(second->statusFlags() & StatusFlagUploaded);
  EXPECT_TRUE(app.cardList().locking().lockedRecords().isEmpty());
  // One failed card is enough for an error message, although the other two were uploaded.
  EXPECT_TRUE(app.progress().statusMessage().startsWith(QStringLiteral("Upload ERROR:")))
      << app.progress().statusMessage().toStdString();

  // An uploaded card doesn't keep the command from starting; the refusal comes as the error of its
  // item.
  const ServiceOutcome again = run([&] { return commands.work().uploadFiles({third}, false); });
  EXPECT_EQ(itemError(again.items[0])->message(), QStringLiteral("Already uploaded."));
}

// The file list brings the service's status to the cards, remembers where it left off per
// filter, and makes cards of the files only the service has (not of removed ones); the download
// brings the fields, in half-width where asked and with labels cut.
TEST_F(ServiceCommandsTest, FileListAndDownloadBringTheServicesWork) {
  preferences.setValue(QStringLiteral("PreferHalfWidth"), true);
  // The patterns are keyed by field number. The one for field 1 does not match the name below, so
  // that field shows the half-width change alone.
  preferences.setValue(QStringLiteral("chopStrings"), QVariantMap{{QStringLiteral("10"), QStringLiteral("^TEL:? ?")},
                                                                  {QStringLiteral("1"), QStringLiteral("^Mr\\. ")}});
  fixture(cardImage(1), {{QStringLiteral("1"), QStringLiteral("ＹＡＭＡＤＡ　Ｔａｒｏ")},
                         {QStringLiteral("10"), QStringLiteral("TEL: 03-1234-5678")},
                         {QStringLiteral("13"), QStringLiteral("taro@example.jp")}});
  // Both files sent straight to the service below carry this image, so the one that stays gets
  // these fields.
  fixture(cardImage(5), {{QStringLiteral("1"), QStringLiteral("鈴木 花子")}});
  const RecordRef card = addCard(cardImage(1));
  run([&] { return commands.work().uploadFiles({card}, false); });
  // These identifiers go to the service through call, past the client, so no card here knows them
  // when the list is fetched.
  const QString onlyThere = P::newFileID(), removed = P::newFileID();
  for (const QString& fileID : {onlyThere, removed})
    ASSERT_EQ(call(QStringLiteral("Upload"),
                   {{QStringLiteral("fileID"), fileID},
                    {QStringLiteral("binaryData"), PelluxProtocol::base64EncodedString(cardImage(5))}})
                  .result(),
              0);
  ASSERT_EQ(call(QStringLiteral("Delete"), {{QStringLiteral("fileID"), removed}}).result(), 0);
  // Has to come before the list, which is asked for committed files and is expected to mark the
  // uploaded card as digitized.
  serviceReadsTheCards();

  const QString committed = QStringLiteral("committed");
  ServiceOutcome listed = run([&] { return commands.work().getFileList(committed, false); });
  EXPECT_FALSE(listed.error);
  EXPECT_EQ(app.cardList().records().size(), 2)
      << "the file only the service has became a card; the removed one did not";
  EXPECT_TRUE(card->statusFlags() & StatusFlagDigitized);
  // The time is stored under a key made from the status filter. The general key stays absent, so a
  // list with one filter does not move the starting point of a list without it.
  const qint64 watermark =
      account.pelluxAccount()->value(PelluxAccountObject::key_lastUpdateTimeForFileStatus(committed)).toLongLong();
  EXPECT_GT(watermark, 0);
  EXPECT_FALSE(account.pelluxAccount()->contains(PelluxAccountObject::key_lastUpdateTime()));
  listed = run([&] { return commands.work().getFileList(committed, false); });
  EXPECT_TRUE(listed.cards.isEmpty()) << "nothing changed since the watermark";

  // Takes both cards: the uploaded one and the one the list made, which has no image yet.
  const ServiceOutcome downloaded = run([&] { return commands.work().getFilesData(app.cardList().records(), false); });
  EXPECT_FALSE(downloaded.error) << downloaded.error->message().toStdString();
  const QVariantMap fields = card->value(P::key_localDigitizedAttributes()).toMap();
  EXPECT_EQ(fields.value(QStringLiteral("1")), QStringLiteral("YAMADA Taro"));
  // Here the pattern applies: "TEL: 03-1234-5678" loses "TEL: " and keeps the number.
  EXPECT_EQ(fields.value(QStringLiteral("10")), QStringLiteral("03-1234-5678"));
  // The service's text is kept beside the changed one, so the conversion loses nothing.
  EXPECT_EQ(card->value(P::key_localDigitizedAttributesOriginal()).toMap().value(QStringLiteral("1")),
            QStringLiteral("ＹＡＭＡＤＡ　Ｔａｒｏ"));
  // The name is there in both widths, so a search finds either. The phone number stands once, with
  // its label, since the cut text is part of it anyway.
  EXPECT_EQ(card->string(P::key_localDigitizedAttributesSearchTag()),
            QStringLiteral("ＹＡＭＡＤＡ　Ｔａｒｏ\nYAMADA Taro\nTEL: 03-1234-5678\ntaro@example.jp\n"));
  EXPECT_EQ(card->string(P::key_localStatus()), QStringLiteral("Downloaded"));
  // The card made by the list was added after the uploaded one, so it is the last.
  const RecordRef fromService = app.cardList().records().last();
  EXPECT_EQ(fromService->string(P::key_fileID()), onlyThere);
  EXPECT_EQ(fromService->value(P::key_localDigitizedAttributes()).toMap().value(QStringLiteral("1")),
            QStringLiteral("鈴木 花子"));
  EXPECT_EQ(store.jpegDataWithRecord(*fromService), cardImage(5)) << "the image came with the data";
}

// A file the service no longer has: a card with an image stays, marked deleted; a card with
// nothing of its own is removed.
TEST_F(ServiceCommandsTest, FilesTheServiceLostMarkOrRemoveTheirCards) {
  const RecordRef withImage = addCard(cardImage(1));
  // Marked by hand without any upload, so the service has no file for this card.
  withImage->setStatusFlags(withImage->statusFlags() | StatusFlagUploaded);
  // Has an identifier and an account but no image, so nothing would be lost with it.
  const RecordRef empty = P::recordWithFileID(P::newFileID(), aid);
  app.cardList().addRecords({empty});
  const ServiceOutcome outcome = run([&] { return commands.work().getFilesData(app.cardList().records(), false); });
  // Files missing at the service don't count as a failure of the download.
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(app.cardList().records(), RecordList{withImage});
  EXPECT_TRUE(withImage->statusFlags() & StatusFlagDeleted);
}

// A file the list did not find among the cards it was given, but which is a card by the time the
// list ends (another program's, merged in meanwhile), is not made a second card.
TEST_F(ServiceCommandsTest, AListMakesNoSecondCardOfOneAddedMeanwhile) {
  const RecordRef mergedIn = addCard(cardImage(1));
  const QString elsewhere = P::newFileID();
  // The worker is there just to be handed to the finishing step, which the test calls itself to
  // fix the moment at which the card is already in the list.
  const PelluxWorkerRef worker = PelluxWorker::pelluxWorkerWithDelegate(
      &commands.work(), jobs, PelluxClientPreference::serviceEndpoints(preferences), QStringLiteral("GetFileList"),
      false);
  // A result made by hand: no card was matched, and both identifiers are reported as unknown,
  // though the first belongs to a card by now. The finishing step therefore has to look in the
  // card list again instead of relying on the result.
  commands.work().getFileListFinished(
      worker, {{QStringLiteral("recordList"), QVariant::fromValue(RecordList())},
               {QStringLiteral("unknownRecordIdList"), QStringList{mergedIn->string(P::key_fileID()), elsewhere}},
               {QStringLiteral("targetAccount"), QVariantMap{{QStringLiteral("aid"), aid}}}});
  ASSERT_EQ(app.cardList().records().size(), 2);
  EXPECT_EQ(app.cardList().records()[0], mergedIn);
  EXPECT_EQ(app.cardList().records()[1]->string(P::key_fileID()), elsewhere);
}

// Delete takes one file directly and several in a list, each confirmed on its own; a report is
// refused once made while a rework is still sent.
TEST_F(ServiceCommandsTest, DeleteReportAndRework) {
  // Only the first card gets fields; it is the one reported and reworked at the end.
  fixture(cardImage(1),
          {{QStringLiteral("1"), QStringLiteral("山田 太郎")}, {QStringLiteral("13"), QStringLiteral("t@x.jp")}});
  RecordList cards{addCard(cardImage(1)), addCard(cardImage(2)), addCard(cardImage(3))};
  run([&] { return commands.work().uploadFiles(cards, false); });
  serviceReadsTheCards();
  run([&] { return commands.work().getFilesData(cards, false); });

  EXPECT_FALSE(run([&] { return commands.work().deleteFiles({cards[0]}, false); }).error);
  EXPECT_TRUE(cards[0]->statusFlags() & StatusFlagDeleted);
  // Changed after the upload, so the delete names a file unknown to the service and that item
  // alone fails, with code 122.
  cards[2]->setValue(P::key_fileID(), P::newFileID());  // a file the service never had
  // Two cards go as a list, and the first is deleted although the second fails.
  const ServiceOutcome both = run([&] { return commands.work().deleteFiles({cards[1], cards[2]}, false); });
  EXPECT_FALSE(itemError(both.items[0]));
  EXPECT_EQ(PelluxError::pelluxErrorCodeWithError(*itemError(both.items[1])), 122);
  EXPECT_TRUE(cards[1]->statusFlags() & StatusFlagDeleted);
  // The card's own deleted mark is enough for the refusal, even though the card is still in the
  // list.
  const ServiceOutcome already = run([&] { return commands.work().deleteFiles({cards[0]}, false); });
  EXPECT_EQ(itemError(already.items[0])->message(), QStringLiteral("Already deleted."));

  // With false as the third argument field 13 is reported, with true, as further down, a rework is
  // requested. The card was deleted from the service above, and the report still goes through.
  EXPECT_FALSE(run([&] { return commands.work().reUploadFile(cards[0], {13}, false, false); }).error);
  EXPECT_TRUE(cards[0]->statusFlags() & StatusFlagReported);
  const ServiceOutcome twice = run([&] { return commands.work().reUploadFile(cards[0], {13}, false, false); });
  EXPECT_EQ(itemError(twice.items[0])->message(), QStringLiteral("Already reported."));
  EXPECT_FALSE(run([&] { return commands.work().reUploadFile(cards[0], {QStringLiteral("13")}, true, false); }).error);
  // The rework clears the digitized and deleted marks, so the card can be read afresh, but leaves
  // the reported mark. Comparing all three under one mask checks both at once.
  EXPECT_EQ(cards[0]->statusFlags() & (StatusFlagDigitized | StatusFlagDeleted | StatusFlagReported),
            quint32(StatusFlagReported));
  // The old file status goes as well, as it described the reading before the rework.
  EXPECT_TRUE(cards[0]->string(P::key_fileStatus()).isEmpty());
}

}  // namespace
