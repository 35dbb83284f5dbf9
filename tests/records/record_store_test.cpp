/*
 * Drives RecordStore against real files in fresh folders: loading, saving, merging, migration,
 * image files and what happens when the file or folder is unusable. Two programs are played by two
 * stores on one folder; each loads, changes its own list and saves, and the later save has to
 * merge with the file as the earlier one left it. Results are mostly checked through a further
 * store that loads from disk, so nothing held in memory can hide a missing write. Whether a file
 * was rewritten is read from its inode, and log lines are counted with a SystemLogCapture that
 * sees only what is logged after it is made.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSet>

#include "CardStore.h"
#include "QtPrinters.h"
#include "RecordFixtures.h"
#include "base/SystemLog.h"
#include "prefs/PelluxClientPreference.h"
#include "records/PelluxFileObject.h"

namespace {

using P = PelluxFileObject;

// Runs a Python snippet with the file path as its argument; gives its error output on failure.
QString runPython(const char* script, const QString& path) {
  // An empty result means success, which is why callers test isEmpty(). waitForFinished() is also
  // false when the interpreter could not be started, so that case gives the same message as
  // running past 60 seconds.
  QProcess python;
  python.start(QStringLiteral(PYTHON3), {QStringLiteral("-c"), QString::fromUtf8(script), path});
  if (!python.waitForFinished(60000)) return QStringLiteral("python did not finish");
  return python.exitCode() == 0 ? QString() : QString::fromUtf8(python.readAllStandardError());
}

TEST(RecordStoreTest, AMissingStoreIsNotCreatedUntilTheFirstSave) {
  StoreFixture fixture;
  RecordList records{recordWithFlags(StatusFlagScanned)};
  // With no file to read, the load leaves the caller's list as it is: the one record is still
  // there afterwards and can be saved.
  fixture.store.loadRecords(records);
  EXPECT_EQ(fixture.store.loadState(), RecordStore::LoadState::Missing);
  EXPECT_EQ(records.size(), 1);
  // Checked before the save, because loading alone must not leave a file behind.
  EXPECT_FALSE(QFile::exists(fixture.recordsFile()));
  ASSERT_TRUE(fixture.store.saveRecords(records));
  RecordList loaded;
  fixture.store.loadRecords(loaded);
  ASSERT_EQ(loaded.size(), 1);
  EXPECT_EQ(loaded[0]->values(), records[0]->values());
}

// A form feed from a service answer or an edit: the card keeps U+FFFD in its place, the change is
// logged, and the list still saves.
TEST(RecordStoreTest, TextTheFileCannotHoldIsReplacedAndTheListStillSaves) {
  StoreFixture fixture;
  RecordList records{recordWithFlags(StatusFlagScanned)};
  // Done before the log capture starts, so that anything the load logs is not counted below.
  fixture.store.loadRecords(records);
  SystemLogCapture log;
  // One change with two texts to mend, the second inside a list inside the map. The literal is
  // split after \x01 because the b would otherwise be taken as a further hex digit.
  records[0]->setValue(P::key_localDigitizedAttributes(),
                       QVariantMap{{QStringLiteral("1"), QStringLiteral("Taro\fYamada")},
                                   {QStringLiteral("15"), QVariantList{QStringLiteral("a\x01"
                                                                                      "b")}}});
  const RecordRef built = makeRecord({{QStringLiteral("memo\x02"), QStringLiteral("ok")}});
  // Three texts were mended, two values in the map and one key in makeRecord(), yet two lines are
  // expected: a line stands for a changed record, not for each text.
  EXPECT_EQ(log.lines().size(), 2);
  EXPECT_TRUE(built->contains(QStringLiteral("memo\uFFFD")));
  ASSERT_TRUE(fixture.store.saveRecords(records));
  RecordList loaded;
  fixture.store.loadRecords(loaded);
  ASSERT_EQ(loaded.size(), 1);
  const QVariantMap fields = loaded[0]->value(P::key_localDigitizedAttributes()).toMap();
  EXPECT_EQ(fields.value(QStringLiteral("1")).toString(), QStringLiteral("Taro\uFFFDYamada"));
  EXPECT_EQ(fields.value(QStringLiteral("15")).toList().value(0).toString(), QStringLiteral("a\uFFFDb"));
}

// Two programs on one folder, each with its own store: every save takes in what the other saved.
TEST(RecordStoreTest, SavesMergeWhatAnotherProgramSavedMeanwhile) {
  StoreFixture fixture;
  // This save is the common starting point. A later merge can tell a card deleted by the other
  // side from one newly added here only by comparing with it.
  RecordList mine{recordWithFlags(StatusFlagScanned, QStringLiteral("kept.jpeg")),
                  recordWithFlags(StatusFlagScanned, QStringLiteral("gone.jpeg")),
                  recordWithFlags(StatusFlagScanned, QStringLiteral("both.jpeg"))};
  ASSERT_TRUE(fixture.store.saveRecords(mine));
  RecordStore other(fixture.folder);
  RecordList theirs;
  // Has to come before either side changes anything, so that both stores start from the same three
  // cards.
  other.loadRecords(theirs);
  int merges = 0;
  fixture.store.setMergeListener([&](const RecordList&) { ++merges; });
  auto names = [](const RecordList& list) {
    QStringList result;
    for (const RecordRef& record : list) result << record->string(P::key_localFilename());
    return result;
  };

  // They add a card, delete one, and change two; we add a card and change one of theirs too.
  theirs.append(recordWithFlags(StatusFlagScanned, QStringLiteral("theirs.jpeg")));
  // The list was kept, gone, both, theirs; without index 1 it is kept, both, theirs, so the next
  // two lines change "kept" and "both".
  theirs.removeAt(1);
  theirs[0]->setValue(P::key_localClassificationTag(), QStringLiteral("T1"));
  theirs[1]->setValue(P::key_localClassificationTag(), QStringLiteral("T2"));
  ASSERT_TRUE(other.saveRecords(theirs));
  mine.append(recordWithFlags(StatusFlagScanned, QStringLiteral("mine.jpeg")));
  // Our list still holds "gone", so index 2 is "both" here, the card the other side has changed as
  // well.
  mine[2]->setValue(P::key_localClassificationTag(), QStringLiteral("T3"));
  SystemLogCapture log;
  // The other store has saved by now, so this save finds a file it did not write and must merge
  // before writing. The result also goes back into mine, which is why the list is passed as a
  // variable and checked below.
  ASSERT_TRUE(fixture.store.saveRecords(mine));

  // "gone" disappears because the other side deleted it and we had not touched it. Our own cards
  // keep their order and the other side's new one follows them.
  EXPECT_EQ(names(mine), (QStringList{QStringLiteral("kept"), QStringLiteral("both"), QStringLiteral("mine"),
                                      QStringLiteral("theirs")}));
  EXPECT_EQ(mine[0]->string(P::key_localClassificationTag()), QStringLiteral("T1"));  // only they changed it
  EXPECT_EQ(mine[1]->string(P::key_localClassificationTag()), QStringLiteral("T3"));  // both did: ours, saved later
  // Only the last save had something to take in; the first one, made before the listener was set,
  // found no other program's work.
  EXPECT_EQ(merges, 1);
  EXPECT_EQ(log.lines().size(), 1);
  RecordList onDisk;
  RecordStore(fixture.folder).loadRecords(onDisk);
  EXPECT_EQ(names(onDisk), names(mine));
}

// Cards that exist only on the service have no image: they are known by their file id, so none
// of them is dropped or written twice, and a card that gained a file id since is still the same card.
TEST(RecordStoreTest, MergesKnowServiceOnlyCardsByTheirFileID) {
  StoreFixture fixture;
  auto tag = [](const RecordRef& record) { return record->string(P::key_localClassificationTag()); };
  // Looks at the image name as well as the file id, because the image card is asked for as "img"
  // although it has gained a file id.
  auto byID = [](const RecordList& list, const QString& id) -> RecordRef {
    for (const RecordRef& record : list)
      if (record->string(P::key_fileID()) == id || record->string(P::key_localFilename()) == id) return record;
    return nullptr;
  };
  // The indices count below: S1, S2 and S3 are 0 to 2, and the image card is 3.
  RecordList mine{P::recordWithFileID(QStringLiteral("S1"), QStringLiteral("acc")),
                  P::recordWithFileID(QStringLiteral("S2"), QStringLiteral("acc")),
                  P::recordWithFileID(QStringLiteral("S3"), QStringLiteral("acc")),
                  recordWithFlags(StatusFlagScanned, QStringLiteral("img.jpeg"))};
  ASSERT_TRUE(fixture.store.saveRecords(mine));
  RecordStore other(fixture.folder);
  RecordList theirs;
  other.loadRecords(theirs);

  // They change S1, delete S3, add a service-only card and give the image card its file id.
  theirs[0]->setValue(P::key_localClassificationTag(), QStringLiteral("T1"));
  // Without S3 the list is S1, S2, img, and S4 becomes index 3, so the file id set below goes to
  // the image card at index 2.
  theirs.removeAt(2);
  theirs.append(P::recordWithFileID(QStringLiteral("S4"), QStringLiteral("acc")));
  theirs[2]->setValue(P::key_fileID(), QStringLiteral("F-img"));
  ASSERT_TRUE(other.saveRecords(theirs));
  // We change S2 and the image card, and add service-only cards of our own.
  mine[1]->setValue(P::key_localClassificationTag(), QStringLiteral("T2"));
  // Our copy of this card still lacks the file id the other side gave it. If cards with an image
  // were matched by file id, the two copies would count as different cards and "img" would appear
  // twice.
  mine[3]->setValue(P::key_localClassificationTag(), QStringLiteral("T3"));
  mine.append(P::recordWithFileID(QStringLiteral("S5"), QStringLiteral("acc")));
  mine.append(P::recordWithFileID(QStringLiteral("S6"), QStringLiteral("acc")));
  ASSERT_TRUE(fixture.store.saveRecords(mine));

  RecordList onDisk;
  RecordStore(fixture.folder).loadRecords(onDisk);
  QStringList ids;
  for (const RecordRef& record : onDisk)
    ids << (record->string(P::key_localFilename()).isEmpty() ? record->string(P::key_fileID())
                                                             : record->string(P::key_localFilename()));
  // S3 was deleted over there and unchanged here, so it goes. S5 and S6 stay in our order, and S4,
  // new from the other side, is put last.
  EXPECT_EQ(ids, (QStringList{QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("img"), QStringLiteral("S5"),
                              QStringLiteral("S6"), QStringLiteral("S4")}));
  EXPECT_EQ(tag(byID(onDisk, QStringLiteral("S1"))), QStringLiteral("T1"));
  EXPECT_EQ(tag(byID(onDisk, QStringLiteral("S2"))), QStringLiteral("T2"));
  EXPECT_EQ(tag(byID(onDisk, QStringLiteral("img"))), QStringLiteral("T3"));  // changed on both sides: ours

  // The other program's next save takes ours in without doubling any card.
  theirs.append(P::recordWithFileID(QStringLiteral("S7"), QStringLiteral("acc")));
  ASSERT_TRUE(other.saveRecords(theirs));
  // Four cards of their own (S1, S2, img, S4), the new S7, and S5 and S6 taken in from the file
  // make seven; a larger number would mean a card was doubled.
  EXPECT_EQ(theirs.size(), 7);
}

QStringList imageNames(const RecordList& list) {
  QStringList result;
  for (const RecordRef& record : list) result << record->string(P::key_localFilename());
  return result;
}

// The window's way: each save is handed to the writer thread; the list keeps changing meanwhile.
TEST(RecordStoreTest, BackgroundSavesMergeAndKeepWhatChangedSinceTheHandOff) {
  StoreFixture fixture;
  RecordList mine{recordWithFlags(StatusFlagScanned, QStringLiteral("kept.jpeg")),
                  recordWithFlags(StatusFlagScanned, QStringLiteral("changed.jpeg")),
                  recordWithFlags(StatusFlagScanned, QStringLiteral("gone.jpeg"))};
  // Still written directly, as writeInBackground() comes later, so the other store surely finds
  // the file when it loads.
  ASSERT_TRUE(fixture.store.saveRecords(mine));
  RecordStore other(fixture.folder);
  RecordList theirs;
  other.loadRecords(theirs);
  theirs.removeAt(2);
  theirs[1]->setValue(P::key_localClassificationTag(), QStringLiteral("T1"));
  theirs.append(recordWithFlags(StatusFlagScanned, QStringLiteral("theirs.jpeg")));
  ASSERT_TRUE(other.saveRecords(theirs));

  // From here on saveRecords() hands the list over and returns, so its result no longer says that
  // the file has been written.
  fixture.store.writeInBackground();
  int merges = 0;
  fixture.store.setMergeListener([&](const RecordList&) { ++merges; });
  // We have changed nothing ourselves yet, but the write has to bring in the other side's
  // deletion, change and new card.
  ASSERT_TRUE(fixture.store.saveRecords(mine));
  // While that write runs: a change, a new card, and a save that waits for its turn.
  mine[0]->setValue(P::key_localClassificationTag(), QStringLiteral("T9"));
  mine.append(recordWithFlags(StatusFlagScanned, QStringLiteral("mine.jpeg")));
  ASSERT_TRUE(fixture.store.saveRecords(mine));
  // Needed before mine, merges or the file are looked at: once it returns, both writes are done
  // and their merges have reached the list.
  fixture.store.waitForWrites();

  EXPECT_EQ(imageNames(mine), (QStringList{QStringLiteral("kept"), QStringLiteral("changed"), QStringLiteral("mine"),
                                           QStringLiteral("theirs")}));
  EXPECT_EQ(mine[0]->string(P::key_localClassificationTag()), QStringLiteral("T9"));
  EXPECT_EQ(mine[1]->string(P::key_localClassificationTag()), QStringLiteral("T1"));
  // The second write follows our own first one, so it finds nothing foreign to merge.
  EXPECT_EQ(merges, 1);
  RecordList onDisk;
  RecordStore(fixture.folder).loadRecords(onDisk);
  EXPECT_EQ(imageNames(onDisk), imageNames(mine));
  // The change made after the hand-off has to be on disk too, which only the second, waiting save
  // can have brought there.
  EXPECT_EQ(onDisk[0]->values(), mine[0]->values());
}

// What a watcher of the data folder runs: another program's cards come in, and the file is
// rewritten only when this list has changes of its own (else two programs would wake each other).
TEST(RecordStoreTest, RefreshingTakesInOtherProgramsCardsAndWritesOnlyOwnChanges) {
  StoreFixture fixture;
  RecordList mine{recordWithFlags(StatusFlagScanned, QStringLiteral("a.jpeg"))};
  ASSERT_TRUE(fixture.store.saveRecords(mine));
  RecordStore other(fixture.folder);
  RecordList theirs;
  other.loadRecords(theirs);
  theirs.append(recordWithFlags(StatusFlagScanned, QStringLiteral("b.jpeg")));
  ASSERT_TRUE(other.saveRecords(theirs));
  // A save puts a new file in place of the old one, so an unchanged inode means that nobody has
  // written since.
  const qint64 theirWrite = TestEnvironment::inodeOf(fixture.recordsFile());

  // Takes in "b" but has no change of its own to save, so the file must remain the one the other
  // program wrote.
  fixture.store.refreshRecords(mine);
  EXPECT_EQ(imageNames(mine), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(TestEnvironment::inodeOf(fixture.recordsFile()), theirWrite);
  fixture.store.refreshRecords(mine);
  EXPECT_EQ(TestEnvironment::inodeOf(fixture.recordsFile()), theirWrite) << "nothing new: not even read";

  theirs.append(recordWithFlags(StatusFlagScanned, QStringLiteral("c.jpeg")));
  ASSERT_TRUE(other.saveRecords(theirs));
  // Now both sides have something new: "c" is in the file and the tag is only in our list, so this
  // refresh has to merge and also write.
  mine[0]->setValue(P::key_localClassificationTag(), QStringLiteral("T1"));
  fixture.store.refreshRecords(mine);
  RecordList onDisk;
  RecordStore(fixture.folder).loadRecords(onDisk);
  // An assertion that stops the test, because the next line reads the first element of a list that
  // might be empty.
  ASSERT_EQ(imageNames(onDisk), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
  EXPECT_EQ(onDisk[0]->string(P::key_localClassificationTag()), QStringLiteral("T1"));
}

TEST(RecordStoreTest, AFailedSaveIsReportedAndOverwritesNothing) {
  // The same failure must reach the listener in the same way, whether the write happens in the
  // call or on the writer thread.
  for (const bool background : {false, true}) {
    StoreFixture fixture;
    RecordList records{recordWithFlags(StatusFlagScanned, QStringLiteral("a.jpeg"))};
    // A good save first, so the store has every reason to expect a readable file when it saves
    // again.
    ASSERT_TRUE(fixture.store.saveRecords(records));
    QFile damaged(fixture.recordsFile());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<plist><array><dict>");  // another program's torn write
    damaged.close();
    QStringList failures;
    fixture.store.setFailureListener([&](const PelluxError& failure) { failures << failure.message(); });
    if (background) fixture.store.writeInBackground();
    fixture.store.saveRecords(records);
    // In the background case the failure is known only after the write was tried; without waiting,
    // the count below could still be 0.
    fixture.store.waitForWrites();
    ASSERT_EQ(failures.size(), 1) << background;
    EXPECT_TRUE(failures[0].contains(QStringLiteral("unreadable"))) << failures[0].toStdString();
    QFile kept(fixture.recordsFile());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // A save that cannot read the file cannot merge with it, so it has to leave the bytes alone
    // instead of replacing them with its own list.
    EXPECT_EQ(kept.readAll(), QByteArray("<plist><array><dict>"));
  }
}

TEST(RecordStoreTest, ImagesNoCardRefersToAreMovedAsideOnceSettled) {
  StoreFixture fixture;
  const auto image = [&](const QString& name, int minutesOld) {
    QFile file(fixture.folder + u'/' + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("jpeg");
    // Flushed before the time is set: bytes still in the buffer would be written on closing and
    // would move the modification time back to now.
    file.flush();
    file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesOld), QFileDevice::FileModificationTime);
  };
  QDir().mkpath(fixture.folder + QStringLiteral("/lost+found"));
  // Takes the name beforehand, so the image moved later has to get another one, orphan-2.jpeg, and
  // may not replace this file.
  QFile(fixture.folder + QStringLiteral("/lost+found/orphan.jpeg")).open(QIODevice::WriteOnly);  // an earlier one
  image(QStringLiteral("card.jpeg"), 60);
  image(QStringLiteral("orphan.jpeg"), 60);
  // As fresh as an image whose card is yet to be saved. No card refers to it, but because of its
  // age it must not be moved.
  image(QStringLiteral("being-stored.jpeg"), 0);
  RecordList records{recordWithFlags(StatusFlagScanned, QStringLiteral("card.jpeg"))};
  // Only card.jpeg is referred to; the hour-old orphan.jpeg is the one file that is both
  // unreferenced and settled.
  ASSERT_TRUE(fixture.store.saveRecords(records));

  RecordStore unreadable(fixture.folder);
  // The good list is kept under another name while the damaged one stands in its place, and is put
  // back further down.
  QFile::copy(fixture.recordsFile(), fixture.recordsFile() + QStringLiteral(".good"));
  QFile damaged(fixture.recordsFile());
  damaged.open(QIODevice::WriteOnly);
  damaged.write("<plist>");
  damaged.close();
  RecordList none;
  unreadable.loadRecords(none);
  // The list passed is empty, so by that alone each image would look unreferenced, card.jpeg
  // included. The failed load has to prevent the move.
  EXPECT_EQ(unreadable.moveUnreferencedImages(none), QStringList()) << "an unreadable list refers to nothing known";

  // QFile::rename() does not replace an existing file, so the damaged one has to be removed first.
  QFile::remove(fixture.recordsFile());
  QFile::rename(fixture.recordsFile() + QStringLiteral(".good"), fixture.recordsFile());
  RecordStore restarted(fixture.folder);
  RecordList loaded;
  restarted.loadRecords(loaded);
  EXPECT_EQ(restarted.moveUnreferencedImages(loaded), QStringList{QStringLiteral("orphan.jpeg")});
  EXPECT_EQ(QDir(fixture.folder).entryList({QStringLiteral("*.jpeg")}, QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("being-stored.jpeg"), QStringLiteral("card.jpeg")}));
  // In name order '-' comes before '.', so orphan-2.jpeg is listed ahead of orphan.jpeg.
  EXPECT_EQ(QDir(restarted.lostAndFoundFolder()).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("orphan-2.jpeg"), QStringLiteral("orphan.jpeg")}));
  EXPECT_EQ(restarted.moveUnreferencedImages(loaded), QStringList()) << "reported once";
}

TEST(RecordStoreTest, MigrationRewritesTheFileOnceAndNotAgain) {
  StoreFixture fixture;
  QDir().mkpath(fixture.folder);
  // A card without a record version and without the flag for digitized text, though its search tag
  // does hold text. That is what the migration has to notice.
  const RecordRef old = makeRecord({{P::key_localStatusFlag(), qlonglong(StatusFlagDownloaded)},
                                    {P::key_localDigitizedAttributesSearchTag(), QStringLiteral("山田\n")}});
  ASSERT_TRUE(storeCards(fixture.store, {old}));
  const qint64 before = TestEnvironment::inodeOf(fixture.recordsFile());

  RecordList records;
  // The load itself migrates: it completes the flags and the icon in memory and writes the file,
  // with no save called here.
  fixture.store.loadRecords(records);
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0]->statusFlags(), StatusFlagDownloaded | StatusFlagHasDigitizedText);
  EXPECT_EQ(records[0]->string(P::key_localStatusIcon()), QStringLiteral("Downloaded_icon.png"));
  const qint64 migrated = TestEnvironment::inodeOf(fixture.recordsFile());
  EXPECT_NE(migrated, before);

  RecordList again;
  // The version now in the file keeps a second load from migrating again; otherwise each start
  // would rewrite the list and wake other programs that watch it.
  RecordStore(fixture.folder).loadRecords(again);
  EXPECT_EQ(TestEnvironment::inodeOf(fixture.recordsFile()), migrated);
  EXPECT_EQ(again[0]->value(P::key_localRecordVersion()).toInt(), 1);
}

TEST(RecordStoreTest, AnUnreadableStoreSurvivesByteForByteUntilSetAside) {
  // Four ways to be unreadable: cut off in the middle, a record with no list around it, a list
  // element that is no record, and bytes that are no XML at all.
  const char* damaged[] = {"<plist><array><dict><key>fileID</key>", "<plist><dict/></plist>",
                           "<plist><array><string>not a record</string></array></plist>", "\xff\xfe garbage"};
  for (const char* bytes : damaged) {
    StoreFixture fixture;
    QDir().mkpath(fixture.folder);
    writeBytes(fixture.recordsFile(), bytes);
    SystemLogCapture log;
    RecordList records{recordWithFlags(StatusFlagScanned)};
    // The fixture has already loaded once with no file there, so this second load must replace the
    // state Missing with Unreadable.
    fixture.store.loadRecords(records);
    EXPECT_EQ(fixture.store.loadState(), RecordStore::LoadState::Unreadable) << bytes;
    EXPECT_TRUE(fixture.store.loadProblem().contains(fixture.recordsFile()));
    // The failed load leaves the caller's list alone, so the card in it can still be saved once
    // the damaged file is out of the way.
    EXPECT_EQ(records.size(), 1);
    // Saving is refused while the state is Unreadable, as it would replace a file whose cards
    // might still be recovered by hand.
    EXPECT_FALSE(fixture.store.saveRecords(records));
    EXPECT_EQ(fileBytes(fixture.recordsFile()), QByteArray(bytes));
    EXPECT_GE(log.lines().size(), 2);

    // Gives the damaged file's new path, under which its bytes are unchanged, and lifts the block
    // so that the save below succeeds.
    const std::optional<QString> aside = fixture.store.setAsideUnreadableRecords();
    ASSERT_TRUE(aside.has_value());
    EXPECT_EQ(fileBytes(*aside), QByteArray(bytes));
    EXPECT_TRUE(fixture.store.saveRecords(records));
  }
}

TEST(RecordStoreTest, NewRecordsTakeTheirFlagsAndSnapshotFromTheSettings) {
  // Each setting adds one bit of its own to 0x2000000: upload adds 0x4000 and export 0x20000000,
  // so both together give 0x22004000. Only the upload bit changes the status name.
  struct Case {
    bool autoUpload, autoExport;
    quint32 flags;
    const char* status;
  } cases[] = {
      {false, false, 0x2000000, "Scanned"},
      {true, false, 0x2004000, "Uploading"},
      {false, true, 0x22000000, "Scanned"},
      {true, true, 0x22004000, "Uploading"},
  };
  for (const Case& c : cases) {
    StoreFixture fixture;
    fixture.preferences.setValue(QStringLiteral("AutoUploadToPellux"), c.autoUpload);
    fixture.preferences.setValue(QStringLiteral("AutoExportToAdressbook"), c.autoExport);
    fixture.preferences.setValue(QStringLiteral("ImageRotationDegrees"), 90);
    fixture.preferences.setValue(QStringLiteral("ClassificationSelection"), QStringLiteral("TAG-1"));
    fixture.preferences.setValue(QStringLiteral("AddressBookGroupName"), QStringLiteral("名刺"));
    // The settings are copied into the record at this moment, which is why they are all set
    // beforehand. The bytes are no complete JPEG; they are stored as given.
    const RecordRef record = fixture.store.recordWithImageData(QByteArray("\xff\xd8 jpeg"), fixture.preferences);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->statusFlags(), c.flags);
    EXPECT_EQ(P::statusName(record->statusFlags()), QLatin1String(c.status));
    EXPECT_EQ(record->value(P::key_localImageRotation()).toInt(), 90);
    EXPECT_EQ(record->string(P::key_localClassificationTag()), QStringLiteral("TAG-1"));
    // Of the five settings made above only the group name belongs in the export properties; the
    // whole map is compared, so an extra entry would fail.
    EXPECT_EQ(record->value(P::key_exportProperties()).toMap(),
              (QVariantMap{{QStringLiteral("AddressBookGroupName"), QStringLiteral("名刺")}}));
    EXPECT_EQ(record->string(P::key_fileID()).size(), 36);
    EXPECT_EQ(fixture.store.jpegDataWithRecord(*record), QByteArray("\xff\xd8 jpeg"));
  }
}

TEST(RecordStoreTest, WithoutASelectionOrSettingsNewRecordsCarryNeither) {
  StoreFixture fixture;
  // An empty selection counts as none: the key must be left out of the record, not stored with an
  // empty text.
  fixture.preferences.setValue(QStringLiteral("ClassificationSelection"), QString());
  const RecordRef record = fixture.store.recordWithImageData(QByteArray("x"), fixture.preferences);
  EXPECT_FALSE(record->contains(P::key_localClassificationTag()));
  EXPECT_FALSE(record->contains(P::key_exportProperties()));
  // Without image bytes no record is made, and the caller gets a null reference.
  EXPECT_FALSE(fixture.store.recordWithImageData(QByteArray(), fixture.preferences));
}

TEST(RecordStoreTest, ImageNamesAreUniqueAndChronological) {
  StoreFixture fixture;
  QStringList names;
  // Forty images in quick succession can fall into the same millisecond, the finest part of the
  // name, so the store has to keep their names apart and rising by itself.
  for (int i = 0; i < 40; ++i) names << QFileInfo(*fixture.store.storeImageData(QByteArray::number(i))).fileName();
  QStringList sorted = names;
  sorted.sort();
  // The digits have fixed widths, as in 20260401-093015-250.jpeg, so sorting as text equals
  // sorting by time, and the order of storing must already be the sorted one.
  EXPECT_EQ(sorted, names);
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
  EXPECT_TRUE(names[0].contains(QRegularExpression(QStringLiteral("^\\d{8}-\\d{6}-\\d{3}\\.jpeg$"))))
      << names[0].toStdString();
  // The eighth image still holds its own content, so no later one was written over it.
  EXPECT_EQ(fileBytes(fixture.folder + u'/' + names[7]), QByteArray("7"));
}

TEST(RecordStoreTest, WithoutADataFolderNothingIsStoredAndFailuresAreLogged) {
  // A plain file stands where a parent folder is needed, so the data folder cannot be created,
  // whatever rights the user running the test has.
  const QString blocker = TestEnvironment::freshFolder() + QStringLiteral("/TARVO");
  writeBytes(blocker, "a file where the folder should be");
  RecordStore store(blocker + QStringLiteral("/Quillory"));
  PreferenceStore preferences(TestEnvironment::freshFolder() + QStringLiteral("/Quillory.plist"));
  SystemLogCapture log;
  EXPECT_FALSE(store.recordWithImageData(QByteArray("x"), preferences));
  EXPECT_FALSE(storeCards(store, {recordWithFlags(StatusFlagScanned)}));
  // One line for each of the two failed calls. The test stops here if they are missing, because
  // the first line is read next.
  ASSERT_EQ(log.lines().size(), 2);
  EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("ERROR: Failed to access ")));
}

TEST(RecordStoreTest, InteroperatesWithPythonPlistlib) {
  StoreFixture fixture;
  QDir().mkpath(fixture.folder);
  // A file from another writer, with each kind of value a property list knows. The record already
  // carries version 1, so loading it asks for no migration that would change its flags.
  const QString written = runPython(R"(
import plistlib, sys, datetime
records = [{
    "local_recordVersion": 1, "local_statusFlag": 0x10002400, "fileID": "F-1",
    "local_editable": True, "local_scannedTime": datetime.datetime(2026, 1, 2, 3, 4, 5),
    "local_digitizedAttributes": {"1": "山田 太郎", "3": "株式会社タルボ"},
    "blob": b"\x00\x01\xff", "list": [1, "x", False], "big": 2**40, "real": 1.5, "text": "a & b < c\n",
}]
with open(sys.argv[1], "wb") as f:
    plistlib.dump(records, f)
)",
                                    fixture.recordsFile());
  ASSERT_TRUE(written.isEmpty()) << written.toStdString();

  RecordList records;
  fixture.store.loadRecords(records);
  ASSERT_EQ(records.size(), 1);
  const Record& record = *records[0];
  // plistlib writes a date without a time zone as if it were UTC, so the same clock time has to
  // come back in UTC.
  EXPECT_EQ(record.value(QStringLiteral("local_scannedTime")).toDateTime(),
            QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
  EXPECT_EQ(record.value(QStringLiteral("local_editable")), true);
  EXPECT_EQ(record.value(QStringLiteral("blob")).toByteArray(), QByteArray("\x00\x01\xff", 3));
  // 2**40 is 1099511627776, too large for 32 bits, so a reader that went through int would lose
  // it.
  EXPECT_EQ(record.value(QStringLiteral("big")).toLongLong(), 1LL << 40);
  EXPECT_EQ(record.value(QStringLiteral("text")).toString(), QStringLiteral("a & b < c\n"));
  EXPECT_EQ(record.value(P::key_localDigitizedAttributes()).toMap().value(QStringLiteral("1")),
            QStringLiteral("山田 太郎"));

  records[0]->setValue(QStringLiteral("added"), QStringLiteral("値"));
  // XML parsers turn a bare CR LF into LF, so Python sees the carriage return again only if the
  // writer escapes it.
  records[0]->setValue(QStringLiteral("crlf"), QStringLiteral("line\r\nnext"));
  // The half second is there to be dropped: the check below expects exactly 10:00:00, as dates are
  // saved in whole seconds.
  records.append(makeRecord({{QStringLiteral("when"), QDateTime(QDate(2026, 12, 11), QTime(10, 0, 0, 500), Qt::UTC)}}));
  ASSERT_TRUE(fixture.store.saveRecords(records));
  // Python compares the values it wrote itself as well as the added ones, so loading and saving
  // again may not alter types either: True must not become 1, nor the bytes text.
  const QString checked = runPython(R"(
import plistlib, sys, datetime
with open(sys.argv[1], "rb") as f:
    records = plistlib.load(f)
r = records[0]
assert r["local_scannedTime"] == datetime.datetime(2026, 1, 2, 3, 4, 5), r
assert r["local_editable"] is True and r["blob"] == b"\x00\x01\xff" and r["big"] == 2**40
assert r["real"] == 1.5 and r["list"] == [1, "x", False] and r["text"] == "a & b < c\n"
assert r["local_digitizedAttributes"] == {"1": "山田 太郎", "3": "株式会社タルボ"}
assert r["added"] == "値" and r["crlf"] == "line\r\nnext" and r["local_statusFlag"] == 0x10002400
assert records[1]["when"] == datetime.datetime(2026, 12, 11, 10, 0, 0), records[1]
)",
                                    fixture.recordsFile());
  EXPECT_TRUE(checked.isEmpty()) << checked.toStdString();
}

}  // namespace
