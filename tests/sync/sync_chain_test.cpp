#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "QtPrinters.h"
#include "ServiceFixture.h"
#include "export/ExportCommands.h"
#include "records/PelluxFileObject.h"
#include "service/PelluxProtocol.h"
#include "sync/SyncChain.h"

namespace {

using P = PelluxFileObject;

// Synchronisations against the local service, with the jobs each started in order.
class SyncChainTest : public ServiceFixture {
 protected:
  SyncChainTest() {
    QObject::connect(&commands.work(), &ServiceWork::jobStarted, [this](ChainStep step, int) { started.append(step); });
    QObject::connect(&commands.work(), &ServiceWork::workerEnded,
                     [this](const PelluxWorkerRef&, const QList<PelluxError>& errors) { reports.append(errors); });
  }
  // Runs a synchronisation to its end; gives its errors.
  QList<PelluxError> synchronize() {
    started.clear();
    const qsizetype before = reports.size();
    commands.work().synchronizeOnPellux(false);
    EXPECT_TRUE(waitFor([&] { return reports.size() > before; }));
    return reports.value(before);
  }
  RecordRef waitingCard(int seed) {
    const RecordRef card = addCard(cardImage(seed));
    card->setStatusFlags(card->statusFlags() | StatusFlagUploading);
    return card;
  }

