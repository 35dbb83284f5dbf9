/*
 * Runs card scans asked for at the terminal and lists the scanners that can be used. The arguments
 * are first turned into one ScanOptions value, whose device picks the path: the TS860 goes through
 * a connection check, a calibration check and the scanner monitor to a test scan or a card scan,
 * and another device name goes to the SANE scan. A scan is started, then Cli::waitUntil waits
 * while callbacks print cards and fill local results. Ctrl-C asks the scanner to stop, and the
 * wait goes on until the scan has really ended.
 */
#include "cli/ScanCommand.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "app/CardListController.h"
#include "base/AtomicFile.h"
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "intake/SaneScanning.h"
#include "intake/ScannerChoice.h"
#include "intake/ScannerCommands.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"
#include "ts860/ts860_usb.h"

namespace {

const char kNoScanner[] =
    "No TS860 scanner is connected. Plug it in and switch it on (\"quillory-cli scanner status\" tells what "
    "Quillory sees).";

// Returned in place of Cli::kFailure when scanCards stored nothing and the scanner refused at
// least one card for its black area; a single stored card rules it out.
constexpr int kRefusedForBlackArea = 3;
// The terminal's commands come from the user, as the window's do: errors are shown, not only
// put in the status line.
constexpr Sender kFromTerminal{0};

// What the arguments ask for. ts860Only and saneOnly just note that an option of that kind was
// seen, because --device may come after the options it has to agree with; parse compares them once
// all arguments are read.
struct ScanOptions {
  bool continuous = false;
  int count = 0;  // 0: no limit
  bool blackAreaCheck = true;
  QString testImagePath;  // a test scan: where its image goes
  QString device = QString::fromLatin1(kTs860DeviceName);
  Sane::Settings settings;  // for a SANE device
  bool ts860Only = false;   // an option only the TS860 has was given
  bool saneOnly = false;    // an option only SANE devices have was given
};

// The options of a SANE device's scan; false when the argument is none of them (or lacks its value).
bool parseSaneOption(const QString& argument, QStringList& arguments, Sane::Settings& settings) {
  // The colour flags take no value, so they are handled before the isEmpty() check and may be the
  // last argument. The options below that check each take the next argument as their value.
  if (argument == QLatin1String("--colour") || argument == QLatin1String("--color")) {
    settings.colour = true;
  } else if (argument == QLatin1String("--grey") || argument == QLatin1String("--gray")) {
    settings.colour = false;
  } else if (arguments.isEmpty()) {
    return false;
  } else if (argument == QLatin1String("--source")) {
    settings.source = arguments.takeFirst();
  } else if (argument == QLatin1String("--resolution")) {
    bool number = false;
    settings.resolution = arguments.takeFirst().toInt(&number);
    // toInt() gives 0 for text that is not a number, so both tests refuse it: "300" passes, "0",
    // "-5" and "fine" do not.
    return number && *settings.resolution > 0;
  } else if (argument == QLatin1String("--option")) {
    const QString option = arguments.takeFirst();
    const qsizetype equals = option.indexOf(QLatin1Char('='));
    // The key needs at least one character, the value may be empty. "mode=Gray" has its sign at 4
    // and splits into "mode" and "Gray"; "=Gray" (0) and "mode" (-1) are refused. The first sign
    // splits, so the value may contain more of them.
    if (equals < 1) return false;
    settings.options.emplace_back(option.left(equals), option.mid(equals + 1));
  } else {
    return false;
  }
  return true;
}

// Takes the arguments from the front, with each option taking its own value off the list. A SANE
// option with a bad value ends in nullopt as well: parseSaneOption has used up the value and
// returned false, but argument still holds the option's name, which no branch further down
// accepts.
std::optional<ScanOptions> parse(QStringList arguments) {
  ScanOptions options;
  while (!arguments.isEmpty()) {
    const QString argument = arguments.takeFirst();
    if (argument == QLatin1String("--device") && !arguments.isEmpty()) {
      options.device = arguments.takeFirst();
      continue;
    }
    if (argument.startsWith(QLatin1String("--")) && parseSaneOption(argument, arguments, options.settings)) {
      options.saneOnly = true;
      continue;
    }
    options.ts860Only = true;
    if (argument == QLatin1String("--continuous")) {
      options.continuous = true;
    } else if (argument == QLatin1String("--no-black-check")) {
      options.blackAreaCheck = false;
    } else if (argument == QLatin1String("--count") && !arguments.isEmpty()) {
      bool number = false;
      options.count = arguments.takeFirst().toInt(&number);
      // 0 stands for "no limit" in ScanOptions, so it is refused as a typed number; --continuous
      // without --count gives a scan without a limit.
      if (!number || options.count < 1) return std::nullopt;
      // A count implies continuous reading, so "--count 3" means the same as "--continuous --count
      // 3".
      options.continuous = true;
    } else if (argument == QLatin1String("--test") && !arguments.isEmpty()) {
      options.testImagePath = arguments.takeFirst();
    } else {
      return std::nullopt;
    }
  }
  // This refuses --test together with --count too, since a count has set continuous.
  if (!options.testImagePath.isEmpty() && options.continuous) return std::nullopt;
  const bool ts860 = options.device == QLatin1String(kTs860DeviceName);
  // Naming the TS860 itself with --device keeps its options allowed. "--grey" alone is refused
  // because the default device is the TS860, and "--count 2" is refused with the name of another
  // device.
  if ((ts860 && options.saneOnly) || (!ts860 && options.ts860Only)) return std::nullopt;
  return options;
}

QString pixelSize(const QByteArray& image) {
  QBuffer buffer;
  buffer.setData(image);
  // The reader opens the buffer itself and asks for the size alone, so the picture need not be
  // decoded for this text.
  const QSize size = QImageReader(&buffer).size();
  return QStringLiteral("%1 × %2 pixels").arg(size.width()).arg(size.height());
}

QString cardLine(const Record& record, const RecordStore& store) {
  const std::optional<QByteArray> image = store.jpegDataWithRecord(record);
  // Giving both texts to one arg() call fills them in a single pass, so a "%2" inside a file name
  // is not taken for a place to fill.
  return QStringLiteral("%1\t%2").arg(record.string(PelluxFileObject::key_localFilename()),
                                      image ? pixelSize(*image) : QStringLiteral("no image"));
}

// Opens the scanner through the monitor, as the window does at launch; false (said why) when there
// is none to read with.
bool openScanner(CliSession& session) {
  ScannerCommands& scanner = session.application.scanner();
  // Set before the monitor starts, since the monitor is what opens the scanner; reading then
  // begins when testScan or scanCards asks for it.
  scanner.setStartsPollingWhenOpened(false);
  if (const std::optional<PelluxError> failure = scanner.startScannerMonitor()) {
    Cli::error(PelluxError::messageWithPelluxError(*failure, true));
    return false;
  }
  QElapsedTimer waited;
  waited.start();
  // A monitor that started without an error does not yet mean a connected scanner, so the state is
  // watched for about 2 seconds at most. The wait ends the same way in both cases, which is why
  // the state is asked once more below.
  Cli::waitUntil([&] { return session.app().scannerState().scannerConnected() || waited.hasExpired(2000); }, 0.1);
  if (session.app().scannerState().scannerConnected()) return true;
  // An attached scanner that failed to open has been reported already.
  if (session.terminal.alertsShown == 0) Cli::error(QLatin1String(kNoScanner));
  return false;
}

// Reads one image and writes it to path. The image arrives in session.terminal.testImage, not
// through an observer, so it is looked at after the scanner has stopped being busy; an empty one
// means the scan gave no image and no file is written.
int testScan(CliSession& session, const QString& path) {
  ScannerCommands& scanner = session.application.scanner();
  scanner.startReadingHit(Sender{kTestScanTag});
  const std::unique_ptr<QTimer> interrupt = Cli::onInterrupt([&scanner] { scanner.stopHit(kFromTerminal); });
  Cli::waitUntil([&scanner] { return !scanner.busy(); });
  const QByteArray& image = session.terminal.testImage;
  if (image.isEmpty()) return Cli::kFailure;
  if (const std::optional<QString> failure = writeFileAtomically(path, image)) {
    Cli::error(*failure);
    return Cli::kFailure;
  }
  Cli::out(QStringLiteral("Wrote the test scan (%1) to %2; no card was stored.").arg(pixelSize(image), path));
  return Cli::kSuccess;
}

int scanCards(CliSession& session, const ScanOptions& options) {
  PelluxClientAppDelegate& app = session.app();
  ScannerCommands& scanner = session.application.scanner();
  // The session counts alerts from its beginning, so the end of this function looks at the
  // increase: 1 before and 1 after is no failure of this scan.
  const int alertsBefore = session.terminal.alertsShown;
  int stored = 0;
  bool interrupted = false;
  // Each card this scan stored is told as it comes (not those another program adds meanwhile);
  // enough of them end continuous reading.
  int failures = 0;
  ScannerCommands::Observer observer;
  // stored is raised before it is compared: with a count of 2, the second card gives 2 == 2 and
  // asks for the stop. Without a limit the count is 0, which stored never equals here because the
  // first card already makes it 1.
  observer.cardStored = [&](const RecordRef& card) {
    Cli::out(cardLine(*card, app.cardList().store()));
    // Stopped once the scanner's report of this card is over: the session waits for it.
    if (++stored == options.count) QTimer::singleShot(0, &app, [&scanner] { scanner.stopHit(kFromTerminal); });
  };
  // Errors the window would only put in its status line are said here, and end in failure.
  observer.failed = [&failures](const PelluxError& error) {
    Cli::error(PelluxError::messageWithPelluxError(error, true));
    ++failures;
  };
  // In place before the reading starts, so that the first card and an early error are reported
  // too.
  scanner.setObserver(observer);
  if (!options.blackAreaCheck) app.scannerState().setDisableCropBitmapOnceMode(true);
  if (options.continuous) {
    Cli::out(options.count > 0 ? QStringLiteral("Reading %1 cards as they come (Ctrl-C stops)…").arg(options.count)
                               : QStringLiteral("Reading cards as they come (Ctrl-C stops)…"));
    scanner.startPollingHit(kFromTerminal);
  } else {
    scanner.startReadingHit(kFromTerminal);
  }
  // The handler does not end the wait below. A card that is still being read may be stored and
  // counted after Ctrl-C.
  const std::unique_ptr<QTimer> interrupt = Cli::onInterrupt([&] {
    interrupted = true;
    scanner.stopHit(kFromTerminal);
  });
  Cli::waitUntil([&scanner] { return !scanner.busy(); });
  // The observer's lambdas refer to stored and failures in this call, so the scanner has to drop
  // them before the function returns.
  scanner.setObserver({});

  // Asked ahead of the failure checks, so this result is kept even if an alert was shown along
  // with the refusal.
  if (stored == 0 && scanner.cardsRefusedForBlackArea() > 0) return kRefusedForBlackArea;
  if (stored == 0 && interrupted) Cli::out(QStringLiteral("Stopped; no card was stored."));
  // An error the scanner reported (one that came while stopping it, too) is a failure, whatever
  // was stored before it.
  if (failures > 0 || session.terminal.alertsShown > alertsBefore) return Cli::kFailure;
  // With a count of 5 and 2 cards stored, enough is false: that is a failure if the reading ended
  // by itself, but a success if Ctrl-C ended it. Without a count one card is enough.
  const bool enough = options.count > 0 ? stored >= options.count : stored > 0;
  return enough || (interrupted && stored > 0) ? Cli::kSuccess : Cli::kFailure;
}

// "1 page" or "3 pages": the text for one, or the text for many with the count at %1.
QString counted(int count, const char* one, const char* many) {
  return count == 1 ? QString::fromLatin1(one) : QString::fromLatin1(many).arg(count);
}

// Scans every page the SANE device gives and stores the cards found on them, one line per card.
int scanWithSane(const ScanOptions& options) {
  CliSession session;
  if (!session.openCards()) return Cli::kFailure;
  SaneScanning& scanning = session.application.scannerChoice().saneScanning();
  const RecordStore& store = session.app().cardList().store();
  // Stays empty until the scan's final callback runs; its getting a value is what ends the wait
  // below.
  std::optional<SaneScanning::Report> report;
  const SaneScanning::Observer observer{
      [&store](int, const RecordRef& card) { Cli::out(cardLine(*card, store)); },
      [](int page, int found, int stored) {
        // A page with 4 cards found and 3 stored gets the line for 1 card that could not be
        // stored.
        if (found == 0) Cli::out(QStringLiteral("Page %1: no card was found on it.").arg(page));
        if (stored < found)
          Cli::out(QStringLiteral("Page %1: %2 of its cards could not be stored.").arg(page).arg(found - stored));
      }};
  Cli::out(QStringLiteral("Scanning with %1 (Ctrl-C stops)…").arg(options.device));
  if (!scanning.start(
          options.device, options.settings, false, NoticeTarget::Window,
          [&report](const SaneScanning::Report& done) { report = done; }, observer)) {
    Cli::error(QStringLiteral("The scan could not start."));
    return Cli::kFailure;
  }
  // stop() is a request: the report still has to arrive, and its stopped flag chooses the closing
  // line.
  const std::unique_ptr<QTimer> interrupt = Cli::onInterrupt([&scanning] { scanning.stop(); });
  Cli::waitUntil([&report] { return report.has_value(); });

  if (report->problem) Cli::error(report->problem->message);
  // The stopped case comes first, so a scan cut short is not said to have found no card. When
  // cards were found but none could be stored, no line is added here, as the page lines have told
  // it.
  if (report->stopped)
    Cli::out(QStringLiteral("Stopped; %1 cards were stored.").arg(report->cards));
  else if (report->pages > 0 && report->cards == 0 && report->cardsNotStored == 0)
    Cli::error(QStringLiteral("No card was found on %1 scanned with %2; nothing was stored.")
                   .arg(counted(report->pages, "the page", "the %1 pages"), options.device));
  else if (report->cards > 0)
    Cli::out(QStringLiteral("%1 from %2.")
                 .arg(counted(report->cards, "1 card", "%1 cards"), counted(report->pages, "1 page", "%1 pages")));
  // A stopped scan can succeed, for example with 3 cards stored and none lost. One card that could
  // not be stored makes the result a failure, though the others stay stored.
  return report->cards > 0 && report->cardsNotStored == 0 && !report->problem ? Cli::kSuccess : Cli::kFailure;
}

}  // namespace

