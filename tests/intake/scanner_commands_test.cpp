#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "AppFixture.h"
#include "SimulatedCards.h"
#include "SimulatorFolder.h"
#include "WaitFor.h"
#include "base/SystemLog.h"
#include "intake/ScannerCommands.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"

namespace {

// The application with its scanner side over a simulated scanner; no system bus, so sleep is not
// followed.
class ScannerCommandsTest : public AppFixture {
 protected:
  // Launches the application; without an account it asks to log in, which is put aside here.
  void launch() {
    app.applicationDidFinishLaunching();
    ui.alerts.clear();
  }
  bool attach() const { return SimulatorFolder::write(simulator, QStringLiteral("attached"), {}); }
  void card(const QString& name, int length = 360, int shade = 235) const {
    ASSERT_TRUE(SimulatedCards::feed(simulator, name, length, shade));
  }
  void sheet(const char* kind) const { SimulatorFolder::write(simulator, QStringLiteral("hopper/") + kind, {}); }
  bool idle() {
    return waitFor([this] { return !scanner.busy(); });
  }
  bool calibrated() const { return preferences.value(QStringLiteral("ts860_calibrationData")).isValid(); }
  // Calibrates once, as a new user's first command would.
  void calibrate() {
    sheet("calibration");
    app.collaborators().scanner->startCalibrationHit(Sender{});
    ASSERT_TRUE(waitFor([this] { return calibrated(); }));
    ASSERT_TRUE(idle());
    ui.alerts.clear();
  }
  // The stored cards' images, in list order.
  QList<QImage> cardImages() const {
    QList<QImage> images;
    for (const RecordRef& record : app.cardList().records())
      images << QImage::fromData(*store.jpegDataWithRecord(*record));
    return images;
  }
  int imageFiles() const {
    return int(QDir(folder + QStringLiteral("/data")).entryList({QStringLiteral("*.jpeg")}).size());
  }
  bool detach() const { return QFile::remove(simulator + QLatin1String("/attached")); }

