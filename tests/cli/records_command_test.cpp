/*
 * Drives the import, list, recover and config commands as separate processes and checks that the
 * card list on disk survives what is done to it. A run's exit code and output are compared with
 * the files in its data folder or with a later list run, so that a card counts as stored only when
 * another process can see it. The cases go from a plain import through a damaged list, programs
 * writing at once and repeated pictures to processes killed in the middle of an import.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include "CardStore.h"
#include "CliRunner.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"

namespace {

// The bytes are written as they are and need not be a picture: the PDF stub below relies on that
// to be refused.
QString writeImage(const QString& name, const QByteArray& bytes) {
  const QString path = TestEnvironment::freshFolder() + u'/' + name;
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return path;
}

// A file that cannot be opened reads as empty, so comparing it with bytes that are not empty fails
// the test.
QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(RecordsCommandTest, ImportedCardsListWithEveryKey) {
  CliRunner cli;
  const QString card = TestEnvironment::writeImageFile(TestEnvironment::freshFolder() + QStringLiteral("/card.PNG"));
  // One good and one bad file in the same import: the bad one sets exit code 1, but the good one
  // must still be stored, as the list of one record shows.
  const CliRun imported = cli.run({QStringLiteral("import"), card, writeImage(QStringLiteral("notes.pdf"), "%PDF")});
  EXPECT_EQ(imported.exitCode, 1);
  EXPECT_TRUE(imported.err.contains(QStringLiteral("notes.pdf is not an image file"))) << imported.err.toStdString();

  const CliRun listed = cli.run({QStringLiteral("list"), QStringLiteral("--json")});
  ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
  const QJsonArray records = QJsonDocument::fromJson(listed.out.toUtf8()).array();
  ASSERT_EQ(records.size(), 1);
  const QJsonObject record = records[0].toObject();
  EXPECT_EQ(record.value(QStringLiteral("local_statusFlag")).toInteger(), 0x2004000);
  EXPECT_EQ(record.value(QStringLiteral("local_status")).toString(), QStringLiteral("Uploading"));
  EXPECT_EQ(record.value(QStringLiteral("fileID")).toString().size(), 36);
  EXPECT_EQ(record.value(QStringLiteral("local_digitizedAttributes")).toObject(), QJsonObject());
  EXPECT_TRUE(
      QDateTime::fromString(record.value(QStringLiteral("local_scannedTime")).toString(), Qt::ISODateWithMs).isValid());
  EXPECT_TRUE(record.value(QStringLiteral("local_scannedTime")).toString().endsWith(QStringLiteral(".000Z")));
  // The record holds a path relative to the data folder. The stored copy is named .jpeg even
  // though the source is a .PNG, and its bytes are those of the source, not converted.
  const QString image =
      cli.dataHome() + QStringLiteral("/TARVO/Quillory/") + record.value(QStringLiteral("local_filepath")).toString();
  EXPECT_TRUE(image.endsWith(QStringLiteral(".jpeg")));
  EXPECT_EQ(contents(image), contents(card));

  const CliRun lines = cli.run({QStringLiteral("list")});
  EXPECT_EQ(lines.out, record.value(QStringLiteral("local_filename")).toString() + QStringLiteral("\tUploading\n"));
}

TEST(RecordsCommandTest, AnUnreadableCardListIsNeverOverwritten) {
  CliRunner cli;
  const QString folder = cli.dataHome() + QStringLiteral("/TARVO/Quillory");
  QDir().mkpath(folder);
  const QString file = folder + QStringLiteral("/records.plist");
  // The XML stops inside a string element, as a half-written file would.
  const QByteArray damaged("<?xml version=\"1.0\"?><plist><array><dict><key>fileID</key><string>A");
  {
    // The enclosing block closes the file, so the bytes are on disk before the program is started.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(damaged);
  }
  const QString card = TestEnvironment::writeImageFile(TestEnvironment::freshFolder() + QStringLiteral("/card.jpg"));
  for (const QStringList& arguments :
       {QStringList{QStringLiteral("list")}, QStringList{QStringLiteral("import"), card}}) {
    const CliRun run = cli.run(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot be read"))) << run.err.toStdString();
    // The terminal cannot answer the window's question: it names its own command instead.
    EXPECT_FALSE(run.out.contains(QStringLiteral("Set it aside"))) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("quillory-cli recover"))) << run.err.toStdString();
    // Compared after each command, so a list run that rewrote the file would be caught as well as
    // an import.
    EXPECT_EQ(contents(file), damaged);
  }
  // The refused import must not leave a copied picture behind, since no record would refer to it.
  EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.jpeg")}).isEmpty());

  const CliRun recovered = cli.run({QStringLiteral("recover")});
  EXPECT_EQ(recovered.exitCode, 0) << recovered.err.toStdString();
  const QStringList aside = QDir(folder).entryList({QStringLiteral("records.plist.unreadable-*")});
  ASSERT_EQ(aside.size(), 1);
  // Recovering moves the damaged list aside with its bytes unchanged. The import after it starts a
  // new list, which therefore holds exactly one card.
  EXPECT_EQ(contents(folder + u'/' + aside[0]), damaged);
  EXPECT_EQ(cli.run({QStringLiteral("import"), card}).exitCode, 0);
  EXPECT_EQ(cli.run({QStringLiteral("list")}).out.count(u'\n'), 1);
}

}  // namespace

namespace {

// Several programs on one card list: two imports at once lose no card, and two settings writers
// at once lose no key.
TEST(RecordsCommandTest, ProgramsWritingAtOnceLoseNothing) {
  CliRunner cli;
  const QString folder = TestEnvironment::freshFolder();
  // Two argument lists, filled in turn by i % 2: card0, card2 and so on go to the first, card1,
  // card3 and so on to the second, eight pictures each. The pictures must differ, because a
  // repeated one would be skipped and the count of 16 missed.
  QList<QStringList> imports{{QStringLiteral("import")}, {QStringLiteral("import")}};
  for (int i = 0; i < 16; ++i)
    imports[i % 2] << TestEnvironment::writeImageFile(folder + QStringLiteral("/card%1.png").arg(i));
  for (const CliRun& run : cli.runTogether(imports)) EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(cli.run({QStringLiteral("list")}).out.count(u'\n'), 16);

  // Both programs in a round add a different key to the same settings, so one that saved a copy
  // read before the other's write would drop the other's key. The listing after 30 rounds must
  // show all 60 keys, which also catches one dropped later than its own round.
  for (int i = 0; i < 30; ++i) {
    const QList<CliRun> runs = cli.runTogether(
        {{QStringLiteral("config"), QStringLiteral("first%1").arg(i), QStringLiteral("1"), QStringLiteral("--force")},
         {QStringLiteral("config"), QStringLiteral("second%1").arg(i), QStringLiteral("2"),
          QStringLiteral("--force")}});
    for (const CliRun& run : runs) EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  }
  const QString listed = cli.run({QStringLiteral("config"), QStringLiteral("--list")}).out;
  for (int i = 0; i < 30; ++i) {
    EXPECT_TRUE(listed.contains(QStringLiteral("first%1 = 1 (user)").arg(i))) << i;
    EXPECT_TRUE(listed.contains(QStringLiteral("second%1 = 2 (user)").arg(i))) << i;
  }
}

// A picture that made a card before, under its name or another, makes no second card unless asked
// to; a file given twice in one import is found as well.
TEST(RecordsCommandTest, APictureImportedBeforeIsSkippedUnlessAskedAgain) {
  CliRunner cli;
  const QString folder = TestEnvironment::freshFolder();
  const QString card = TestEnvironment::writeImageFile(folder + QStringLiteral("/card.png"));
  const QString copy = folder + QStringLiteral("/copy of card.png");
  ASSERT_TRUE(QFile::copy(card, copy));
  const QString other = TestEnvironment::writeImageFile(folder + QStringLiteral("/other.png"));
  ASSERT_EQ(cli.run({QStringLiteral("import"), card}).exitCode, 0);
  const QString first = cli.run({QStringLiteral("list")}).out.section(u'\t', 0, 0);
  // The rows share one store and depend on their order. It starts with one card; the first two
  // rows add none, the third adds other.png once although it is given twice, making 2, and --again
  // adds the copy, making 3.
  const struct {
    QStringList arguments;
    int exitCode;
    int cards;            // in the list afterwards
    const char* skipped;  // the file said to be imported already, if any
  } cases[] = {
      {{card}, 1, 1, "card.png"},
      {{copy}, 1, 1, "copy of card.png"},
      {{other, other}, 1, 2, "other.png"},
      {{QStringLiteral("--again"), copy}, 0, 3, nullptr},
  };
  for (const auto& [arguments, exitCode, cards, skipped] : cases) {
    const CliRun run = cli.run(QStringList{QStringLiteral("import")} + arguments);
    EXPECT_EQ(run.exitCode, exitCode) << arguments.join(u' ').toStdString() << ": " << run.err.toStdString();
    EXPECT_EQ(cli.run({QStringLiteral("list")}).out.count(u'\n'), cards) << arguments.join(u' ').toStdString();
    if (!skipped) continue;
    EXPECT_TRUE(run.err.contains(QStringLiteral("%1 was imported already").arg(QLatin1String(skipped))))
        << run.err.toStdString();
    // For other.png the earlier card was made within the same run, so its name is not the one kept
    // in first.
    if (arguments.first() != other) {
      EXPECT_TRUE(run.err.contains(QStringLiteral("(card %1)").arg(first))) << run.err.toStdString();
    }
  }
}

// Killed at any moment while importing into a store of 2,000 cards, 50 times: the store always
// loads, and every card whose import had returned (and printed its line) is in it. The moments
// come from a fixed seed, so a failure can be run again.
TEST(RecordsCommandTest, AKillAtAnyMomentLosesNoImportedCard) {
  CliRunner cli;
  RecordList cards;
  for (int i = 0; i < 2000; ++i) {
    RecordRef card = PelluxFileObject::pelluxFileObject();
    PelluxFileObject::setImagePath(QStringLiteral("earlier-%1.jpeg").arg(i), *card);
    card->setValue(PelluxFileObject::key_localDigitizedAttributes(),
                   QVariantMap{{QStringLiteral("1"), QStringLiteral("山田 太郎 %1").arg(i)},
                               {QStringLiteral("3"), QStringLiteral("株式会社タルボ商事")}});
    cards.append(card);
  }
  RecordStore earlier(cli.cardFolder());
  ASSERT_TRUE(storeCards(earlier, cards));
  const QString image = TestEnvironment::writeImageFile(TestEnvironment::freshFolder() + QStringLiteral("/card.png"));
  // The same picture 40 times: without --again only the first would make a card.
  const QStringList imports = QStringList{QStringLiteral("import"), QStringLiteral("--again")} + QStringList(40, image);
  // One run to its end tells how long the imports take on this build (a sanitizer build is many
  // times slower), so the kills fall within the run.
  QElapsedTimer clock;
  clock.start();
  const CliRun whole = cli.run(imports);
  ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
  // The lower limit keeps the range for the random delay, 50 ms up to just below window, wide even
  // when the whole run is quick.
  const int window = int(std::max<qint64>(1200, clock.elapsed()));
  QSet<QString> imported;
  // Takes the card name from a line, the part between the first ": " and the next tab, so
  // "card.png: a.jpeg" followed by a tab and more text gives "a.jpeg". Lines without ": " are
  // passed over.
  const auto takeLines = [&imported](const QByteArray& output) {
    for (const QByteArray& line : output.split('\n'))
      if (const qsizetype at = line.indexOf(": "); at > 0)
        imported.insert(QString::fromUtf8(line.mid(at + 2).split('\t')[0]));
  };
  takeLines(whole.out.toUtf8());
  QRandomGenerator moments(860);
  for (int kill = 0; kill < 50; ++kill) {
    QProcess importing;
    cli.start(importing, imports);
    ASSERT_TRUE(importing.waitForStarted());
    QThread::msleep(moments.bounded(50, window));
    // On Unix this sends SIGKILL, which the program cannot catch, so it gets no chance to finish a
    // write or tidy up.
    importing.kill();
    importing.waitForFinished();
    // Lines printed before the kill are still in the pipe, and each one is a promise that its card
    // was stored.
    takeLines(importing.readAllStandardOutput());
    RecordStore store(cli.cardFolder());
    RecordList loaded;
    store.loadRecords(loaded);
    ASSERT_EQ(store.loadState(), RecordStore::LoadState::Loaded)
        << "kill " << kill << ": " << store.loadProblem().toStdString();
    QSet<QString> names;
    for (const RecordRef& record : loaded) names.insert(record->string(PelluxFileObject::key_localFilename()));
    // The set of promised names grows over all rounds, so a card lost in a later round than the
    // one that imported it is found too.
    ASSERT_TRUE(names.contains(imported)) << "kill " << kill << ": " << (imported - names).size() << " lost";
    ASSERT_EQ(names.size(), loaded.size()) << "no card twice";
  }
  // The complete run gave 40 names, so the 50 killed runs together must have added more than 50,
  // over one each on average; otherwise most kills would have hit before any card was stored.
  EXPECT_GT(imported.size(), 40 + 50) << "the kills came too early to tell";
}

}  // namespace