int runScanCommand(const QStringList& arguments) {
  const std::optional<ScanOptions> options = parse(arguments);
  if (!options) {
    Cli::error(
        QStringLiteral("usage: quillory-cli scan [--continuous] [--count N] [--no-black-check] | scan --test "
                       "OUT.jpg | scan --device NAME [--source ADF|Flatbed] [--resolution DPI] [--colour|--grey] "
                       "[--option KEY=VALUE]..."));
    return Cli::kUsage;
  }
  // parse has refused TS860 options for other devices, so nothing the user typed is dropped on
  // this path.
  if (options->device != QLatin1String(kTs860DeviceName)) return scanWithSane(*options);
  // Without a scanner, calibrating first would not help either.
  if (ts860_check_connected(nullptr) == 1) {
    // An answer of 1 means not attached. A search that failed gives another value and goes on,
    // leaving it to the opening to report the trouble.
    Cli::error(QLatin1String(kNoScanner));
    return Cli::kFailure;
  }
  CliSession session;
  if (!session.application.preferences()
           .value(QLatin1String(kPelluxClientPreference_key_ts860_calibrationData))
           .isValid()) {
    Cli::error(
        QStringLiteral("The scanner is not calibrated; every scan needs its calibration first. Run "
                       "\"quillory-cli scanner calibrate\" with the calibration sheet (or white paper) at "
                       "hand."));
    return Cli::kFailure;
  }
  const bool testing = !options->testImagePath.isEmpty();
  // A test scan stores no card, so it runs without opening the card list.
  if (!testing && !session.openCards()) return Cli::kFailure;
  if (!openScanner(session)) return Cli::kFailure;
  return testing ? testScan(session, options->testImagePath) : scanCards(session, *options);
}

