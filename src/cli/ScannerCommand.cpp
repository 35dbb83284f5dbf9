#include "cli/ScannerCommand.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include "application/QuilloryApplication.h"
#include "base/AtomicFile.h"
#include "base/MainThread.h"
#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "intake/ScanSettings.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "scanner/TS860Controller.h"
#include "ts860/TS860ScanParamWrapper.h"
#include "ts860/sim/ts860_sim.h"
#include "ts860/ts860_usb.h"

namespace {

// Prints what the job waits for and keeps what it produced; ends the wait when the job is over.
class TerminalScannerDelegate : public TS860Delegate {
 public:
  TerminalScannerDelegate(const PreferenceStore& preferences, QString sheet)
      : preferences_(preferences), sheet_(std::move(sheet)) {}

  void ts860WaitingPaper() override { Cli::out(QStringLiteral("Waiting for %1 (Ctrl-C stops)…").arg(sheet_)); }
  void ts860GotPaper(QVariantMap&) override { Cli::out(QStringLiteral("Got %1.").arg(sheet_)); }
  // Scans with the scan settings and the stored calibration, as the window does.
  void ts860ReadParameter(TS860ScanParamWrapper& parameters) override { ScanSettings::apply(preferences_, parameters); }
  void ts860ReadCompleted(const QByteArray& data) override { bitmap = data; }
  void ts860CalibrateCompleted(TS860ScanParamWrapper& parameters) override {
    xoffset = parameters.xoffset();
    calibrationData = parameters.calibrationData();
  }
  void ts860CleaningCompleted() override { cleaned = true; }
  void ts860Errored(const PelluxError& failure) override { error = failure; }
  void ts860DidStopWorking() override { ended.quit(); }
  void ts860DidClosed() override { closed = true; }

  QByteArray bitmap;
  int32_t xoffset = 0;
  QByteArray calibrationData;
  bool cleaned = false;
  bool closed = false;
  std::optional<PelluxError> error;
  QEventLoop ended;

 private:
  const PreferenceStore& preferences_;
  QString sheet_;
};

QString messageOf(const PelluxError& error) { return PelluxError::messageWithPelluxError(error, true); }

// Runs one job to its end; Ctrl-C (or SIGTERM) stops it. False when it could not start.
bool runJob(QuilloryApplication& application, TerminalScannerDelegate& delegate,
            std::shared_ptr<TerminalScannerDelegate> shared, std::optional<PelluxError> (TS860Controller::*start)()) {
  TS860Controller controller(application.preferences(), application.scannerJobs());
  std::optional<PelluxError> failure = controller.openScannerWithDelegate(shared);
  if (!failure) failure = (controller.*start)();
  if (failure) {
    Cli::error(messageOf(*failure));
    return false;
  }
  const std::unique_ptr<QTimer> watch = Cli::onInterrupt([&controller] {
    Cli::out(QStringLiteral("Stopping…"));
    controller.stopWorking(0);  // the job ends at its next chance and reports that it stopped
  });
  delegate.ended.exec();
  // The job's thread may let go of the session last; its closing reports on this thread.
  controller.closeScanner();
  while (!delegate.closed) MainThread::runLoopFor(0.01);
  return true;
}

int reportEnd(const TerminalScannerDelegate& delegate, bool done, const QString& success) {
  if (delegate.error) {
    Cli::error(messageOf(*delegate.error));
    return Cli::kFailure;
  }
  if (!done) {
    Cli::out(QStringLiteral("Stopped."));
    return Cli::kFailure;
  }
  Cli::out(success);
  return Cli::kSuccess;
}

int read(QuilloryApplication& application, const QString& path) {
  if (const std::optional<PelluxError> problem = ScanSettings::problem(application.preferences())) {
    Cli::error(messageOf(*problem));
    return Cli::kFailure;
  }
  auto delegate = std::make_shared<TerminalScannerDelegate>(application.preferences(), QStringLiteral("a card"));
  if (!runJob(application, *delegate, delegate, &TS860Controller::startReading)) return Cli::kFailure;
  if (!delegate->bitmap.isEmpty()) {
    if (const std::optional<QString> failure = writeFileAtomically(path, delegate->bitmap)) {
      Cli::error(*failure);
      return Cli::kFailure;
    }
  }
  const QImage image = QImage::fromData(delegate->bitmap, "BMP");
  return reportEnd(
      *delegate, !delegate->bitmap.isEmpty(),
      QStringLiteral("Read a card of %1 × %2 pixels into %3.").arg(image.width()).arg(image.height()).arg(path));
}

int calibrate(QuilloryApplication& application) {
  auto delegate =
      std::make_shared<TerminalScannerDelegate>(application.preferences(), QStringLiteral("the calibration sheet"));
  if (!runJob(application, *delegate, delegate, &TS860Controller::startCalibration)) return Cli::kFailure;
  const bool done = !delegate->calibrationData.isEmpty();
  if (done && !delegate->error) {
    PreferenceStore& store = application.preferences();
    std::optional<PelluxError> failure =
        store.setValue(QLatin1String(kPelluxClientPreference_key_ts860_xoffset), int(delegate->xoffset));
    if (!failure)
      failure =
          store.setValue(QLatin1String(kPelluxClientPreference_key_ts860_calibrationData), delegate->calibrationData);
    if (failure) {
      Cli::error(messageOf(*failure));
      return Cli::kFailure;
    }
  }
  return reportEnd(
      *delegate, done,
      QStringLiteral("Calibrated: the card window starts at sensor pixel %1; stored.").arg(delegate->xoffset));
}

int clean(QuilloryApplication& application) {
  auto delegate =
      std::make_shared<TerminalScannerDelegate>(application.preferences(), QStringLiteral("the cleaning sheet"));
  if (!runJob(application, *delegate, delegate, &TS860Controller::startCleaning)) return Cli::kFailure;
  return reportEnd(*delegate, delegate->cleaned, QStringLiteral("Cleaning finished."));
}

int status(QuilloryApplication& application) {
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
  } else {
    TS860Controller controller(application.preferences(), application.scannerJobs());
    const std::optional<PelluxError> failure = controller.openScannerWithDelegate(nullptr);
    Cli::out(failure ? QStringLiteral("Opening: %1").arg(messageOf(*failure)) : QStringLiteral("Opening: it opens."));
  }
  const PreferenceStore& store = application.preferences();
  if (store.value(QLatin1String(kPelluxClientPreference_key_ts860_calibrationData)).toByteArray().isEmpty())
    Cli::out(QStringLiteral("Calibration: not calibrated."));
  else
    Cli::out(QStringLiteral("Calibration: calibrated, the card window starts at sensor pixel %1.")
                 .arg(store.value(QLatin1String(kPelluxClientPreference_key_ts860_xoffset)).toInt()));
  return Cli::kSuccess;
}