  QList<ChainStep> started;
  QList<QList<PelluxError>> reports;
};

// The first synchronisation uploads what waits and lists and downloads what the service has
// accepted; once the service has read the cards, the next one downloads their fields and deletes
// them from the service.
TEST_F(SyncChainTest, UploadListDownloadDeleteInOrder) {
  fixture(cardImage(1), {{QStringLiteral("1"), QStringLiteral("山田 太郎")}});
  fixture(cardImage(2), {{QStringLiteral("1"), QStringLiteral("鈴木 花子")}});
  const RecordList cards{waitingCard(1), waitingCard(2)};
  addCard(cardImage(3));  // not marked for upload

  EXPECT_TRUE(synchronize().isEmpty());
  EXPECT_EQ(started,
            (QList<ChainStep>{ChainStep::CheckAccount, ChainStep::Upload, ChainStep::FileList, ChainStep::Download}));
  EXPECT_EQ(files->filesOf(aid).size(), 2);
  serviceReadsTheCards();

  EXPECT_TRUE(synchronize().isEmpty());
  EXPECT_EQ(started,
            (QList<ChainStep>{ChainStep::CheckAccount, ChainStep::FileList, ChainStep::Download, ChainStep::Delete}))
      << "nothing waits for upload: the upload is skipped, without an error";
  for (const RecordRef& card : cards) {
    EXPECT_TRUE(card->statusFlags() & StatusFlagDownloaded);
    EXPECT_TRUE(card->statusFlags() & StatusFlagDeleted) << "the delete took the download's output";
  }
  EXPECT_EQ(cards[1]->value(P::key_localDigitizedAttributes()).toMap().value(QStringLiteral("1")),
            QStringLiteral("鈴木 花子"));
  EXPECT_TRUE(app.progress().statusMessage().startsWith(QStringLiteral("Synchronizing Completed.")))
      << app.progress().statusMessage().toStdString();
  EXPECT_TRUE(app.cardList().locking().lockedRecords().isEmpty());
}

// With "AutoExportToAdressbook" the chain exports the downloaded cards marked for it into the
// address book, leaving classified ones alone, before the files are deleted from the service.
TEST_F(SyncChainTest, DownloadedCardsGoIntoTheAddressBook) {
  ExportCommands exports{app.roles()};
  app.setCollaborators({&account, &collaborators, &commands, &exports});
  const QString book = TestEnvironment::freshFolder() + QStringLiteral("/contacts");
  preferences.setValue(QStringLiteral("AddressBookPath"), book);
  preferences.setValue(QStringLiteral("AutoExportToAdressbook"), true);
  fixture(cardImage(1), {{QStringLiteral("1"), QStringLiteral("山田 太郎")}});
  fixture(cardImage(2), {{QStringLiteral("1"), QStringLiteral("鈴木 花子")}});
  const RecordList cards{waitingCard(1), waitingCard(2)};
  for (const RecordRef& card : cards) card->setStatusFlags(card->statusFlags() | StatusFlagAutoExportToAddressBook);
  cards[1]->setValue(P::key_localClassificationTag(), QStringLiteral("a-tag"));
  EXPECT_TRUE(synchronize().isEmpty());
  serviceReadsTheCards();
  EXPECT_TRUE(synchronize().isEmpty());
  EXPECT_TRUE(cards[0]->statusFlags() & StatusFlagExportedToAddressBook);
  EXPECT_FALSE(cards[1]->statusFlags() & StatusFlagExportedToAddressBook);
  QFile person(book + QLatin1Char('/') + cards[0]->string(P::key_localAddressBookUuid()) + QStringLiteral(".vcf"));
  ASSERT_TRUE(person.open(QIODevice::ReadOnly));
  EXPECT_TRUE(person.readAll().contains(QStringLiteral("N:山田;太郎;;;").toUtf8()));
  EXPECT_EQ(QDir(book).entryList(QDir::Files).size(), 1);
  for (const RecordRef& card : cards) EXPECT_TRUE(card->statusFlags() & StatusFlagDeleted);
  EXPECT_TRUE(app.cardList().locking().lockedRecords().isEmpty());
  app.setCollaborators({&account, &collaborators, &commands});
}

// A wrong password: the one error 102, the password forgotten, nothing uploaded.
TEST_F(SyncChainTest, AWrongPasswordEndsTheChainAtOnce) {
  waitingCard(1);
  app.accountState().setPelluxPass(QStringLiteral("wrong"));
  const QList<PelluxError> errors = synchronize();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(PelluxError::pelluxErrorCodeWithError(errors[0]), 102);
  EXPECT_TRUE(app.accountState().pelluxPass().isEmpty());
  EXPECT_EQ(started, QList<ChainStep>{ChainStep::CheckAccount});
  EXPECT_TRUE(files->filesOf(aid).isEmpty());
}

// A step's failure is collected and the chain goes on; every failure is in the one report at the
// end.
TEST_F(SyncChainTest, ErrorsAreCollectedAndReportedOnceAtTheEnd) {
  const RecordRef card = addCard(cardImage(1));
  card->setStatusFlags(card->statusFlags() | StatusFlagUploaded | StatusFlagDeleted);  // deleted before
  auto chain = std::make_shared<SyncChain>();
  chain->account = account.loginAccountInfo();
  const int all = chain->add({ChainStep::AllCards});
  chain->add({ChainStep::Delete, 0, all});
  chain->add({ChainStep::Delete, ChainSkipIfNoCards, all});
  const qsizetype before = reports.size();
  commands.work().runChain(chain, QStringLiteral("Test"), false);
  ASSERT_TRUE(waitFor([&] { return reports.size() > before; }));
  const QList<PelluxError> errors = reports.value(before);
  ASSERT_EQ(errors.size(), 2);
  for (const PelluxError& error : errors) EXPECT_EQ(error.code(), kPelluxError_Code_FailedOnSomeRecords);
  EXPECT_EQ(started, (QList<ChainStep>{ChainStep::Delete, ChainStep::Delete}));
}

// Polling runs every "AutoCheckOnPelluxInterval" minutes, at least one; it stops when it fires
// without an account.
TEST_F(SyncChainTest, PollingIntervalsAndTheEndOfPolling) {
  for (const auto& [minutes, seconds] : {std::pair{0, 60}, {-3, 60}, {15, 900}}) {
    preferences.setValue(QStringLiteral("AutoCheckOnPelluxInterval"), minutes);
    commands.polling().start(false);
    EXPECT_EQ(commands.polling().intervalSeconds(), seconds) << minutes;
  }
  app.accountState().setPelluxPass(QString());
  commands.polling().fire();
  EXPECT_EQ(commands.polling().intervalSeconds(), std::nullopt);
  EXPECT_TRUE(started.isEmpty());
}

// A card waiting for its fields brings the next synchronisation forward to a few seconds; with
// none waiting, the set interval stands.
TEST_F(SyncChainTest, UploadedCardsAreSynchronisedSoon) {
  preferences.setValue(QStringLiteral("AutoCheckOnPelluxInterval"), 15);
  commands.polling().start(false);
  commands.polling().hurry();
  EXPECT_EQ(commands.polling().intervalSeconds(), 900) << "no card waits";
  const RecordRef card = addCard(cardImage(1));
  card->setStatusFlags(card->statusFlags() | StatusFlagUploaded);
  commands.polling().hurry();
  EXPECT_EQ(commands.polling().intervalSeconds(), 5);
  commands.polling().stop();
}

// The window's commands: the list's status filter comes from the sender's tag; tag 259 forgets
// where the last lists left off; automatic synchronisation toggles and shows it.
TEST_F(SyncChainTest, TheWindowsCommands) {
  const RecordRef card = waitingCard(1);
  run([&] { return commands.work().uploadFiles({card}, false); });
  serviceReadsTheCards();
  const qsizetype before = outcomes.size();
  commands.getFileIDListHit(Sender{13});
  ASSERT_TRUE(waitFor([&] { return outcomes.size() > before; }));
  EXPECT_TRUE(account.pelluxAccount()->contains(QStringLiteral("modifiedAfter_committed")));
  EXPECT_TRUE(card->statusFlags() & StatusFlagDigitized);

  // A watermark beyond every change: a normal synchronisation lists nothing, a full one everything.
  // (The card's mark of being read is taken away: a card found read whose fields never arrived is
  // downloaded by every synchronisation.)
  account.mergeAccountEntries({{QStringLiteral("modifiedAfter_all_with_removed"), qlonglong(now + 1000000)}},
                              QStringLiteral("taro@example.jp"));
  card->setStatusFlags(card->statusFlags() & ~quint32(StatusFlagDigitized));
  synchronize();
  EXPECT_FALSE(started.contains(ChainStep::Download));
  const qsizetype reported = reports.size();
  commands.synchronizePelluxHit(Sender{kFullSynchronizationTag});
  ASSERT_TRUE(waitFor([&] { return reports.size() > reported; }));
  EXPECT_TRUE(card->statusFlags() & StatusFlagDownloaded);
  EXPECT_TRUE(card->statusFlags() & StatusFlagDeleted);

  commands.togglePelluxPollingHit(Sender{});
  EXPECT_TRUE(commands.pelluxPolling());
  EXPECT_EQ(ui.syncPollingItem.toolTip, QStringLiteral("Stop auto synchronizing."));
  ASSERT_TRUE(waitFor([&] { return reports.size() > reported + 1; })) << "polling fires at once";
  commands.togglePelluxPollingHit(Sender{});
  EXPECT_FALSE(commands.pelluxPolling());
  EXPECT_EQ(ui.syncPollingItem.toolTip, QStringLiteral("Start auto synchronizing."));
}

// Two synchronisations at once (the timer's and a command's) keep off each other's cards: every
// card reaches the service once, and none is lost or doubled.
TEST_F(SyncChainTest, TwoChainsAtOnceShareNoCard) {
  RecordList cards;
  for (int seed = 1; seed <= 50; ++seed) cards.append(waitingCard(seed));
  const qsizetype before = reports.size();
  commands.work().synchronizeOnPellux(false);
  commands.work().synchronizeOnPellux(false);
  ASSERT_TRUE(waitFor([&] { return reports.size() == before + 2; }));
  for (const QList<PelluxError>& errors : reports.mid(before))
    EXPECT_TRUE(errors.isEmpty()) << errors.value(0).description().toStdString();
  EXPECT_EQ(app.cardList().records(), cards);
  EXPECT_EQ(files->filesOf(aid).size(), 50);
  for (const RecordRef& card : cards) EXPECT_TRUE(card->statusFlags() & StatusFlagUploaded);
  EXPECT_TRUE(app.cardList().locking().lockedRecords().isEmpty());
}

// A second computer: the same account with an empty card list receives every card the service
// holds, with its fields, and a card on the service that a command here is still uploading (and
// so holds locked) is recognised by its file id, not added twice.
TEST_F(SyncChainTest, ASecondComputerReceivesEveryCardOnce) {
  for (int seed = 1; seed <= 3; ++seed) {
    fixture(cardImage(seed), {{QStringLiteral("1"), QStringLiteral("名前 %1").arg(seed)}});
    ASSERT_EQ(call(QStringLiteral("Upload"),
                   {{QStringLiteral("fileID"), P::newFileID()},
                    {QStringLiteral("binaryData"), PelluxProtocol::base64EncodedString(cardImage(seed))},
                    {QStringLiteral("dataType"), QStringLiteral("image/jpeg")}})
                  .result(),
              0);
  }
  serviceReadsTheCards();
  const RecordRef uploading = waitingCard(4);
  run([&] { return commands.work().uploadFiles({uploading}, false); });
  ASSERT_TRUE(app.cardList().locking().lockRecord(uploading));  // as if its upload were still running

  EXPECT_TRUE(synchronize().isEmpty());
  ASSERT_EQ(app.cardList().records().size(), 4);
  app.cardList().locking().unlockRecord(uploading);
  synchronize();
  for (const RecordRef& card : app.cardList().records()) {
    if (card == uploading) continue;
    EXPECT_TRUE(card->statusFlags() & StatusFlagDownloaded) << card->string(P::key_fileID()).toStdString();
    EXPECT_TRUE(card->value(P::key_localDigitizedAttributes())
                    .toMap()
                    .value(QStringLiteral("1"))
                    .toString()
                    .startsWith(QStringLiteral("名前")));
    EXPECT_TRUE(store.imagePathWithRecord(*card)) << "the image comes with the fields";
  }
  EXPECT_EQ(app.cardList().records().size(), 4);
}

// A synchronisation stopped half-way is made good by the next one: a card the service already
// holds (its upload's answer was lost) is taken as uploaded, and a card found read whose fields
// never arrived is downloaded although the list's watermark has passed it.
TEST_F(SyncChainTest, TheNextSynchronisationFinishesWhatAnInterruptedOneLeft) {
  fixture(cardImage(1), {{QStringLiteral("1"), QStringLiteral("山田 太郎")}});
  const RecordRef lostAnswer = waitingCard(1), unread = waitingCard(2);
  run([&] { return commands.work().uploadFiles({lostAnswer, unread}, false); });
  lostAnswer->setStatusFlags((lostAnswer->statusFlags() & ~quint32(StatusFlagUploaded)) | StatusFlagUploading);
  serviceReadsTheCards();
  unread->setStatusFlags(unread->statusFlags() | StatusFlagDigitized);
  P::updateRecordStatus(*unread);
  account.mergeAccountEntries({{QStringLiteral("modifiedAfter_all_with_removed"), qlonglong(now + 1000000)}},
                              QStringLiteral("taro@example.jp"));

  EXPECT_TRUE(synchronize().isEmpty());
  EXPECT_TRUE(lostAnswer->statusFlags() & StatusFlagUploaded);
  EXPECT_TRUE(unread->statusFlags() & StatusFlagDownloaded);
  EXPECT_EQ(files->filesOf(aid).size(), 2);
}

// The check that opens a synchronisation is no log-in: automatic synchronisation stays as the
// user left it; a log-in of its own starts it when the settings ask for it.
TEST_F(SyncChainTest, TheChainsAccountCheckLeavesPollingAlone) {
  preferences.setValue(QStringLiteral("AutoCheckOnPellux"), true);
  synchronize();
  EXPECT_FALSE(commands.pelluxPolling());
  const qsizetype before = reports.size();
  account.getAccountInformation(false);
  ASSERT_TRUE(waitFor([&] { return reports.size() > before; })) << "polling starts with a synchronisation";
  EXPECT_TRUE(commands.pelluxPolling());
  commands.stopPelluxPolling();
}

// The re-upload sheet: one card selected, its wrong fields reported; no field checked, or the sheet
// cancelled, sends nothing and lets the card go.
TEST_F(SyncChainTest, TheReUploadSheet) {
  fixture(cardImage(1),
          {{QStringLiteral("1"), QStringLiteral("山田 太郎")}, {QStringLiteral("13"), QStringLiteral("t@x.jp")}});
  const RecordRef card = waitingCard(1), other = addCard(cardImage(2));
  run([&] { return commands.work().uploadFiles({card}, false); });
  serviceReadsTheCards();
  run([&] { return commands.work().getFilesData({card}, false); });
  run([&] { return commands.work().deleteFiles({card}, false); });

  ui.selection = {card, other};
  commands.reUploadFileHit(Sender{});
  EXPECT_FALSE(ui.reUploadCompletion);
  EXPECT_TRUE(app.progress().statusMessage().contains(QStringLiteral("No item for command.")))
      << app.progress().statusMessage().toStdString();

  ui.selection = {card};
  for (const std::optional<QList<int>>& answer : {std::optional<QList<int>>(), std::optional(QList<int>())}) {
    commands.reUploadFileHit(Sender{});
    ASSERT_TRUE(ui.reUploadCompletion);
    EXPECT_TRUE(app.cardList().locking().isLocked(card));
    std::exchange(ui.reUploadCompletion, nullptr)(answer);
    EXPECT_FALSE(app.cardList().locking().isLocked(card));
  }
  EXPECT_EQ(ui.alertTitles(), (QStringList{QStringLiteral("Rework Request Error"), QStringLiteral("No field selected")}));

  commands.reUploadFileHit(Sender{});
  const qsizetype before = outcomes.size();
  std::exchange(ui.reUploadCompletion, nullptr)(QList<int>{13});
  ASSERT_TRUE(waitFor([&] { return outcomes.size() > before; }));
  EXPECT_EQ(outcomes.last().name, QStringLiteral("PelluxReport"));
  EXPECT_TRUE(card->statusFlags() & StatusFlagReported);
  EXPECT_FALSE(app.cardList().locking().isLocked(card));
}

// Cards leave the upload queue unless they are not in it or already uploaded.
TEST_F(SyncChainTest, CancellingUploads) {
  const RecordRef waiting = waitingCard(1), uploaded = waitingCard(2), plain = addCard(cardImage(3));
  uploaded->setStatusFlags(uploaded->statusFlags() | StatusFlagUploaded);
  ui.selection = {waiting, uploaded, plain};
  commands.cancelUploadingHit(Sender{});
  EXPECT_FALSE(waiting->statusFlags() & StatusFlagUploading);
  EXPECT_TRUE(uploaded->statusFlags() & StatusFlagUploading);
  EXPECT_TRUE(app.progress().statusMessage().startsWith(QStringLiteral("Cancel PELLUX Uploading ERROR:")))
      << app.progress().statusMessage().toStdString();
  EXPECT_TRUE(app.cardList().locking().lockedRecords().isEmpty());
}

}  // namespace
