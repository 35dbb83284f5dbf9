
/*
 * Drives the application controller through its own entry points, with a scripted user interface
 * and recorded collaborators, and checks start-up, log-in, import, filtering and quitting. A test
 * first prepares preferences, account, files and ui.answers, then calls the app, then reads what
 * reached ui, collaborators and the disk. Order matters: an answer has to be in place before the
 * call that raises its alert, and an import is refused until the card list is loaded. Results that
 * arrive later are awaited with waitFor or given time with runEventLoopFor. Several tests tell a
 * save by the inode of the records file, which a save changes.
 */
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include "AppFixture.h"
#include "CardStore.h"
#include "QtPrinters.h"
#include "TestHttpServer.h"
#include "WaitFor.h"
#include "base/SystemLog.h"
#include "records/PelluxFileObject.h"

namespace {

using Button = UserInterface::Button;

// The void helpers use ASSERT, which on failure leaves only the helper itself. A test that must
// not go on after that wraps the call in ASSERT_NO_FATAL_FAILURE.
class ControllerTest : public AppFixture {
 protected:
  // A store of one card on disk, as a previous session left it.
  void storeOneCard() {
    RecordRef card = PelluxFileObject::pelluxFileObject();
    card->setStatusFlags(StatusFlagScanned);
    // Comes after the flags are set; a test below expects the status of the loaded card to read
    // "Scanned".
    PelluxFileObject::updateRecordStatus(*card);
    // section(0, -2) drops the last part of the path, so /a/data/records.plist gives /a/data. This
    // store is separate from the app's, so the app still has to load the card itself.
    RecordStore earlier(store.recordsFilePath().section(u'/', 0, -2));
    ASSERT_TRUE(storeCards(earlier, {card}));
  }
  // An image file in the data folder, older than a card being stored could leave it.
  QString writeOldImage(const QString& name) {
    const QString path = folder + QStringLiteral("/data/") + name;
    TestEnvironment::writeImageFile(path);
    QFile image(path);
    // setFileTime needs an open file. ReadWrite opens it without truncating, where WriteOnly alone
    // would empty the image. The time is put 3600 seconds, one hour, back.
    EXPECT_TRUE(image.open(QIODevice::ReadWrite) &&
                image.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    return path;
  }
  // An unreadable records file.
  void writeUnreadableList() {
    // QFile creates no folders, so the data folder has to exist before the file is opened.
    QDir().mkpath(folder + QStringLiteral("/data"));
    QFile file(store.recordsFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Three tags opened and none closed, 7 + 7 + 6 = 20 bytes; a test below checks that size to
    // see that the file was kept. The bytes reach the disk when the file object goes out of scope.
    file.write("<plist><array><dict>");
  }
  // Imports a small image file as a card waiting for its upload.
  void importWaitingCard(const QString& name) {
    // Set before the import, since it is the import that sets off the upload.
    preferences.setValue(QStringLiteral("AutoUploadToPellux"), true);
    // The import returns an error or nothing, so false means that the card was added. The list
    // must be loaded by then.
    ASSERT_FALSE(app.cardList().importImageFile(TestEnvironment::writeImageFile(folder + u'/' + name)));
  }
};

TEST_F(ControllerTest, QuittingForAnUpdateLoadsAndSavesNothing) {
  storeOneCard();
  const qint64 before = TestEnvironment::inodeOf(store.recordsFilePath());
  // Has to be running, and named in the preferences, before the launch call that checks for an
  // update. The second line of the reply is the page expected in ui.openedUrls.
  TestHttpServer server({200, "text/plain", "999\r\nhttps://example.org/quillory/download\r\n"});
  preferences.setValue(QStringLiteral("AutoVersionCheck"), true);
  preferences.setValue(QStringLiteral("VersionCheckUrl"), server.url().toString());
  app.applicationDidFinishLaunching();
  ASSERT_TRUE(waitFor([&] { return app.progress().terminating(); }));
  EXPECT_EQ(ui.alertTitles(), QStringList{QStringLiteral("Found update")});
  EXPECT_EQ(ui.openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://example.org/quillory/download"))});
  EXPECT_TRUE(app.cardList().records().isEmpty());
  EXPECT_FALSE(app.cardList().dataReady());
  EXPECT_EQ(collaborators.count(QStringLiteral("startScannerMonitor")), 0);
  // The quit may come later than the terminating flag, so the event loop runs on for a while. The
  // count of exactly 1 also catches a second quit.
  runEventLoopFor(0.7);
  EXPECT_EQ(ui.quitCount, 1);
  // Resigning saves a list that is loaded, as the next test shows. Here none is, and a save would
  // replace the stored card with an empty list; the unchanged inode shows that it did not happen.
  app.applicationWillResignActive();
  app.applicationWillTerminate();
  EXPECT_EQ(TestEnvironment::inodeOf(store.recordsFilePath()), before);
}

TEST_F(ControllerTest, NothingIsSavedBeforeTheRecordsAreLoaded) {
  app.applicationWillResignActive();
  app.applicationWillTerminate();
  EXPECT_FALSE(QFile::exists(store.recordsFilePath()));

  storeOneCard();
  app.cardList().openRecordStore();
  const qint64 loaded = TestEnvironment::inodeOf(store.recordsFilePath());
  app.applicationWillResignActive();
  // The file is written anew although no card has changed since loading, so a different inode is
  // enough to prove the save.
  EXPECT_NE(TestEnvironment::inodeOf(store.recordsFilePath()), loaded);
  EXPECT_EQ(app.cardList().records().size(), 1);
}

TEST_F(ControllerTest, StartUpAsksToLogInWithoutAnAccount) {
  // Button::Other is the alert's "Regist" button: it opens the registration page, and the log-in
  // sheet still follows.
  ui.answers = {Button::Other};
  app.awakeFromNib();
  app.applicationDidFinishLaunching();
  ASSERT_EQ(ui.alertTitles(), QStringList{QStringLiteral("Please Log in PELLUX")});
  EXPECT_EQ(ui.alerts[0].otherButton, QStringLiteral("Regist"));
  EXPECT_EQ(ui.openedUrls,
            QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:8860/Halvern/meishi/regist_account.html"))});
  EXPECT_EQ(ui.accountSheets, QStringList{QString()});
  // The whole list is compared, so the order counts and an additional call fails the test: the
  // account is loaded before the scanner monitor starts, and polling is stopped last.
  EXPECT_EQ(collaborators.calls,
            (QStringList{QStringLiteral("loadPelluxAccount"), QStringLiteral("startScannerMonitor"),
                         QStringLiteral("stopPelluxPolling")}));
  EXPECT_TRUE(app.cardList().dataReady());
  EXPECT_EQ(ui.links.size(), 2);
}

// The window reads its list in the background: until it is in, no card is added and the scanner
// and the log-in wait; then an image that no card refers to is moved aside, away from the main
// thread, and the status line tells so.
TEST_F(ControllerTest, AListReadInTheBackgroundComesBeforeTheScannerAndTheLogIn) {
  storeOneCard();
  const QString lost = writeOldImage(QStringLiteral("20200101-000000-000.jpeg"));
  ui.answers = {Button::Alternate};
  // Has to come before the list is opened. From then on opening returns before the cards are in,
  // which the checks up to the first waitFor rely on.
  app.cardList().readInBackground();
  app.applicationDidFinishLaunching();
  EXPECT_FALSE(app.cardList().dataReady());
  EXPECT_TRUE(app.cardList().records().isEmpty());
  EXPECT_EQ(collaborators.calls, QStringList{QStringLiteral("loadPelluxAccount")});
  const std::optional<PelluxError> refused =
      app.cardList().importImageFile(TestEnvironment::writeImageFile(folder + QStringLiteral("/card.png")));
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->description().contains(QStringLiteral("not loaded yet")));

  ASSERT_TRUE(waitFor([&] { return app.cardList().dataReady(); }));
  EXPECT_EQ(app.cardList().records().size(), 1);
  EXPECT_EQ(app.cardList().records()[0]->string(PelluxFileObject::key_localStatus()), QStringLiteral("Scanned"));
  EXPECT_EQ(collaborators.count(QStringLiteral("startScannerMonitor")), 1);
  EXPECT_EQ(ui.alertTitles(), QStringList{QStringLiteral("Please Log in PELLUX")});
  // The image is moved after the list is ready, so the move needs a wait of its own; looking for
  // the files straight away could be too early.
  ASSERT_TRUE(waitFor([&] { return app.progress().statusMessage().contains(QStringLiteral("lost+found")); }));
  EXPECT_FALSE(QFile::exists(lost));
  EXPECT_TRUE(QFile::exists(store.lostAndFoundFolder() + QStringLiteral("/20200101-000000-000.jpeg")));
}

// Quitting while the list is still being read saves nothing over it.
TEST_F(ControllerTest, QuittingWhileTheListIsReadSavesNothing) {
  storeOneCard();
  const qint64 before = TestEnvironment::inodeOf(store.recordsFilePath());
  {
    // A second controller on the same ui, preferences and store, so that the end of the block can
    // destroy it while its read may still be under way.
    PelluxClientAppDelegate window{ui, preferences, store};
    window.setCollaborators(collaborators.all());
    window.cardList().readInBackground();
    bool opened = false;
    window.cardList().openRecordStore([&] { opened = true; });
    window.applicationWillTerminate();
    EXPECT_FALSE(opened);
  }
  // Gives a late result of the read the chance to arrive after its window is gone; the file must
  // keep its inode even then.
  runEventLoopFor(0.2);
  EXPECT_EQ(TestEnvironment::inodeOf(store.recordsFilePath()), before);
}

TEST_F(ControllerTest, TheLogInSheetLogsInWithWhatItHolds) {
  app.applicationDidFinishLaunching();  // "Log in" is the default answer
  // The ui keeps the sheet's completion instead of showing a sheet, and the test plays the user by
  // calling it. The calls made during start-up are cleared first, so that the comparison sees just
  // what the sheet caused.
  ASSERT_TRUE(ui.accountCompletion);
  collaborators.calls.clear();
  ui.accountCompletion({QStringLiteral("hanako@example.jp"), QStringLiteral("secret")});
  // The account changes once the service accepts the log-in (the account side's own business).
  EXPECT_EQ(collaborators.calls, QStringList{QStringLiteral("logInAs(window) hanako@example.jp")});
}

// Cancelling the log-in sheet changes nothing of the account and resumes polling as the settings ask.
TEST_F(ControllerTest, CancellingTheLogInSheetResumesPolling) {
  app.accountState().setPelluxUser(QStringLiteral("taro@example.jp"));
  app.navigateToCheckAccountHit();
  ASSERT_TRUE(ui.accountCancel);
  collaborators.calls.clear();
  ui.accountCancel();
  EXPECT_EQ(app.accountState().pelluxUser(), QStringLiteral("taro@example.jp"));
  EXPECT_EQ(collaborators.calls, QStringList{QStringLiteral("startOrStopPelluxPollingIfNeeded")});
}

TEST_F(ControllerTest, StartUpWithAnAccountChecksIt) {
  app.accountState().setPelluxUser(QStringLiteral("taro@example.jp"));
  // A user name alone is no account; only with the password as well does start-up check the
  // account instead of asking to log in.
  EXPECT_FALSE(app.accountState().hasPelluxAccount());
  app.accountState().setPelluxPass(QStringLiteral("secret"));
  EXPECT_TRUE(app.accountState().hasPelluxAccount());
  app.applicationDidFinishLaunching();
  EXPECT_EQ(collaborators.count(QStringLiteral("getAccountInformation(window)")), 1);
  EXPECT_TRUE(ui.alerts.isEmpty());
}

TEST_F(ControllerTest, AFailedScannerMonitorOffersToTerminate) {
  // The account is complete so that no log-in alert adds a second title to the list compared
  // below.
  app.accountState().setPelluxUser(QStringLiteral("taro@example.jp"));
  app.accountState().setPelluxPass(QStringLiteral("secret"));
  collaborators.monitorFailure =
      PelluxError::pelluxErrorWithSystemFunction(QStringLiteral("udev_monitor_new_from_netlink"), 0);
  ui.answers = {Button::Alternate};
  app.applicationDidFinishLaunching();
  ASSERT_EQ(ui.alertTitles(), QStringList{QStringLiteral("Scanner Initialization Error")});
  EXPECT_EQ(ui.alerts[0].alternateButton, QStringLiteral("Terminate"));
  EXPECT_EQ(ui.quitCount, 1);
}

// An unreadable list is kept until the user sets it aside; the images of its cards stay where
// they are.
TEST_F(ControllerTest, AnUnreadableCardListCanBeSetAside) {
  writeUnreadableList();
  const QString image = writeOldImage(QStringLiteral("20200101-000000-000.jpeg"));
  // One answer for each opening: the first keeps the unreadable file, the second sets it aside.
  ui.answers = {Button::Default, Button::Alternate};
  app.cardList().openRecordStore();
  app.applicationWillResignActive();
  // Still the 20 bytes written above: after "keep", resigning must not save an empty list over the
  // file.
  EXPECT_EQ(QFile(store.recordsFilePath()).size(), 20);
  app.cardList().openRecordStore();
  EXPECT_EQ(ui.alertTitles(), (QStringList{QStringLiteral("The card list cannot be read"),
                                           QStringLiteral("The card list cannot be read")}));
  // Setting aside renames the file with a suffix. That frees the name records.plist, so the save
  // on the next line succeeds.
  EXPECT_EQ(QDir(folder + QStringLiteral("/data")).entryList({QStringLiteral("records.plist.unreadable-*")}).size(), 1);
  EXPECT_TRUE(app.cardList().saveRecords());
  // No card in the now empty list refers to this image, yet it must not go to lost+found, because
  // a card in the list set aside may need it.
  EXPECT_TRUE(QFile::exists(image));
}

TEST_F(ControllerTest, AnUnreadableCardListReadInTheBackgroundKeepsItsImages) {
  writeUnreadableList();
  const QString image = writeOldImage(QStringLiteral("20200101-000000-000.jpeg"));
  ui.answers = {Button::Alternate};  // set aside
  app.cardList().readInBackground();
  app.cardList().openRecordStore();
  ASSERT_TRUE(waitFor([&] { return app.cardList().dataReady(); }));
  EXPECT_EQ(ui.alertTitles(), QStringList{QStringLiteral("The card list cannot be read")});
  EXPECT_EQ(store.loadState(), RecordStore::LoadState::Missing) << "set aside";
  // Time for a move to lost+found in the background, were one started; without it the check could
  // pass too early.
  runEventLoopFor(0.2);
  EXPECT_TRUE(QFile::exists(image));
}

// The ui is given the change of angle with its sign reversed and whole turns dropped. From 0 to 90
// gives -90, from 90 to 270 gives -180, and from 270 to -90 is a change of -360, a full turn, so
// 0. The angle kept is the one last asked for, -90, not its equal 270.
TEST_F(ControllerTest, ImageViewTurnsByTheDifference) {
  app.cardList().setImageViewRotation(90);
  app.cardList().setImageViewRotation(270);
  app.cardList().setImageViewRotation(-90);
  EXPECT_EQ(ui.rotations, (QList<int>{-90, -180, 0}));
  EXPECT_EQ(app.cardList().currentImageViewRotation(), -90);
}

TEST_F(ControllerTest, ClassificationSelectionFiltersTheListAndNamesTheWindow) {
  preferences.setValue(QStringLiteral("ClassificationTags"),
                       QVariantList{QVariantMap{{QStringLiteral("uuid"), QStringLiteral("T1")},
                                                {QStringLiteral("name"), QStringLiteral("顧客")}}});
  app.cardList().openRecordStore();
  for (int i = 0; i < 3; ++i)
    ASSERT_FALSE(
        app.cardList().importImageFile(TestEnvironment::writeImageFile(folder + QStringLiteral("/card%1.png").arg(i))));
  // The first two of the three cards are selected; the third stays without a tag, to show what the
  // filter leaves out.
  ui.selection = app.cardList().records().mid(0, 2);
  app.selectClassificationHit();
  EXPECT_EQ(ui.classificationFirstSelection, std::nullopt);
  ui.classificationCompletion(QStringLiteral("T1"));

  // The same completion hook serves two purposes. After selectClassificationHit it gives the tag
  // to the selected cards; after showClassificationPreference it chooses the tag whose cards the
  // list shows.
  app.showClassificationPreference();
  ui.classificationCompletion(QStringLiteral("T1"));
  EXPECT_EQ(ui.titles.last(), QStringLiteral("Quillory - 顧客"));
  EXPECT_EQ(app.cardList().arrangedRecords(), app.cardList().records().mid(0, 2));
  // The search works within the chosen tag: the tag leaves cards 0 and 1, and the predicate
  // matches card 1 by its fileID, so one card remains.
  app.cardList().setFindPredicate([&](const Record& record) {
    return record.string(QStringLiteral("fileID")) == app.cardList().records()[1]->string(QStringLiteral("fileID"));
  });
  EXPECT_EQ(app.cardList().arrangedRecords(), app.cardList().records().mid(1, 1));
  // The tag and the search are separate filters, and both have to be lifted before the three cards
  // show again.
  app.resetClassification();
  app.cardList().setFindPredicate({});
  EXPECT_EQ(app.cardList().arrangedRecords(), app.cardList().records());
  EXPECT_EQ(ui.titles.last(), QStringLiteral("Quillory"));
  // Resetting removes the stored choice instead of keeping an empty one.
  EXPECT_FALSE(preferences.hasUserValue(QStringLiteral("ClassificationSelection")));

  // Read through a store of its own, so this checks what is on disk and not the app's cards in
  // memory. The test never asks for a save, so tagging must have saved the list.
  RecordList saved;
  RecordStore(folder + QStringLiteral("/data")).loadRecords(saved);
  EXPECT_EQ(saved[1]->string(QStringLiteral("local_classificationTag")), QStringLiteral("T1"));
  EXPECT_FALSE(saved[2]->contains(QStringLiteral("local_classificationTag")));
}

TEST_F(ControllerTest, ImportRefusesWhatIsNotAnImageAndUploadsWaitingCards) {
  const QString card = TestEnvironment::writeImageFile(folder + QStringLiteral("/card.JPG"));
  const QString text = folder + QStringLiteral("/notes.jpg");
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("meeting notes, not a card");
  // Closed now so that the text is on disk when the import reads the file.
  file.close();
  // Before the card list is loaded nothing is added, so a save cannot replace the stored cards.
  EXPECT_TRUE(app.cardList().importImageFile(card).has_value());
  app.cardList().openRecordStore();
  struct Case {
    const char* name;
    QString path;
  } cases[] = {
      {"a file without an image extension", QStringLiteral("/etc/hostname")},
      {"a missing file", QStringLiteral("/nonexistent/card.jpg")},
      {"text named as a JPEG", text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto refused = app.cardList().importImageFile(c.path);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), kPelluxError_Code_FileAccess);
  }
  EXPECT_TRUE(app.cardList().records().isEmpty());
  // Neither opening the empty store nor the refused imports may create the records file.
  EXPECT_FALSE(QFileInfo::exists(store.recordsFilePath()));

  app.accountState().setPelluxUser(QStringLiteral("taro@example.jp"));
  app.accountState().setPelluxPass(QStringLiteral("secret"));
  // The same picture as at the start is accepted now, since the refused import left no card
  // behind. Its extension in capitals is no obstacle.
  ASSERT_NO_FATAL_FAILURE(importWaitingCard(QStringLiteral("card.JPG")));
  ASSERT_EQ(collaborators.uploaded.size(), 1);
  // The card handed over for uploading stays locked after the import has returned.
  EXPECT_TRUE(app.cardList().locking().isLocked(collaborators.uploaded[0]));
  EXPECT_EQ(app.cardList().records(), collaborators.uploaded);
}

// Files dropped on the window: a picture whose bytes made a card before, under any name, is not
// made a card again, and the window is told which card it is.
TEST_F(ControllerTest, TheWindowSkipsAPictureImportedBefore) {
  app.cardList().openRecordStore();
  const QString card = TestEnvironment::writeImageFile(folder + QStringLiteral("/card.png"));
  const QString copy = folder + QStringLiteral("/card copy.png");
  ASSERT_TRUE(QFile::copy(card, copy));
  // Its bytes must differ from those of card.png, or it would be skipped as well.
  const QString other = TestEnvironment::writeImageFile(folder + QStringLiteral("/other.png"));
  QStringList outcomes;
  bool finished = false;
  // The outcomes come in the order of the paths. The first and third add a card; the second has
  // the bytes of the first under another name, and the fourth is the first path again, so both add
  // 0 and carry an error.
  app.cardList().importImageFiles(
      {card, copy, other, card},
      [&](const QString& path, int added, const std::optional<PelluxError>& error) {
        outcomes << QStringLiteral("%1 %2 %3")
                        .arg(QFileInfo(path).fileName())
                        .arg(added)
                        .arg(error ? error->message() : QString());
      },
      [&] { finished = true; });
  ASSERT_TRUE(waitFor([&] { return finished; }, 30000));
  ASSERT_EQ(app.cardList().records().size(), 2);
  // The message names the earlier card by its local file name, which is known only after the
  // import.
  const QString first = app.cardList().records()[0]->string(PelluxFileObject::key_localFilename());
  const QString again = QStringLiteral(" was imported already (card %1); it is not imported again.").arg(first);
  EXPECT_EQ(outcomes, (QStringList{QStringLiteral("card.png 1 "), QStringLiteral("card copy.png 0 ") + copy + again,
                                   QStringLiteral("other.png 1 "), QStringLiteral("card.png 0 ") + card + again}));
}

// A white card with lines of print, drawn into the picture at this place.
void drawCard(QImage& picture, const QRect& card) {
  QPainter painter(&picture);
  painter.fillRect(card, Qt::white);
  // Four bars, each shorter than the one above, in integer arithmetic. On a card of 330 × 200 at
  // the origin the first starts at y = 200 × 2 / 11 = 36 and is 231 wide, the last at y = 145 and
  // is 132 wide; each is 12 high.
  for (int line = 0; line < 4; ++line)
    painter.fillRect(card.x() + card.width() / 10, card.y() + card.height() * (2 + 2 * line) / 11,
                     card.width() * (7 - line) / 10, card.height() / 16, QColor(30, 30, 30));
}

// A 48-megapixel photo of a card on a desk imports the card; a photo without a card says so; a
// picture of just a card its camera marked as turned is stored upright; a few bytes of PNG that
// claim 40000 × 40000 pixels are refused by their header, naming the size, with nothing stored and
// nothing decoded.
TEST_F(ControllerTest, ImportTakesBigAndTurnedPhotosAndRefusesImagesTooLargeToRead) {
  app.cardList().openRecordStore();
  const QString big = folder + QStringLiteral("/big.jpg"), desk = folder + QStringLiteral("/desk.jpg");
  {
    // 8000 × 6000 pixels of 4 bytes take 192 MB, which the end of the block frees before the
    // import starts.
    QImage photo(8000, 6000, QImage::Format_RGB32);
    photo.fill(qRgb(120, 90, 60));
    // The bare desk is saved before the card is drawn into the same picture; the other way round,
    // desk.jpg would show a card too.
    ASSERT_TRUE(photo.save(desk, "JPEG", 80));
    drawCard(photo, QRect(2500, 2000, 3640, 2200));
    ASSERT_TRUE(photo.save(big, "JPEG", 80));
  }
  int added = 0;
  EXPECT_EQ(app.cardList().importImageFile(big, &added), std::nullopt);
  EXPECT_EQ(added, 1);
  // The variable still holds 1 from the import before, so the 0 below shows that an import without
  // a card sets it.
  const std::optional<PelluxError> noCard = app.cardList().importImageFile(desk, &added);
  ASSERT_TRUE(noCard);
  EXPECT_EQ(added, 0);
  EXPECT_TRUE(noCard->message().contains(QStringLiteral("No card was found"))) << noCard->message().toStdString();

  const QString turned = folder + QStringLiteral("/turned.jpg");
  {
    QImage photo(330, 200, QImage::Format_RGB32);
    drawCard(photo, photo.rect());
    QImageWriter writer(turned, "jpeg");
    // Writes only a mark into the file; its pixels stay 330 wide and 200 high.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(photo));
  }
  EXPECT_EQ(app.cardList().importImageFile(turned), std::nullopt);
  ASSERT_EQ(app.cardList().records().size(), 2);
  // Record 1 is the turned card, as desk.jpg added none. A quarter turn swaps the sides, so 330 ×
  // 200 is stored as 200 × 330.
  const QImage stored(*store.imagePathWithRecord(*app.cardList().records()[1]));
  EXPECT_EQ(stored.size(), QSize(200, 330)) << "stored upright";

  const QString bomb = folder + QStringLiteral("/bomb.png");
  {
    // Builds one PNG chunk: length, type, data, checksum. The length counts the data alone, while
    // the checksum covers type and data. QDataStream writes big-endian by default, as PNG
    // requires.
    const auto chunk = [](const QByteArray& type, const QByteArray& data) {
      QByteArray bytes;
      QDataStream out(&bytes, QIODevice::WriteOnly);
      out << quint32(data.size());
      const QByteArray checked = type + data;
      quint32 check = 0xFFFFFFFF;  // CRC-32, as PNG readers verify it
      for (const char byte : checked) {
        check ^= quint8(byte);
        // The term 0u - (check & 1) is all ones when the lowest bit is set and 0 otherwise, so the
        // polynomial is applied only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit) check = (check >> 1) ^ (0xEDB88320u & (0u - (check & 1)));
      }
      bytes += checked;
      // The append above went past the stream, whose position is still 4, just after the length.
      // Without the seek the checksum would overwrite the chunk's type.
      out.device()->seek(bytes.size());
      out << quint32(~check);
      return bytes;
    };
    QByteArray size;
    // The 13 bytes of a PNG header: width, height, 8 bits a sample, greyscale, then compression,
    // filter and interlacing, all 0.
    QDataStream(&size, QIODevice::WriteOnly)
        << quint32(40000) << quint32(40000) << quint8(8) << quint8(0) << quint8(0) << quint8(0) << quint8(0);
    // qCompress puts the unpacked length in 4 bytes before the zlib stream; PNG wants the stream
    // alone. It unpacks to 1 MiB, far less than the header claims.
    const QByteArray zeros = qCompress(QByteArray(1 << 20, '\0')).mid(4);  // a zlib stream, some kB
    QFile file(bomb);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", size) + chunk("IDAT", zeros) + chunk("IEND", {}));
  }
  const QStringList imagesBefore = QDir(folder + QStringLiteral("/data")).entryList(QDir::Files);
  const qint64 before = TestEnvironment::peakMemoryMiB(true);
  const std::optional<PelluxError> refused = app.cardList().importImageFile(bomb);
  // At one byte a pixel, 40000 × 40000 pixels would take about 1526 MiB, so decoding the picture
  // would break this limit.
  EXPECT_LT(TestEnvironment::peakMemoryMiB() - before, 1024);
  ASSERT_TRUE(refused);
  EXPECT_TRUE(PelluxError::messageWithPelluxError(*refused, true)
                  .contains(QStringLiteral("40000 × 40000 pixels is larger than Quillory reads.")))
      << PelluxError::messageWithPelluxError(*refused, true).toStdString();
  EXPECT_EQ(app.cardList().records().size(), 2);
  // Compares the names of the files in the data folder, so an image written before the refusal and
  // left behind would show.
  EXPECT_EQ(QDir(folder + QStringLiteral("/data")).entryList(QDir::Files), imagesBefore);
}

// With an unreadable card list kept, an import is refused before any file is written.
TEST_F(ControllerTest, NoImportWhileAnUnreadableCardListIsKept) {
  QDir().mkpath(folder + QStringLiteral("/data"));
  QFile file(store.recordsFilePath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<plist><array><dict>");
  file.close();
  ui.answers = {Button::Default};  // "Keep It"
  app.cardList().openRecordStore();
  const auto refused =
      app.cardList().importImageFile(TestEnvironment::writeImageFile(folder + QStringLiteral("/card.png")));
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->message().contains(QStringLiteral("cannot be read"))) << refused->message().toStdString();
  // The source picture lies outside the data folder, so a JPEG found here could only come from the
  // import.
  EXPECT_TRUE(QDir(folder + QStringLiteral("/data")).entryList({QStringLiteral("*.jpeg")}).isEmpty());
}

}  // namespace

namespace {

// Without its collaborators the controller says what is missing instead of doing nothing.
TEST_F(ControllerTest, MissingCollaboratorsSayTheyAreNotAvailable) {
  // Takes away the collaborators the fixture had set. The account is complete, so start-up goes on
  // to the account check and fails there instead of asking to log in.
  app.setCollaborators({});
  app.accountState().setPelluxUser(QStringLiteral("taro@example.jp"));
  app.accountState().setPelluxPass(QStringLiteral("secret"));
  SystemLogCapture log;
  app.applicationDidFinishLaunching();
  ASSERT_EQ(ui.alertTitles(),
            (QStringList{QStringLiteral("Scanner Initialization Error"), QStringLiteral("Account Check Error")}));
  EXPECT_TRUE(ui.alerts[0].message.contains(QStringLiteral("The scanner is not available.")));
  EXPECT_TRUE(ui.alerts[1].message.contains(QStringLiteral("The service account is not available.")));

  ASSERT_NO_FATAL_FAILURE(importWaitingCard(QStringLiteral("card.jpg")));
  EXPECT_TRUE(app.progress().statusMessage().startsWith(QStringLiteral("Upload ERROR: Uploading is not available yet")))
      << app.progress().statusMessage().toStdString();
  // The card itself is imported although its upload fails. It must not stay locked, and it keeps
  // its uploading flag, so it still counts as waiting for its upload.
  EXPECT_FALSE(app.cardList().locking().isLocked(app.cardList().records().last()));
  EXPECT_TRUE(app.cardList().records().last()->statusFlags() & StatusFlagUploading);
}

}  // namespace
