#include "cli/ScanCommand.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QTimer>

#include "app/CardListController.h"
#include "base/AtomicFile.h"
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "intake/ScannerCommands.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"

namespace {

constexpr int kRefusedForBlackArea = 3;
// The terminal's commands come from the user, as the window's do: errors are shown, not only
// put in the status line.
constexpr Sender kFromTerminal{0};

struct ScanOptions {
  bool continuous = false;
  int count = 0;  // 0: no limit
  bool blackAreaCheck = true;
  QString testImagePath;  // a test scan: where its image goes
};

std::optional<ScanOptions> parse(QStringList arguments) {
  ScanOptions options;
  while (!arguments.isEmpty()) {
    const QString argument = arguments.takeFirst();
    if (argument == QLatin1String("--continuous")) {
      options.continuous = true;
    } else if (argument == QLatin1String("--no-black-check")) {
      options.blackAreaCheck = false;
    } else if (argument == QLatin1String("--count") && !arguments.isEmpty()) {
      bool number = false;
      options.count = arguments.takeFirst().toInt(&number);
      if (!number || options.count < 1) return std::nullopt;
      options.continuous = true;
    } else if (argument == QLatin1String("--test") && !arguments.isEmpty()) {
      options.testImagePath = arguments.takeFirst();
    } else {
      return std::nullopt;
    }
  }
  if (!options.testImagePath.isEmpty() && options.continuous) return std::nullopt;
  return options;
}

QString pixelSize(const QByteArray& image) {
  QBuffer buffer;
  buffer.setData(image);
  const QSize size = QImageReader(&buffer).size();
  return QStringLiteral("%1 × %2 pixels").arg(size.width()).arg(size.height());
}

QString cardLine(const Record& record, const RecordStore& store) {
  const std::optional<QByteArray> image = store.jpegDataWithRecord(record);
  return QStringLiteral("%1\t%2").arg(record.string(PelluxFileObject::key_localFilename()),
                                      image ? pixelSize(*image) : QStringLiteral("no image"));
}

// Opens the scanner through the monitor, as the window does at launch; false (said why) when there
// is none to read with.
bool openScanner(CliSession& session) {
  ScannerCommands& scanner = session.application.scanner();
  scanner.setStartsPollingWhenOpened(false);
  if (const std::optional<PelluxError> failure = scanner.startScannerMonitor()) {
    Cli::error(PelluxError::messageWithPelluxError(*failure, true));
    return false;
  }
  QElapsedTimer waited;
  waited.start();
  Cli::waitUntil([&] { return session.app().scannerState().scannerConnected() || waited.hasExpired(2000); }, 0.1);
  if (session.app().scannerState().scannerConnected()) return true;
  // An attached scanner that failed to open has been reported already.
  if (session.terminal.alertsShown == 0)
    Cli::error(
        QStringLiteral("No scanner is attached. Plug in the TS860 (\"quillory-cli scanner status\" tells "
                       "what Quillory sees)."));
  return false;
}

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
  int stored = 0;
  bool interrupted = false;
  // Each card this scan stored is told as it comes (not those another program adds meanwhile);
  // enough of them end continuous reading.
  scanner.setObserver({[&](const RecordRef& card) {
    Cli::out(cardLine(*card, app.cardList().store()));
    // Stopped once the scanner's report of this card is over: the session waits for it.
    if (++stored == options.count) QTimer::singleShot(0, &app, [&scanner] { scanner.stopHit(kFromTerminal); });
  }});
  if (!options.blackAreaCheck) app.scannerState().setDisableCropBitmapOnceMode(true);
  if (options.continuous) {
    Cli::out(options.count > 0 ? QStringLiteral("Reading %1 cards as they come (Ctrl-C stops)…").arg(options.count)
                               : QStringLiteral("Reading cards as they come (Ctrl-C stops)…"));
    scanner.startPollingHit(kFromTerminal);
  } else {
    scanner.startReadingHit(kFromTerminal);
  }
  const std::unique_ptr<QTimer> interrupt = Cli::onInterrupt([&] {
    interrupted = true;
    scanner.stopHit(kFromTerminal);
  });
  Cli::waitUntil([&scanner] { return !scanner.busy(); });
  scanner.setObserver({});

  if (stored == 0 && scanner.cardsRefusedForBlackArea() > 0) return kRefusedForBlackArea;
  if (stored == 0 && interrupted) Cli::out(QStringLiteral("Stopped; no card was stored."));
  const bool enough = options.count > 0 ? stored >= options.count : stored > 0;
  return enough || (interrupted && stored > 0) ? Cli::kSuccess : Cli::kFailure;
}

}  // namespace

int runScanCommand(const QStringList& arguments) {
  const std::optional<ScanOptions> options = parse(arguments);
  if (!options) {
    Cli::error(
        QStringLiteral("usage: quillory-cli scan [--continuous] [--count N] [--no-black-check] | scan --test "
                       "OUT.jpg"));
    return Cli::kUsage;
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
  if (!testing && !session.openCards()) return Cli::kFailure;
  if (!openScanner(session)) return Cli::kFailure;
  return testing ? testScan(session, options->testImagePath) : scanCards(session, *options);
}
