/*
 * Runs the assembled application against simulated surroundings and checks logging in, quitting,
 * and several programs sharing one card list. The fixture builds an application on fresh folders,
 * and the tests drive it through its controller, answering its sheets through a scripted
 * interface. What must outlast the application is read back from disk with a separate RecordStore.
 * The tests with quillory-cli point their windows at that program's card folder, so that separate
 * processes write to the same list.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTimer>

#include "CardStore.h"
#include "CliRunner.h"
#include "MemorySecretStore.h"
#include "ScriptedUserInterface.h"
#include "SimulatorFolder.h"
#include "TestHttpServer.h"
#include "WaitFor.h"
#include "app/PelluxClientAppDelegate.h"
#include "application/QuilloryApplication.h"
#include "base/Localization.h"
#include "base/SystemLog.h"
#include "intake/ScannerCommands.h"
#include "prefs/PreferenceStore.h"
#include "protocol/PelluxProtocolConstants.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"
#include "service/SecretStore.h"
#include "sync/ServiceCommands.h"

namespace {

// The whole application over a simulated scanner with an empty hopper and a service that takes
// requests and never answers.
class ApplicationTest : public testing::Test {
 protected:
  // The environment is set before the application is built, so that whatever reads it from then on
  // finds the simulator, and a bus address inside the simulator's folder in place of the machine's
  // own.
  ApplicationTest() {
    Localization::useLanguages({QStringLiteral("en")});
    qputenv("TS860_SIMULATOR", simulator.toLocal8Bit());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + simulator.toLocal8Bit() + "/no-bus");
    quillory = std::make_unique<QuilloryApplication>(
        ui,
        QuilloryApplication::Locations{folder + QStringLiteral("/config/Quillory.plist"),
                                       folder + QStringLiteral("/data")},
        &secrets);
    quillory->preferences().setValue(QStringLiteral("PelluxServerUrlForApp"), silentService.url().toString());
    // The scanner stays idle when it opens (an uncalibrated one would ask for calibration first).
    quillory->preferences().setValue(QStringLiteral("AutoStartScannerReading"), false);
  }
  // The variables belong to the whole process and would otherwise carry over into later tests. The
  // members, the application among them, are destroyed only after this body has run.
  ~ApplicationTest() override {
    qunsetenv("TS860_SIMULATOR");
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

  PelluxClientAppDelegate& app() { return quillory->controller(); }

  QString folder = TestEnvironment::freshFolder();
  QString simulator = SimulatorFolder::create();
  TestHttpServer silentService{{200, {}, {}, false, true}};
  SystemLogCapture log;
  ScriptedUserInterface ui;
  MemorySecretStore secrets;
  // Declared last and so destroyed first: the application is given ui and secrets by reference and
  // pointer, and both must outlive it.
  std::unique_ptr<QuilloryApplication> quillory;
};

TEST_F(ApplicationTest, StartUpOffersTheLogInSheetAndLogsInWithIt) {
  app().awakeFromNib();
  app().applicationDidFinishLaunching();
  EXPECT_EQ(ui.alertTitles(), QStringList{QStringLiteral("Please Log in PELLUX")});
  // A list of one empty string, not an empty list: exactly one sheet was opened, with no user name
  // filled in.
  ASSERT_EQ(ui.accountSheets, QStringList{QString()});
  EXPECT_TRUE(app().scannerState().scannerConnected());

  // Calling the completion stands for the user filling in the sheet. The service never answers, so
  // the account counts as present before any reply, and the job it started is still running below.
  ui.accountCompletion({QStringLiteral("taro@example.jp"), QStringLiteral("secret")});
  EXPECT_TRUE(app().accountState().hasPelluxAccount());
  EXPECT_TRUE(app().progress().pelluxWorking());
  EXPECT_EQ(quillory->serviceJobs().running(), 1);
}

// Quitting while an account check and the new card's upload wait on the service and a scan waits
// for a card: every job stops at once, the card list is saved, and nothing reaches the controller
// or the window after.
TEST_F(ApplicationTest, QuittingStopsRunningJobsAndSavesTheCards) {
  app().awakeFromNib();
  app().applicationDidFinishLaunching();
  ui.accountCompletion({QStringLiteral("taro@example.jp"), QStringLiteral("secret")});
  // The fixture turned automatic reading off, so the scan is started here; with the hopper empty
  // it is still running when the application quits.
  ASSERT_FALSE(quillory->scanner().scannerController().startReading().has_value());
  ASSERT_FALSE(app()
                   .cardList()
                   .importImageFile(TestEnvironment::writeImageFile(folder + QStringLiteral("/card.jpg")))
                   .has_value());
  const QString records = quillory->store().recordsFilePath();
  // The inode number tells whether the file was replaced: a different one after quitting shows
  // that a new file was written in its place.
  const qint64 savedAtImport = TestEnvironment::inodeOf(records);
  // Both requests, the account check and the upload, must have reached the service before
  // quitting, or the test would not show that jobs under way are stopped.
  ASSERT_TRUE(waitFor([&] { return silentService.requests().size() == 2; }));
  ASSERT_EQ(quillory->serviceJobs().running(), 2);
  ASSERT_EQ(quillory->scannerJobs().running(), 1);
  const qsizetype alerts = ui.alerts.size();

  QElapsedTimer clock;
  clock.start();
  quillory->quit();
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_EQ(quillory->serviceJobs().running(), 0);
  EXPECT_EQ(quillory->scannerJobs().running(), 0);
  EXPECT_NE(TestEnvironment::inodeOf(records), savedAtImport);
  RecordList saved;
  // A store of its own reads the folder, so the check is on what reached the disk and not on the
  // application's memory.
  RecordStore(folder + QStringLiteral("/data")).loadRecords(saved);
  EXPECT_EQ(saved.size(), 1);

  quillory.reset();
  // The condition is never true, so the full 300 ms pass. A callback left over from the destroyed
  // application would show in ui, which is still there, as one more alert.
  waitFor([] { return false; }, 300);
  EXPECT_EQ(ui.alerts.size(), alerts);
  EXPECT_EQ(ui.quitCount, 0);
}

// Two quillory-cli processes import 100 cards each into the card list the window has open, while
// the window imports cards of its own: no card is lost, and the window shows every card.
TEST_F(ApplicationTest, TheWindowAndTwoImportsAtOnceLoseNoCard) {
  CliRunner cli;
  const QString images = TestEnvironment::freshFolder();
  const QString earlier = TestEnvironment::writeImageFile(images + QStringLiteral("/earlier.png"));
  // The same image three times with --again makes three cards, the ones the window starts with.
  ASSERT_EQ(cli.run({QStringLiteral("import"), QStringLiteral("--again"), earlier, earlier, earlier}).exitCode, 0);
  const QString data = cli.dataHome() + QStringLiteral("/TARVO/Quillory");
  // The fixture's application goes first; the assignment alone would build the second one while
  // the first still used the same ui and secrets.
  quillory.reset();
  quillory = std::make_unique<QuilloryApplication>(
      ui, QuilloryApplication::Locations{cli.configHome() + QStringLiteral("/TARVO/Quillory.plist"), data}, &secrets);
  quillory->store().writeInBackground();
  app().awakeFromNib();
  app().cardList().openRecordStore();
  ASSERT_EQ(app().cardList().records().size(), 3);

  QList<QStringList> imports{{QStringLiteral("import")}, {QStringLiteral("import")}};
  // Even numbers go to the first process and odd ones to the second, 100 images each, after the
  // command word already in each list.
  for (int i = 0; i < 200; ++i)
    imports[i % 2] << TestEnvironment::writeImageFile(images + QStringLiteral("/card%1.png").arg(i));
  int windowCards = 0;
  QTimer windowImports;
  QObject::connect(&windowImports, &QTimer::timeout, [&] {
    // The timer keeps firing, but after ten cards it does nothing. The counter goes up as the file
    // name is built, giving window0 to window9.
    if (windowCards == 10) return;
    EXPECT_FALSE(app().cardList().importImageFile(
        TestEnvironment::writeImageFile(images + QStringLiteral("/window%1.png").arg(windowCards++))));
  });
  windowImports.start(40);
  for (const CliRun& run : cli.runTogether(imports)) EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  // 3 earlier cards, 200 from the two processes and 10 from the window make 213.
  EXPECT_TRUE(waitFor([&] { return windowCards == 10 && app().cardList().records().size() == 213; }, 30000))
      << app().cardList().records().size();

  quillory->quit();
  RecordList saved;
  RecordStore(data).loadRecords(saved);
  QSet<QString> names;
  // The count alone would miss two cards sharing one file name; 213 different names show that even
  // the three cards made from one image have their own.
  for (const RecordRef& record : saved) names.insert(record->string(QStringLiteral("local_filename")));
  EXPECT_EQ(saved.size(), 213);
  EXPECT_EQ(names.size(), 213);
}

// Cards quillory-cli imports while two windows run on the same card list: each window takes them
// in and uploads them without waiting for a synchronisation, and each card goes to the service
// once, whichever window claimed it first.
TEST_F(ApplicationTest, WindowsUploadWhatTheTerminalImportsEachCardOnce) {
  CliRunner cli;
  // Every upload is taken as the service already holding the file, so each card keeps its own id.
  TestHttpServer service({200, "text/xml",
                          QByteArray("<response result=\"") +
                              QByteArray::number(kPelluxProtocolParameter_Response_result_FILE_ID_ALREADY_EXISTS) +
                              "\"/>"});
  const QString data = cli.cardFolder();
  // Declared before the windows, so that the interfaces are still there when the windows are
  // destroyed.
  ScriptedUserInterface windowUis[2];
  std::unique_ptr<QuilloryApplication> windows[2];
  for (int i = 0; i < 2; ++i) {
    // Both windows share the settings file, the card folder and the secret store, as two programs
    // of one user would.
    windows[i] = std::make_unique<QuilloryApplication>(
        windowUis[i], QuilloryApplication::Locations{cli.configHome() + QStringLiteral("/TARVO/Quillory.plist"), data},
        &secrets);
    windows[i]->preferences().setValue(QStringLiteral("PelluxServerUrlForApp"), service.url().toString());
    windows[i]->preferences().setValue(QStringLiteral("AutoStartScannerReading"), false);
    windows[i]->store().writeInBackground();
    PelluxClientAppDelegate& window = windows[i]->controller();
    window.awakeFromNib();
    // Asked for before the list is opened and before the imports start, in the same order as the
    // desktop program does it.
    window.cardList().uploadCardsOthersSave();
    window.cardList().openRecordStore();
    window.accountState().setPelluxUser(QStringLiteral("taro@example.jp"));
    window.accountState().setPelluxPass(QStringLiteral("secret"));
  }
  const QString images = TestEnvironment::freshFolder();
  QList<QStringList> imports{{QStringLiteral("import")}, {QStringLiteral("import")}};
  for (int i = 0; i < 8; ++i)
    imports[i % 2] << TestEnvironment::writeImageFile(images + QStringLiteral("/card%1.png").arg(i));
  for (const CliRun& run : cli.runTogether(imports)) ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

  // The count matters: all_of is true for an empty list, so without it the wait below would end
  // before a single card had come in.
  const auto allUploaded = [](const RecordList& cards) {
    return cards.size() == 8 && std::all_of(cards.begin(), cards.end(), [](const RecordRef& card) {
             return card->statusFlags() & StatusFlagUploaded;
           });
  };
  // Both lists are waited for, because a window must also learn of the cards the other one
  // uploaded.
  EXPECT_TRUE(waitFor([&] {
    return allUploaded(windows[0]->controller().cardList().records()) &&
           allUploaded(windows[1]->controller().cardList().records());
  }));
  for (const RecordRef& card : windows[0]->controller().cardList().records()) {
    const QByteArray fileID = card->string(PelluxFileObject::key_fileID()).toUtf8();
    // Only requests with both the card's id and its image data count as an upload. A result of 0
    // would mean the card was never sent, 2 that both windows sent it.
    const qsizetype sent = std::count_if(service.requests().begin(), service.requests().end(),
                                         [&](const TestHttpServer::Request& request) {
                                           return request.body.contains(fileID) && request.body.contains("binaryData");
                                         });
    EXPECT_EQ(sent, 1) << card->string(PelluxFileObject::key_localFilename()).toStdString();
  }
  for (auto& window : windows) window->quit();
  RecordList saved;
  RecordStore(data).loadRecords(saved);
  EXPECT_TRUE(allUploaded(saved));
}

// A card another program uploaded and saved after this one read the list is not sent again,
// though this program still shows it waiting when its upload starts.
TEST_F(ApplicationTest, ACardUploadedElsewhereMeanwhileIsNotSentAgain) {
  // The folder the fixture's application uses, so the second store below writes to the same card
  // list.
  const QString data = folder + QStringLiteral("/data");
  RecordRef waiting = PelluxFileObject::pelluxFileObject();
  PelluxFileObject::setImagePath(QStringLiteral("20270105-101010-001.jpeg"), *waiting);
  waiting->setValue(PelluxFileObject::key_fileID(), PelluxFileObject::newFileID());
  // Scanned and marked for upload, but without the uploaded flag: a card still waiting its turn.
  waiting->setStatusFlags(StatusFlagScanned | StatusFlagUploading);
  RecordStore other(data);
  ASSERT_TRUE(storeCards(other, {waiting}));
  // Opened after the card is stored and before it changes on disk, so the application's copy is
  // the waiting one.
  app().cardList().openRecordStore();
  app().accountState().setPelluxUser(QStringLiteral("taro@example.jp"));
  app().accountState().setPelluxPass(QStringLiteral("secret"));
  ASSERT_EQ(app().cardList().records().size(), 1);

  RecordList elsewhere;
  other.loadRecords(elsewhere);
  // The flag is added to those already set, in a list loaded separately; the application's own
  // record stays as it was.
  elsewhere[0]->setStatusFlags(elsewhere[0]->statusFlags() | StatusFlagUploaded);
  ASSERT_TRUE(other.saveRecords(elsewhere));
  bool ended = false;
  // Connected before the upload starts, so that an operation ending at once is not missed.
  QObject::connect(&quillory->service().work(), &ServiceWork::operationEnded, [&] { ended = true; });
  // The operation must start although the card needs no sending: the later state is found on the
  // way, not by the caller.
  ASSERT_TRUE(quillory->service().work().uploadFiles(app().cardList().records(), false));
  ASSERT_TRUE(waitFor([&] { return ended; }));
  EXPECT_TRUE(silentService.requests().isEmpty());
  // The application's card takes on the flag from the saved list, which may come a little after
  // the operation has ended.
  EXPECT_TRUE(waitFor([&] { return app().cardList().records()[0]->statusFlags() & StatusFlagUploaded; }));
}

}  // namespace
