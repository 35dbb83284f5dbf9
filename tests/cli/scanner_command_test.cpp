#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QtGlobal>
#include <csignal>

#include "CliRunner.h"
#include "QtPrinters.h"
#include "SimulatedCards.h"
#include "SimulatorFolder.h"
#include "TestEnvironment.h"

namespace {

// A simulated scanner in a folder of its own, chosen through the environment the runs inherit.
class ScannerCommandTest : public testing::Test {
 protected:
  ScannerCommandTest() : folder(SimulatorFolder::create()) { qputenv("TS860_SIMULATOR", folder.toLocal8Bit()); }
  ~ScannerCommandTest() override { qunsetenv("TS860_SIMULATOR"); }

  void touch(const QString& name) const { ASSERT_TRUE(SimulatorFolder::write(folder, name, {})); }

  QString folder;
  CliRunner cli;
};

TEST_F(ScannerCommandTest, ReadCalibrateCleanAndStatus) {
  QImage card(910, 550, QImage::Format_Grayscale8);
  card.fill(220);
  ASSERT_TRUE(card.save(folder + QLatin1String("/hopper/a-card.png")));
  touch(QStringLiteral("hopper/calibration"));
  touch(QStringLiteral("hopper/cleaning"));
  const QString bitmap = TestEnvironment::freshFolder() + QLatin1String("/card.bmp");

  CliRun run = cli.run({QStringLiteral("scanner"), QStringLiteral("read"), QStringLiteral("--bmp"), bitmap});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("Waiting for a card"))) << run.out.toStdString();
  EXPECT_EQ(QImage(bitmap, "BMP").size(), QSize(868, 1480));

  run = cli.run({QStringLiteral("scanner"), QStringLiteral("calibrate")});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(cli.run({QStringLiteral("config"), QStringLiteral("ts860_xoffset")}).out.trimmed(), QStringLiteral("81"));

  run = cli.run({QStringLiteral("scanner"), QStringLiteral("clean")});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("Cleaning finished."))) << run.out.toStdString();

  run = cli.run({QStringLiteral("scanner"), QStringLiteral("status")});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral(", attached."))) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("Calibration: calibrated, the card window starts at sensor pixel 81.")))
      << run.out.toStdString();
  EXPECT_EQ(QDir(folder + QLatin1String("/done")).entryList(QDir::Files).size(), 3);
}

TEST_F(ScannerCommandTest, AMissingScannerAndWrongUsage) {
  QFile::remove(folder + QLatin1String("/attached"));
  // Each command that needs the scanner says plainly that none is connected, the scan too, which
  // would otherwise first ask for a calibration that cannot run either.
  const QString bitmap = TestEnvironment::freshFolder() + QLatin1String("/card.bmp");
  const QStringList needScanner[] = {
      {QStringLiteral("scanner"), QStringLiteral("read"), QStringLiteral("--bmp"), bitmap},
      {QStringLiteral("scanner"), QStringLiteral("calibrate")},
      {QStringLiteral("scanner"), QStringLiteral("clean")},
      {QStringLiteral("scan")},
      {QStringLiteral("scan"), QStringLiteral("--test"), TestEnvironment::freshFolder() + QLatin1String("/t.jpg")},
  };
  for (const QStringList& arguments : needScanner) {
    const CliRun run = cli.run(arguments);
    EXPECT_EQ(run.exitCode, 1) << arguments.join(u' ').toStdString();
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("quillory-cli: No TS860 scanner is connected.")))
        << arguments.join(u' ').toStdString() << ": " << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("calibrat"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("usb_init"))) << run.err.toStdString();
    // The driver's own line goes to the journal, and to the terminal only with --verbose.
    EXPECT_FALSE(run.err.contains(QStringLiteral("ts860_find_usbdevice() failed."))) << run.err.toStdString();
  }
  const CliRun verbose =
      cli.run({QStringLiteral("--verbose"), QStringLiteral("scanner"), QStringLiteral("read"), QStringLiteral("--bmp"),
               TestEnvironment::freshFolder() + QLatin1String("/card.bmp")});
  EXPECT_TRUE(verbose.err.contains(QStringLiteral("ts860_find_usbdevice() failed."))) << verbose.err.toStdString();
  EXPECT_TRUE(cli.run({QStringLiteral("scanner"), QStringLiteral("status")})
                  .out.contains(QStringLiteral(", not attached.\nNo TS860 is connected.\n")));
  EXPECT_EQ(cli.run({QStringLiteral("scanner"), QStringLiteral("read")}).exitCode, 2);
}