// The result follows problem and not the number of devices: an empty list without a problem is a
// success, and devices found in spite of a problem are still printed before the error.
int runScannersCommand(const QStringList& arguments) {
  // The whole list is compared, so "--json" given twice or with another argument is a usage error.
  const bool json = arguments == QStringList{QStringLiteral("--json")};
  if (!json && !arguments.isEmpty()) {
    Cli::error(QStringLiteral("usage: quillory-cli scanners [--json]"));
    return Cli::kUsage;
  }
  QString problem;
  const std::vector<ScannerDevice> devices = ScannerChoice::findDevices(&problem);
  QJsonArray list;
  for (const ScannerDevice& device : devices) {
    if (json)
      list.append(QJsonObject{{QStringLiteral("name"), device.name},
                              {QStringLiteral("vendor"), device.vendor},
                              {QStringLiteral("model"), device.model},
                              {QStringLiteral("type"), device.type}});
    else
      Cli::out(QStringLiteral("%1\t%2 %3 (%4)").arg(device.name, device.vendor, device.model, device.type));
  }
  // The array is printed even when it is empty, as "[]"; the hint about backends belongs to the
  // plain form.
  if (json)
    Cli::out(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
  else if (devices.empty())
    Cli::out(
        QStringLiteral("No scanner was found. A scanner that is attached but not listed needs its SANE "
                       "backend (see \"man sane\"); \"quillory-cli scanner status\" tells about the TS860."));
  if (!problem.isEmpty()) Cli::error(problem);
  return problem.isEmpty() ? Cli::kSuccess : Cli::kFailure;
}
