#include <gtest/gtest.h>

#include "AppFixture.h"
#include "CardPictures.h"
#include "SimulatorFolder.h"
#include "WaitFor.h"
#include "intake/ScannerChoice.h"
#include "intake/ScannerCommands.h"

// The window's scanner commands with a SANE device chosen, through SANE's virtual devices.
namespace {

class ScannerChoiceTest : public AppFixture {
 protected:
  // Launches the application and waits until the scanners have been looked for.
  void launch() {
    app.applicationDidFinishLaunching();
    ASSERT_TRUE(waitFor([this] { return app.scannerState().devices().size() >= 4; }));
    ui.alerts.clear();
  }
  // The virtual devices keep their options from one opening to the next: set them as a user of
  // the device's own panel would.
  static void setOnDevice(const QString& device, std::vector<std::pair<QString, QString>> options) {
    std::optional<Sane::Problem> problem;
    const std::unique_ptr<Sane::Scanner> scanner = Sane::Scanner::open(device, &problem);
    ASSERT_TRUE(scanner);
    Sane::Settings settings;
    settings.options = std::move(options);
    ASSERT_FALSE(scanner->apply(settings));
  }
  bool idle() {
    return waitFor([this] { return !choice.saneScanning().busy(); });
  }
  QString lastAlert() const { return ui.alerts.isEmpty() ? QString() : ui.alerts.last().message; }

  SimulatorFolder::Chosen simulator;
  JobRunner jobs{QStringLiteral("scanner")};
  ScannerCommands ts860{app.roles(), jobs};
  ScannerChoice choice{app.roles(), ts860, jobs};
  const bool collaborating = (app.setCollaborators({&collaborators, &choice, &collaborators}), true);
  const bool manualStart = (preferences.setValue(QStringLiteral("AutoStartScannerReading"), false), true);
};

TEST_F(ScannerChoiceTest, ReadsCardsWithTheChosenDeviceAndRemembersIt) {
  launch();
  QStringList names;
  for (const ScannerDevice& device : app.scannerState().devices()) names << device.name;
  EXPECT_TRUE(names.contains(QStringLiteral("ts860")) && names.contains(QStringLiteral("pnm:0")))
      << names.join(u' ').toStdString();

  const QString page = TestEnvironment::freshFolder() + QStringLiteral("/page.ppm");
  ASSERT_TRUE(CardPictures::flatbedPage().convertToFormat(QImage::Format_RGB888).save(page, "PPM"));
  setOnDevice(QStringLiteral("pnm:0"), {{QStringLiteral("filename"), page}});
  app.collaborators().scanner->chooseScannerDevice(QStringLiteral("pnm:0"));
  EXPECT_EQ(preferences.value(QStringLiteral("ScannerDevice")).toString(), QStringLiteral("pnm:0"));
  // The TS860's own commands are not offered for it.
  EXPECT_FALSE(app.scannerState().ts860Chosen());

  app.collaborators().scanner->startReadingHit(Sender{});
  ASSERT_TRUE(idle());
  EXPECT_EQ(app.cardList().records().size(), 2);
  EXPECT_EQ(app.progress().statusMessage(), QStringLiteral("Scanned with pnm:0 — cards stored: 2, pages read: 1."));
  EXPECT_TRUE(ui.alerts.isEmpty()) << lastAlert().toStdString();
}

// What the device cannot do, and what it did not give, is said; nothing is stored.
TEST_F(ScannerChoiceTest, SaysWhyNoCardCameAndStopsWhenAsked) {
  launch();
  app.collaborators().scanner->chooseScannerDevice(QStringLiteral("test:1"));

  app.collaborators().scanner->startReadingHit(Sender{});  // its picture is solid black
  ASSERT_TRUE(idle());
  EXPECT_TRUE(lastAlert().startsWith(QStringLiteral("No card was found on the page from test:1.")))
      << lastAlert().toStdString();

  app.collaborators().scanner->togglePollingHit(Sender{});  // no paper sensor to wait on
  ASSERT_TRUE(idle());
  EXPECT_TRUE(lastAlert().contains(QStringLiteral("has no feeder that tells when cards are put in")))
      << lastAlert().toStdString();
  EXPECT_FALSE(app.scannerState().scannerPolling());

  // A page that takes seconds, stopped in its middle.
  setOnDevice(QStringLiteral("test:1"), {{QStringLiteral("test-picture"), QStringLiteral("Solid white")},
                                         {QStringLiteral("read-limit"), QStringLiteral("yes")},
                                         {QStringLiteral("read-limit-size"), QStringLiteral("16384")},
                                         {QStringLiteral("read-delay"), QStringLiteral("yes")},
                                         {QStringLiteral("read-delay-duration"), QStringLiteral("100000")}});
  const qsizetype alerts = ui.alerts.size();
  app.collaborators().scanner->startReadingHit(Sender{});
  ASSERT_TRUE(waitFor([this] { return app.progress().statusMessage().startsWith(QStringLiteral("Scanning page 1")); }));
  app.collaborators().scanner->stopHit(Sender{});
  ASSERT_TRUE(idle());
  EXPECT_EQ(app.progress().statusMessage(), QStringLiteral("Stopped; 0 cards were stored."));
  EXPECT_EQ(ui.alerts.size(), alerts);
  EXPECT_TRUE(app.cardList().records().isEmpty());
  setOnDevice(QStringLiteral("test:1"), {{QStringLiteral("read-delay"), QStringLiteral("no")}});
}

}  // namespace