// Cards read into the card list: calibration first; cards read continuously, each told as it is
// stored; a black card refused (exit 3) and the next read whole on request; a test scan that
// stores nothing.
TEST_F(ScannerCommandTest, ScanStoresEachCard) {
  const QStringList scan{QStringLiteral("scan")};
  CliRun run = cli.run(scan);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("quillory-cli scanner calibrate"))) << run.err.toStdString();
  touch(QStringLiteral("hopper/calibration"));
  ASSERT_EQ(cli.run({QStringLiteral("scanner"), QStringLiteral("calibrate")}).exitCode, 0);

  for (const QString& name : {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")})
    ASSERT_TRUE(SimulatedCards::feed(folder, name));
  run = cli.run(scan + QStringList{QStringLiteral("--continuous"), QStringLiteral("--count"), QStringLiteral("3")});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QStringList stored = run.out.split(u'\n').filter(QStringLiteral(" pixels"));
  ASSERT_EQ(stored.size(), 3) << run.out.toStdString();
  const QString cropped = stored[0].section(u'\t', 1);  // the card without the lid around it
  EXPECT_NE(cropped, QStringLiteral("868 × 1480 pixels"));
  for (const QString& line : stored) EXPECT_EQ(line.section(u'\t', 1), cropped);
  const QStringList listed = cli.run({QStringLiteral("list")}).out.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(listed.size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(stored[i].startsWith(listed[i].section(u'\t', 0, 0)));

  ASSERT_TRUE(SimulatedCards::feed(folder, QStringLiteral("d1"), 360, 10));
  run = cli.run(scan);
  EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(QStringLiteral("Scanned image has too much blank area."))) << run.err.toStdString();
  ASSERT_TRUE(SimulatedCards::feed(folder, QStringLiteral("d2"), 360, 10));
  run = cli.run(scan + QStringList{QStringLiteral("--no-black-check")});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("\t868 × 1480 pixels"))) << run.out.toStdString();

  ASSERT_TRUE(SimulatedCards::feed(folder, QStringLiteral("e1")));
  const QString image = TestEnvironment::freshFolder() + QStringLiteral("/test.jpg");
  run = cli.run(scan + QStringList{QStringLiteral("--test"), image});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(QStringLiteral("%1 × %2 pixels").arg(QImage(image).width()).arg(QImage(image).height()), cropped);
  EXPECT_EQ(cli.run({QStringLiteral("list")}).out.count(u'\n'), 4);
  EXPECT_EQ(cli.run(scan + QStringList{QStringLiteral("--count"), QStringLiteral("0")}).exitCode, 2);
}

