#include "cli/ScannerCommand.h"

#include <QImage>
#include <QTimer>

#include "app/PelluxClientAppDelegate.h"
#include "application/QuilloryApplication.h"
#include "base/AtomicFile.h"
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "intake/ScannerCommands.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "ts860/sim/ts860_sim.h"
#include "ts860/ts860_usb.h"

// The scanner commands run on the application's own scanner side, as the window's do: the same
// scanner controller, scan settings and stored calibration.

namespace {

// The terminal's commands come from the user, as the window's do: errors are shown.
constexpr Sender kFromTerminal{0};

QString messageOf(const PelluxError& error) { return PelluxError::messageWithPelluxError(error, true); }

// Opens the scanner for one command; false (said why) when it cannot be opened.
bool openScanner(ScannerCommands& scanner) {
  scanner.setStartsPollingWhenOpened(false);
  const std::optional<PelluxError> failure = scanner.openScanner();
  if (failure) Cli::error(messageOf(*failure));
  return !failure;
}

// Closes the scanner and waits until its session has closed (the job's thread may let go of it last).
void closeScanner(CliSession& session) {
  session.application.scanner().closeScanner();
  Cli::waitUntil([&session] { return !session.app().scannerState().scannerConnected(); }, 0.01);
}

// Waits for the started job to end; Ctrl-C (or SIGTERM) stops it. The scanner is closed at the
// end. False when it was stopped.
bool runToEnd(CliSession& session, const QString& sheet) {
  ScannerCommands& scanner = session.application.scanner();
  bool interrupted = false;
  const std::unique_ptr<QTimer> watch = Cli::onInterrupt([&] {
    Cli::out(QStringLiteral("Stopping…"));
    interrupted = true;
    scanner.stopHit(kFromTerminal);  // the job ends at its next chance and reports that it stopped
  });
  if (scanner.busy()) Cli::out(QStringLiteral("Waiting for %1 (Ctrl-C stops)…").arg(sheet));
  Cli::waitUntil([&scanner] { return !scanner.busy(); });
  closeScanner(session);
  return !interrupted;
}

// What a job's end says: its success, "Stopped." when Ctrl-C stopped it, else the failure (whose
// error the notices have printed).
int reportEnd(bool done, bool finished, const QString& success) {
  if (done) {
    Cli::out(success);
    return Cli::kSuccess;
  }
  if (!finished) Cli::out(QStringLiteral("Stopped."));
  return Cli::kFailure;
}

int read(CliSession& session, const QString& path) {
  ScannerCommands& scanner = session.application.scanner();
  if (!openScanner(scanner)) return Cli::kFailure;
  QByteArray bitmap;
  scanner.startRawReading([&bitmap](const QByteArray& scanned) { bitmap = scanned; }, kFromTerminal);
  const bool finished = runToEnd(session, QStringLiteral("a card"));
  if (!bitmap.isEmpty()) {
    if (const std::optional<QString> failure = writeFileAtomically(path, bitmap)) {
      Cli::error(*failure);
      return Cli::kFailure;
    }
  }
  const QImage image = QImage::fromData(bitmap, "BMP");
  return reportEnd(
      !bitmap.isEmpty(), finished,
      QStringLiteral("Read a card of %1 × %2 pixels into %3.").arg(image.width()).arg(image.height()).arg(path));
}

int calibrate(CliSession& session) {
  ScannerCommands& scanner = session.application.scanner();
  if (!openScanner(scanner)) return Cli::kFailure;
  bool calibrated = false;
  scanner.setObserver({{}, [&calibrated] { calibrated = true; }, {}});
  scanner.startCalibrationHit(kFromTerminal);
  const bool finished = runToEnd(session, QStringLiteral("the calibration sheet"));
  scanner.setObserver({});
  const int xoffset =
      session.application.preferences().value(QLatin1String(kPelluxClientPreference_key_ts860_xoffset)).toInt();
  return reportEnd(calibrated, finished,
                   QStringLiteral("Calibrated: the card window starts at sensor pixel %1; stored.").arg(xoffset));
}

int clean(CliSession& session) {
  ScannerCommands& scanner = session.application.scanner();
  if (!openScanner(scanner)) return Cli::kFailure;
  bool cleaned = false;
  scanner.setObserver({{}, {}, [&cleaned] { cleaned = true; }});
  scanner.startCleaningHit(kFromTerminal);
  const bool finished = runToEnd(session, QStringLiteral("the cleaning sheet"));
  scanner.setObserver({});
  return reportEnd(cleaned, finished, QStringLiteral("Cleaning finished."));
}

int status(CliSession& session) {
  const char* simulator = ts860_simulator_folder();
  const QString which = simulator ? QStringLiteral("the simulated TS860 in %1").arg(QString::fromLocal8Bit(simulator))
                                  : QStringLiteral("TS860");
  const int connected = ts860_check_connected(nullptr);
  switch (connected) {
    case 0:
      Cli::out(QStringLiteral("Scanner: %1, attached.").arg(which));
      break;
    case 1:
      Cli::out(QStringLiteral("Scanner: %1, not attached.").arg(which));
      break;
    default:
      Cli::out(QStringLiteral("Scanner: %1, the search for it failed.").arg(which));
      break;
  }
  if (connected == 1) {
    Cli::out(QStringLiteral("No TS860 is connected."));
    // Without one, the simulated TS860 lets every command be tried; other scanners have their own list.
    if (!simulator)
      Cli::out(
          QStringLiteral("To try Quillory without one, set TS860_SIMULATOR to a folder (scripts/run uses "
                         "~/.local/share/TARVO/QuillorySimulator); \"quillory-cli scanners\" lists the other "
                         "scanners Quillory can read cards with."));
  } else {
    ScannerCommands& scanner = session.application.scanner();
    scanner.setStartsPollingWhenOpened(false);
    const std::optional<PelluxError> failure = scanner.openScanner();
    Cli::out(failure ? QStringLiteral("Opening: %1").arg(messageOf(*failure)) : QStringLiteral("Opening: it opens."));
    if (!failure) closeScanner(session);
  }
  const PreferenceStore& store = session.application.preferences();
  if (store.value(QLatin1String(kPelluxClientPreference_key_ts860_calibrationData)).toByteArray().isEmpty())
    Cli::out(QStringLiteral("Calibration: not calibrated."));
  else
    Cli::out(QStringLiteral("Calibration: calibrated, the card window starts at sensor pixel %1.")
                 .arg(store.value(QLatin1String(kPelluxClientPreference_key_ts860_xoffset)).toInt()));
  return Cli::kSuccess;
}

// Follows the scanner's arrival and removal, and the computer's sleep, until Ctrl-C.
int watch(CliSession& session) {
  ScannerCommands& scanner = session.application.scanner();
  scanner.setStartsPollingWhenOpened(false);
  QObject::connect(&session.app().scannerState(), &ScannerState::scannerConnectedChanged, [](bool connected) {
    Cli::out(connected ? QStringLiteral("Scanner connected.") : QStringLiteral("Scanner disconnected."));
  });
  if (const std::optional<PelluxError> failure = scanner.startScannerMonitor()) {
    Cli::error(messageOf(*failure));
    return Cli::kFailure;
  }
  Cli::out(QStringLiteral("Watching the scanner (Ctrl-C stops)…"));
  bool interrupted = false;
  const std::unique_ptr<QTimer> interrupt = Cli::onInterrupt([&interrupted] { interrupted = true; });
  Cli::waitUntil([&interrupted] { return interrupted; }, 0.1);
  scanner.stopScannerMonitor();
  closeScanner(session);
  Cli::out(QStringLiteral("Stopped watching."));
  return Cli::kSuccess;
}

}  // namespace

int runScannerCommand(const QStringList& arguments) {
  CliSession session;
  const QString what = arguments.value(0);
  if (what == QLatin1String("status") && arguments.size() == 1) return status(session);
  if (what == QLatin1String("read") && arguments.size() == 3 && arguments[1] == QLatin1String("--bmp"))
    return read(session, arguments[2]);
  if (what == QLatin1String("calibrate") && arguments.size() == 1) return calibrate(session);
  if (what == QLatin1String("clean") && arguments.size() == 1) return clean(session);
  if (what == QLatin1String("watch") && arguments.size() == 1) return watch(session);
  Cli::error(QStringLiteral("usage: quillory-cli scanner status | read --bmp FILE | calibrate | clean | watch"));
  return Cli::kUsage;
}