  SimulatorFolder::Chosen chosen;
  const QString simulator = chosen.folder;
  SystemLogCapture log;
  JobRunner jobs{QStringLiteral("scanner")};
  ScannerCommands scanner{app.roles(), jobs};
  const bool collaborating = (app.setCollaborators({&collaborators, &scanner, &collaborators}), true);
  // Scanning starts when a test says so; scans are cropped, as the shipped settings say.
  const bool manualStart = (preferences.setValue(QStringLiteral("AutoStartScannerReading"), false),
                            preferences.setValue(QStringLiteral("cropBitmap"), true), true);
};

TEST_F(ScannerCommandsTest, TheApplicationFollowsTheScanner) {
  launch();
  EXPECT_TRUE(app.scannerState().scannerConnected());
  EXPECT_EQ(app.progress().statusMessage(), QStringLiteral("Scanner Connected."));

  ASSERT_TRUE(detach());
  ASSERT_TRUE(waitFor([this] { return !app.scannerState().scannerConnected(); }));
  EXPECT_EQ(app.progress().statusMessage(), QStringLiteral("Scanner Disconnected."));
  ASSERT_TRUE(attach());
  ASSERT_TRUE(waitFor([this] { return app.scannerState().scannerConnected(); }));
  EXPECT_TRUE(ui.alerts.isEmpty());

  // At quit the monitor stops; the scanner is let go with the application.
  app.applicationWillTerminate();
  EXPECT_FALSE(scanner.scannerController().startReading().has_value());
  EXPECT_FALSE(scanner.scannerController().stopWorking(2.5).has_value());
}

// A scanner that arrives but cannot be opened is reported as a scanner access error, in an alert
// since no scanner is connected; one this user may not open says how to give access.
TEST_F(ScannerCommandsTest, AScannerThatFailsToOpenIsReported) {
  ASSERT_TRUE(detach());
  launch();
  EXPECT_FALSE(app.scannerState().scannerConnected());
  for (const auto& [fault, advice] :
       {std::pair{"fail_request 1\n", "Please connect the scanner correctly."},
        {"access_denied 1\n", "sudo cp resources/udev/70-quillory-ts860.rules /etc/udev/rules.d/"}}) {
    ui.alerts.clear();
    ASSERT_TRUE(SimulatorFolder::write(simulator, QStringLiteral("faults"), fault));
    ASSERT_TRUE(attach());
    ASSERT_TRUE(waitFor([this] { return !ui.alerts.isEmpty(); })) << fault;
    EXPECT_EQ(ui.alerts.constFirst().title, QStringLiteral("Scanner Access Error"));
    EXPECT_TRUE(ui.alerts.constFirst().message.contains(QLatin1String(advice)))
        << ui.alerts.constFirst().message.toStdString();
    EXPECT_TRUE(app.progress().statusMessage().startsWith(QStringLiteral("Scanner Access ERROR:")))
        << app.progress().statusMessage().toStdString();
    EXPECT_FALSE(app.scannerState().scannerConnected());
    ASSERT_TRUE(detach());
    waitFor([] { return false; }, 300);  // the monitor takes in the removal before the next arrival
  }
}

// Three cards fed while reading continuously become three cards, cropped, in the order fed; marked
// for upload without an account, they wait for it and no upload starts.
TEST_F(ScannerCommandsTest, CardsReadContinuouslyBecomeCroppedCardsInOrder) {
  launch();
  calibrate();
  ui.selection.append(PelluxFileObject::pelluxFileObject());  // the hint shows only without a selection
  preferences.setValue(QStringLiteral("AutoUploadToPellux"), true);
  for (const auto& [name, length] : {std::pair{"m1", 340}, {"m2", 350}, {"m3", 360}}) card(QLatin1String(name), length);
  app.cardList().setFindPredicate([](const Record&) { return false; });
  app.collaborators().scanner->startPollingHit(Sender{});
  ASSERT_TRUE(waitFor([this] { return app.cardList().records().size() == 3; }))
      << app.progress().statusMessage().toStdString() << app.cardList().records().size()
      << ui.alerts.value(0).message.toStdString();
  EXPECT_TRUE(app.scannerState().scannerPolling());
  EXPECT_EQ(app.cardList().arrangedRecords().size(), 3) << "the search was cleared";
  EXPECT_EQ(ui.pollingItem.toolTip, QStringLiteral("Stop auto scanning."));
  EXPECT_EQ(ui.scannerInfoItem.image, QStringLiteral("scanner1"));
  EXPECT_EQ(ui.scannerHints, 0);
  const QList<QImage> images = cardImages();
  ASSERT_EQ(images.size(), 3);
  for (const QImage& image : images) EXPECT_LT(image.height(), 1440) << "cropped from the 1,480-line scan";
  EXPECT_LT(images[0].height(), images[1].height());
  EXPECT_LT(images[1].height(), images[2].height());
  for (const RecordRef& record : app.cardList().records()) EXPECT_TRUE(record->statusFlags() & StatusFlagUploading);
  EXPECT_TRUE(collaborators.uploaded.isEmpty());

  app.collaborators().scanner->togglePollingHit(Sender{});
  ASSERT_TRUE(waitFor([this] { return !app.scannerState().scannerPolling(); }));
  EXPECT_EQ(ui.pollingItem.toolTip, QStringLiteral("Start auto scanning."));
  EXPECT_EQ(app.progress().statusMessage(), QStringLiteral("Scanner polling stopped."));
  EXPECT_TRUE(ui.alerts.isEmpty()) << ui.alertTitles().join(u',').toStdString();
}

// A black card is refused and leaves nothing; the notice's "Disable black area checking next scan"
// reads the next card without the check, uncropped.
TEST_F(ScannerCommandsTest, ABlackCardIsRefusedAndTheNextCanBeReadUnchecked) {
  launch();
  calibrate();
  card(QStringLiteral("m1"), 55, 10);
  card(QStringLiteral("m2"), 55, 10);
  ui.answers = {UserInterface::Button::Alternate};
  app.collaborators().scanner->startReadingHit(Sender{});
  ASSERT_TRUE(waitFor([this] { return !ui.alerts.isEmpty(); }));
  EXPECT_EQ(ui.alerts[0].title, QStringLiteral("Scanner Reading Error"));
  EXPECT_TRUE(ui.alerts[0].message.contains(QStringLiteral("Scanned image has too much blank area.")));
  EXPECT_EQ(ui.alerts[0].alternateButton, QStringLiteral("Disable black area checking next scan"));
  EXPECT_TRUE(app.cardList().records().isEmpty());
  EXPECT_EQ(imageFiles(), 0);

  ASSERT_TRUE(waitFor([this] { return app.cardList().records().size() == 1; }));
  EXPECT_EQ(cardImages()[0].height(), 1480) << "the whole scan, uncropped";
  EXPECT_FALSE(app.scannerState().disableCropBitmapOnceMode());
}

// A test scan shows the scan and its crop and stores nothing.
TEST_F(ScannerCommandsTest, ATestScanStoresNothing) {
  launch();
  calibrate();
  card(QStringLiteral("m1"));
  app.collaborators().scanner->startReadingHit(Sender{kTestScanTag});
  ASSERT_TRUE(waitFor([this] { return ui.testImages.size() == 2; }));
  ASSERT_TRUE(idle());
  EXPECT_EQ(QImage::fromData(ui.testImages[0]).height(), 1480);
  EXPECT_LT(QImage::fromData(ui.testImages[1]).height(), 1440);
  EXPECT_TRUE(app.cardList().records().isEmpty());
  EXPECT_EQ(imageFiles(), 0);
  EXPECT_FALSE(scanner.testscanMode());
}

// Polling asked for on an uncalibrated scanner: "Calibration" calibrates, says once how cards go
// in, and polling starts by itself afterwards. A calibration asked for while polling stops it,
// calibrates and polls again.
TEST_F(ScannerCommandsTest, CalibrationComesFirstAndPollingResumesAfterIt) {
  launch();
  sheet("calibration");
  app.collaborators().scanner->startPollingHit(Sender{});
  ASSERT_TRUE(waitFor([this] { return app.scannerState().scannerPolling(); }));
  EXPECT_TRUE(calibrated());
  EXPECT_EQ(ui.alertTitles(), (QStringList{QStringLiteral("Calibration is required"),
                                           QStringLiteral("Please make a attention to sides")}));
  EXPECT_EQ(ui.progressSheets, QStringList{QStringLiteral("Insert the calibration paper")});

  preferences.setValue(QStringLiteral("ts860_xoffset"), 7);
  app.collaborators().scanner->startCalibrationHit(Sender{});
  // The paper goes in when it is asked for: put in while polling still runs, it is read as a card.
  ASSERT_TRUE(waitFor([this] { return ui.progressSheets.size() == 2 && !app.scannerState().scannerPolling(); }));
  sheet("calibration");
  ASSERT_TRUE(waitFor([this] { return preferences.value(QStringLiteral("ts860_xoffset")).toInt() != 7; }))
      << app.progress().statusMessage().toStdString() << ui.alertTitles().join(u',').toStdString();
  ASSERT_TRUE(waitFor([this] { return app.scannerState().scannerPolling(); }));
  EXPECT_EQ(ui.alerts.size(), 2) << "the sides are told about once";
  EXPECT_FALSE(QFile::exists(simulator + QStringLiteral("/hopper/calibration")));
  app.collaborators().scanner->stopHit(Sender{});
  EXPECT_TRUE(idle());
}

// "Cancel" on the waiting sheet stops a single read and the one-time skip of the black-area check.
TEST_F(ScannerCommandsTest, CancellingTheWaitingSheetStopsTheRead) {
  launch();
  calibrate();
  app.scannerState().setDisableCropBitmapOnceMode(true);
  app.collaborators().scanner->startReadingHit(Sender{});
  ASSERT_TRUE(waitFor([this] { return app.scannerState().scannerWorking() && ui.progressSheetCancel; }));
  EXPECT_EQ(ui.progressSheets.last(), QStringLiteral("Waiting a card"));
  ui.cancelProgressSheet();
  EXPECT_TRUE(idle());
  EXPECT_FALSE(app.scannerState().disableCropBitmapOnceMode());
  EXPECT_TRUE(ui.alerts.isEmpty()) << ui.alertTitles().join(u',').toStdString();
}

// The scan settings reach the scan: the pause before reading, the resolution; a setting the
// scanner cannot do is refused before anything starts.
TEST_F(ScannerCommandsTest, ScanSettingsReachTheScanOrAreRefused) {
  launch();
  calibrate();
  preferences.setValue(QStringLiteral("ts860_scanwait"), 1500);
  QVariantMap paper;
  scanner.sessionReports().ts860GotPaper(paper);
  EXPECT_EQ(paper.value(QStringLiteral("waitTime")).toDouble(), 1.5);

  preferences.setValue(QStringLiteral("ts860_scanwait"), 0);
  preferences.setValue(QStringLiteral("cropBitmap"), false);
  for (int dpi : {400, 200}) {
    preferences.setValue(QStringLiteral("ts860_dpi"), dpi);
    card(QStringLiteral("m%1").arg(dpi));
    app.collaborators().scanner->startReadingHit(Sender{});
    ASSERT_TRUE(waitFor([&] { return app.cardList().records().size() == (dpi == 400 ? 1 : 2); })) << dpi;
    ASSERT_TRUE(idle());
  }
  const QList<QImage> images = cardImages();
  EXPECT_EQ(images[0].width(), 868);
  EXPECT_EQ(images[1].width(), 436);

  for (const auto& [key, value] : {std::pair{"ts860_width", QVariant(9.5)},
                                   {"ts860_dpi", QVariant(250)},
                                   {"ts860_gamma", QVariant(QStringLiteral("steep"))}}) {
    ui.alerts.clear();
    preferences.setValue(QLatin1String(key), value);
    app.collaborators().scanner->startReadingHit(Sender{});
    ASSERT_EQ(ui.alerts.size(), 1) << key;
    EXPECT_TRUE(ui.alerts[0].message.contains(QLatin1String(key))) << ui.alerts[0].message.toStdString();
    EXPECT_FALSE(app.scannerState().scannerWorking());
    preferences.removeValue(QLatin1String(key));
  }
}

}  // namespace