// Says when the scanner is opened and closed while the monitor follows it.
class WatchingDelegate : public TS860Delegate {
 public:
  void ts860DidOpened() override { Cli::out(QStringLiteral("Scanner connected.")); }
  void ts860DidClosed() override { Cli::out(QStringLiteral("Scanner disconnected.")); }
  void ts860Errored(const PelluxError& error) override { Cli::error(messageOf(error)); }
};

// Follows the scanner's arrival and removal, and the computer's sleep, until Ctrl-C.
int watch(QuilloryApplication& application) {
  TS860Controller controller(application.preferences(), application.scannerJobs());
  if (const std::optional<PelluxError> failure =
          controller.startMonitorWithDelegate(std::make_shared<WatchingDelegate>())) {
    Cli::error(messageOf(*failure));
    return Cli::kFailure;
  }
  Cli::out(QStringLiteral("Watching the scanner (Ctrl-C stops)…"));
  QEventLoop loop;
  const std::unique_ptr<QTimer> interrupt = Cli::onInterrupt([&loop] { loop.quit(); });
  loop.exec();
  controller.stopMonitor();
  controller.closeScanner();
  Cli::out(QStringLiteral("Stopped watching."));
  return Cli::kSuccess;
}

}  // namespace

int runScannerCommand(const QStringList& arguments) {
  CliSession session;
  QuilloryApplication& application = session.application;
  const QString what = arguments.value(0);
  if (what == QLatin1String("status") && arguments.size() == 1) return status(application);
  if (what == QLatin1String("read") && arguments.size() == 3 && arguments[1] == QLatin1String("--bmp"))
    return read(application, arguments[2]);
  if (what == QLatin1String("calibrate") && arguments.size() == 1) return calibrate(application);
  if (what == QLatin1String("clean") && arguments.size() == 1) return clean(application);
  if (what == QLatin1String("watch") && arguments.size() == 1) return watch(application);
  Cli::error(QStringLiteral("usage: quillory-cli scanner status | read --bmp FILE | calibrate | clean | watch"));
  return Cli::kUsage;
}