// One program at a time reads with a scanner: a second scan is told who holds it and stores
// nothing; the scan counts only the cards it read itself (not one imported meanwhile) and ends
// without its stop timing out.
TEST_F(ScannerCommandTest, TwoScansAtOnceStoreEachCardOnce) {
  touch(QStringLiteral("hopper/calibration"));
  ASSERT_EQ(cli.run({QStringLiteral("scanner"), QStringLiteral("calibrate")}).exitCode, 0);
  const QStringList scan{QStringLiteral("scan"), QStringLiteral("--continuous"), QStringLiteral("--count"),
                         QStringLiteral("4")};
  QProcess first;
  cli.start(first, scan);
  QByteArray out;
  while (!out.contains("Reading 4 cards") && first.waitForReadyRead(10000)) out += first.readAllStandardOutput();
  ASSERT_TRUE(out.contains("Reading 4 cards")) << out.toStdString();

  const CliRun second = cli.run(scan);
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_TRUE(
      second.err.contains(QStringLiteral("in use by another program (process %1 quillory-cli)").arg(first.processId())))
      << second.err.toStdString();
  const QString picture =
      TestEnvironment::writeImageFile(TestEnvironment::freshFolder() + QStringLiteral("/picture.png"));
  ASSERT_EQ(cli.run({QStringLiteral("import"), picture}).exitCode, 0);
  for (const QString& name : {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c4")})
    ASSERT_TRUE(SimulatedCards::feed(folder, name));

  ASSERT_TRUE(first.waitForFinished(30000));
  out += first.readAllStandardOutput();
  const QByteArray err = first.readAllStandardError();
  EXPECT_EQ(first.exitCode(), 0) << err.toStdString();
  EXPECT_EQ(out.count(" pixels"), 4) << out.toStdString();
  EXPECT_FALSE(err.contains("timed out")) << err.toStdString();
  EXPECT_EQ(cli.run({QStringLiteral("list")}).out.count(u'\n'), 5);
  EXPECT_EQ(QDir(folder + QStringLiteral("/done")).entryList({QStringLiteral("c?.png")}, QDir::Files).size(), 4)
      << "the four cards were read, once each";
}

// An error of the scanner during continuous reading is said, and the scan ends in failure although
// a card was stored before it.
TEST_F(ScannerCommandTest, AScannerErrorAfterACardIsAFailure) {
  touch(QStringLiteral("hopper/calibration"));
  ASSERT_EQ(cli.run({QStringLiteral("scanner"), QStringLiteral("calibrate")}).exitCode, 0);
  ASSERT_TRUE(SimulatedCards::feed(folder, QStringLiteral("c1")));
  ASSERT_TRUE(SimulatedCards::feed(folder, QStringLiteral("c2")));
  // The transfer that fails comes while the second card is read.
  ASSERT_TRUE(SimulatorFolder::write(folder, QStringLiteral("faults"), "fail_request 600\n"));
  QProcess scan;
  cli.start(scan, {QStringLiteral("scan"), QStringLiteral("--continuous")});
  if (!scan.waitForFinished(20000)) {  // it would read on: the error was not taken as the end
    ::kill(pid_t(scan.processId()), SIGINT);
    scan.waitForFinished(20000);
  }
  ASSERT_EQ(scan.state(), QProcess::NotRunning);
  const QByteArray out = scan.readAllStandardOutput(), err = scan.readAllStandardError();
  ASSERT_EQ(out.count(" pixels"), 1) << out.toStdString() << err.toStdString();
  EXPECT_TRUE(err.contains("Scanner access failed")) << err.toStdString();
  EXPECT_EQ(scan.exitCode(), 1);
}

// A scanner command left running, its output read as it comes.
class RunningCommand {
 public:
  explicit RunningCommand(const QString& command) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), TestEnvironment::freshFolder());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUILLORY_CLI), {QStringLiteral("scanner"), command});
  }
  // Reads until the output holds the text that many times; false when it did not come.
  bool waitForOutput(const QByteArray& text, qsizetype times = 1) {
    while (out.count(text) < times && process.waitForReadyRead(10000)) out += process.readAllStandardOutput();
    return out.count(text) >= times;
  }

  QProcess process;
  QByteArray out;
};

// Ctrl-C while waiting for a card stops the job and says so.
TEST_F(ScannerCommandTest, InterruptedWhileWaiting) {
  RunningCommand clean(QStringLiteral("clean"));
  QProcess& process = clean.process;
  QByteArray& out = clean.out;
  ASSERT_TRUE(clean.waitForOutput("Waiting for the cleaning sheet")) << out.toStdString();
  ::kill(pid_t(process.processId()), SIGINT);
  ASSERT_TRUE(process.waitForFinished(20000));
  out += process.readAllStandardOutput();
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_TRUE(out.contains("Stopped.")) << out.toStdString();
}

// The watch follows the scanner being unplugged and plugged in again until Ctrl-C.
TEST_F(ScannerCommandTest, WatchFollowsTheScanner) {
  RunningCommand watch(QStringLiteral("watch"));
  ASSERT_TRUE(watch.waitForOutput("Scanner connected.")) << watch.out.toStdString();
  QFile::remove(folder + QLatin1String("/attached"));
  ASSERT_TRUE(watch.waitForOutput("Scanner disconnected.")) << watch.out.toStdString();
  touch(QStringLiteral("attached"));
  ASSERT_TRUE(watch.waitForOutput("Scanner connected.", 2)) << watch.out.toStdString();
  ::kill(pid_t(watch.process.processId()), SIGINT);
  ASSERT_TRUE(watch.process.waitForFinished(20000));
  watch.out += watch.process.readAllStandardOutput();
  EXPECT_EQ(watch.process.exitCode(), 0);
  EXPECT_TRUE(watch.out.endsWith("Stopped watching.\n")) << watch.out.toStdString();
}

}  // namespace
