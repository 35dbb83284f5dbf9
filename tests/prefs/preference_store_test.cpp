/*
 * Checks the settings store in memory and on disk: types, defaults, typed reads, two writers,
 * damaged files, failed writes and threads. Each test has a path in a fresh folder, so settings
 * never pass from one to another. Changes return an optional error, so ASSERT_FALSE around one
 * means it succeeded. Where the file itself matters, a test opens a second store on the same path
 * or starts another process, as the first store would also answer from memory.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <thread>
#include <vector>

#include "QtPrinters.h"
#include "SampleSettings.h"
#include "TestEnvironment.h"
#include "base/SystemLog.h"
#include "prefs/PreferenceStore.h"

namespace {

// Nothing here makes the settings folder, so the store has to create it on its first write.
QString freshStorePath() { return TestEnvironment::freshFolder() + QStringLiteral("/settings/Quillory.plist"); }

// A file that cannot be opened reads as empty, the same as one without content.
QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(PreferenceStoreTest, EveryTypeSurvivesIntoANewProcess) {
  const QString path = freshStorePath();
  PreferenceStore store(path);
  const QVariantMap sample = sampleSettings();
  for (auto it = sample.cbegin(); it != sample.cend(); ++it) ASSERT_FALSE(store.setValue(it.key(), it.value()));

  QProcess reader;
  // PREFERENCE_READER is a string literal defined by the build that names the program. A separate
  // process shares no memory with this store, so it sees only what reached the file.
  reader.start(QStringLiteral(PREFERENCE_READER), {path});
  // Gives up after 30 seconds, and also fails when the program could not be started, in which case
  // its exit code would mean nothing.
  ASSERT_TRUE(reader.waitForFinished(30000));
  EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
}

TEST(PreferenceStoreTest, UserValuesWinOverDefaultsAndMissingValuesReadEmpty) {
  PreferenceStore store(freshStorePath());
  store.registerDefaults({{QStringLiteral("dpi"), 400}, {QStringLiteral("crop"), true}});
  // A second registration is merged into the first: dpi changes from 400 to 300, while crop, not
  // named again, stays true.
  store.registerDefaults({{QStringLiteral("dpi"), 300}});
  EXPECT_EQ(store.integerValue(QStringLiteral("dpi")), 300);
  ASSERT_FALSE(store.setValue(QStringLiteral("dpi"), 600));
  EXPECT_EQ(store.integerValue(QStringLiteral("dpi")), 600);
  EXPECT_TRUE(store.boolValue(QStringLiteral("crop")));
  ASSERT_FALSE(store.removeValue(QStringLiteral("dpi")));
  // Removing the user's 600 uncovers the default again, and it is the later 300, not the 400
  // registered first.
  EXPECT_EQ(store.integerValue(QStringLiteral("dpi")), 300);

  const QString missing = QStringLiteral("missing");
  EXPECT_FALSE(store.value(missing).isValid());
  EXPECT_FALSE(store.boolValue(missing));
  EXPECT_EQ(store.integerValue(missing), 0);
  EXPECT_EQ(store.doubleValue(missing), 0.0);
  // Text and data come back null, not just empty, so a caller can tell a missing value from an
  // empty one.
  EXPECT_TRUE(store.stringValue(missing).isNull());
  EXPECT_TRUE(store.dataValue(missing).isNull());
  EXPECT_TRUE(store.arrayValue(missing).isEmpty());
  EXPECT_TRUE(store.dictionaryValue(missing).isEmpty());
}

TEST(PreferenceStoreTest, TypedReadsConvertWhatMakesSense) {
  PreferenceStore store(freshStorePath());
  store.registerDefaults({{QStringLiteral("yes"), QStringLiteral("YES")},
                          {QStringLiteral("number"), QStringLiteral("42")},
                          {QStringLiteral("real"), 0.5},
                          {QStringLiteral("list"), QVariantList{1}}});
  EXPECT_TRUE(store.boolValue(QStringLiteral("yes")));
  EXPECT_EQ(store.integerValue(QStringLiteral("number")), 42);
  EXPECT_EQ(store.stringValue(QStringLiteral("real")), QStringLiteral("0.5"));
  // The fraction is cut off, not rounded up to 1.
  EXPECT_EQ(store.integerValue(QStringLiteral("real")), 0);
  // Containers are not turned into text, nor a list into a dictionary; such reads behave as if the
  // value were missing.
  EXPECT_TRUE(store.stringValue(QStringLiteral("list")).isNull());
  EXPECT_TRUE(store.dictionaryValue(QStringLiteral("list")).isEmpty());
}

TEST(PreferenceStoreTest, ChangesFromAnotherWriterAreKept) {
  const QString path = freshStorePath();
  PreferenceStore window(path);
  // Both stores are opened before anything is written, so neither has the other's changes from its
  // first load.
  PreferenceStore terminal(path);
  ASSERT_FALSE(window.setValue(QStringLiteral("a"), 1));
  ASSERT_FALSE(terminal.setValue(QStringLiteral("b"), 2));
  // By now the file holds b, which this store did not write. Saving only what it remembered itself
  // would drop b, so the write has to take in the file's current state.
  ASSERT_FALSE(window.setValue(QStringLiteral("c"), 3));
  EXPECT_EQ(PreferenceStore(path).userValues(),
            (QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("c"), 3}}));
  // That write also brought b into this store's own memory, without opening it again.
  EXPECT_EQ(window.integerValue(QStringLiteral("b")), 2);
}

TEST(PreferenceStoreTest, AnUnreadableFileIsMovedAsideNotOverwritten) {
  const QString path = freshStorePath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  const QByteArray damaged = "<plist><dict><key>half";
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
  }
  // The capture has to start before the store is made, because loading is what logs the line
  // counted below.
  SystemLogCapture log;
  PreferenceStore store(path);
  EXPECT_FALSE(store.loadError().isEmpty());
  EXPECT_EQ(log.lines().size(), 1);
  // Loading alone leaves the damaged file where it is; it is moved only when the next write needs
  // its place.
  EXPECT_EQ(contents(path), damaged);

  ASSERT_FALSE(store.setValue(QStringLiteral("k"), QStringLiteral("v")));
  const QStringList aside =
      QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("Quillory.plist.unreadable-*")});
  // ASSERT guards the aside[0] below, which needs the list to have an entry.
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(contents(QFileInfo(path).absolutePath() + u'/' + aside[0]), damaged);
  EXPECT_EQ(PreferenceStore(path).stringValue(QStringLiteral("k")), QStringLiteral("v"));
}

TEST(PreferenceStoreTest, AFailedWriteIsReportedAndTheValueStaysInMemory) {
  // The settings folder cannot be made because a plain file stands where it should be.
  const QString blocker = TestEnvironment::freshFolder() + QStringLiteral("/TARVO");
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  PreferenceStore store(blocker + QStringLiteral("/Quillory.plist"));
  // Started after the store is made, so the one line counted comes from the failed write.
  SystemLogCapture log;
  const auto error = store.setValue(QStringLiteral("new"), 2);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->code(), kPelluxError_Code_FileAccess);
  EXPECT_EQ(log.lines().size(), 1);
  EXPECT_EQ(store.integerValue(QStringLiteral("new")), 2);
}

TEST(PreferenceStoreTest, AValueTheFileCannotHoldIsRefused) {
  PreferenceStore store(freshStorePath());
  // The bell is a control character that XML 1.0 does not allow. Unlike after a failed write, the
  // value is not kept in memory either, as the last check shows.
  const auto error = store.setValue(QStringLiteral("bad"), QStringLiteral("bell\x07"));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->code(), kPelluxError_Code_Parameter);
  EXPECT_FALSE(store.value(QStringLiteral("bad")).isValid());
}

TEST(PreferenceStoreTest, ReadsAndWritesFromManyThreads) {
  PreferenceStore store(freshStorePath());
  store.registerDefaults({{QStringLiteral("shared"), 1}});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The store is shared by reference but t is copied, since the loop changes it while the
    // threads run.
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 50; ++i) {
        store.setValue(QStringLiteral("k%1").arg(t), i);
        EXPECT_EQ(store.integerValue(QStringLiteral("shared")), 1);
      }
    });
  }
  // Joining comes before the final reads, so each key has its last value, 49, and no thread
  // outlives the store.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(store.integerValue(QStringLiteral("k%1").arg(t)), 49);
}

}  // namespace
