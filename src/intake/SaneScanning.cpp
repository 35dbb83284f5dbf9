/*
 * Scans pages from a SANE device on a job's thread and stores the cards found on them. start
 * launches run, which opens and sets up the scanner; scanPages then reads page after page and
 * passes each to storeCards. Card storage, status messages and the final callback go through
 * callOnMain. stop may come at any moment: it sets a flag the loops poll and cancels the open
 * scanner, whose pointer is guarded by scannerInUse_.
 */
#include "intake/SaneScanning.h"

#include <chrono>
#include <thread>

#include "app/ScannerState.h"
#include "app/WorkProgress.h"
#include "base/Format.h"
#include "base/Localization.h"
#include "cardfinder/CardFinder.h"
#include "imagefile/ImageFile.h"

namespace {

// The page is searched as a JPEG close to the scan; each card is stored as imported cards are.
constexpr int kPageQuality = 95;
constexpr int kCardQuality = 92;
// Also roughly how long a stop can go unnoticed while waiting for paper.
constexpr std::chrono::milliseconds kPaperCheckInterval{300};

}  // namespace

// What one scan needs, shared by the job and its closing step on the main thread, so it outlives
// start. The report fills up along the way and is handed to finished at the end.
struct SaneScanning::Session {
  Sane::Settings settings;
  bool waitForPaper;
  NoticeTarget target;
  std::function<void(const Report&)> finished;
  Observer observer;
  Report report;
};

SaneScanning::SaneScanning(CardList& cards, ScannerState& state, WorkProgress& progress, JobRunner& jobs)
    : cards_(cards), state_(state), progress_(progress), jobs_(jobs) {}

SaneScanning::~SaneScanning() { stop(); }

// Returns false while a scan runs or when the job cannot start; finished is not called then, and
// the busy and polling states are put back.
bool SaneScanning::start(const QString& device, const Sane::Settings& settings, bool waitForPaper, NoticeTarget target,
                         std::function<void(const Report&)> finished, Observer observer) {
  if (busy_) return false;
  auto session =
      std::make_shared<Session>(Session{settings, waitForPaper, target, std::move(finished), std::move(observer), {}});
  session->report.device = device;
  stopRequested_ = false;
  busy_ = true;
  state_.setScannerPolling(waitForPaper);
  const bool started =
      jobs_.start(QStringLiteral("scanning with %1").arg(device), &context_, [this, session](JobRunner::Job& job) {
        run(job, *session);
        job.stopCounting();
        job.callOnMain([this, session] {
          // Cleared before finished is called, so that finished may start the next scan.
          busy_ = false;
          state_.setScannerPolling(false);
          if (session->finished) session->finished(session->report);
        });
      });
  if (!started) {
    busy_ = false;
    state_.setScannerPolling(false);
  }
  return started;
}

void SaneScanning::stop() {
  // Set before the scanner is looked at: if none is open yet, there is nothing to cancel, but
  // scanPages sees the flag before it reads a page.
  stopRequested_ = true;
  const std::lock_guard<std::mutex> lock(scannerInUse_);
  if (scanner_) scanner_->cancel();
}

void SaneScanning::run(JobRunner::Job& job, Session& session) {
  std::optional<Sane::Problem> problem;
  say(job, formatted(localized("Opening the scanner %@…"), session.report.device));
  const std::unique_ptr<Sane::Scanner> scanner = Sane::Scanner::open(session.report.device, &problem);
  if (!scanner) {
    session.report.problem = problem;
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(scannerInUse_);
    scanner_ = scanner.get();
  }
  if ((problem = scanner->apply(session.settings))) {
    session.report.problem = problem;
  } else {
    // Cards put in as they come go into a feeder: one the device has, where another source is set.
    if (session.waitForPaper && !session.settings.source && !scanner->readsFromFeeder()) {
      // Holds nothing but the source. The result of apply is not checked, because readsFromFeeder
      // below shows whether the switch worked.
      Sane::Settings feederSource;
      feederSource.source = QStringLiteral("ADF");
      scanner->apply(feederSource);
    }
    const bool feeder = scanner->readsFromFeeder();
    // paperLoaded is tested for having an answer at all, not for what it says: an empty feeder
    // that can tell passes, and waitForPaper then waits for it.
    if (session.waitForPaper && (!feeder || !scanner->paperLoaded()))
      session.report.problem = Sane::Problem{
          Sane::Trouble::other,
          formatted(localized("The scanner %@ has no feeder that tells when cards are put in, so Auto Scan "
                              "cannot wait for them. Use Read One Card (Read Card on the toolbar) to scan what "
                              "lies in it."),
                    session.report.device)};
    else
      scanPages(job, session, *scanner, feeder);
  }
  // The pointer is cleared under the lock before the scanner is destroyed at the end of run, so
  // stop never cancels a scanner that is gone.
  const std::lock_guard<std::mutex> lock(scannerInUse_);
  scanner_ = nullptr;
}

// Returning means the scan ended by itself or with a problem; leaving the loop marks it as
// stopped. Without waiting, a feeder of 3 pages gives three reads, and the fourth finds no
// documents and ends normally. If the very first read finds none, that is reported as a problem.
void SaneScanning::scanPages(JobRunner::Job& job, Session& session, Sane::Scanner& scanner, bool feeder) {
  const auto stopping = [this, &job] { return stopRequested_ || job.stopRequested(); };
  for (;;) {
    if (session.waitForPaper && !waitForPaper(job, scanner)) break;
    if (stopping()) break;
    const int page = session.report.pages + 1;
    say(job, formatted(localized("Scanning page %d with %@…"), page, session.report.device));
    const Sane::Scanner::Page read = scanner.readPage(stopping);
    if (read.problem) {
      // A feeder that has given its pages says so by having none left.
      const bool emptied = read.problem->trouble == Sane::Trouble::noDocuments && feeder &&
                           (session.report.pages > 0 || session.waitForPaper);
      // Back to waiting for the next cards rather than ending.
      if (emptied && session.waitForPaper) continue;
      if (emptied) return;
      // A read that fails during a stop is put down to the stop, not reported as a problem.
      if (read.problem->trouble != Sane::Trouble::cancelled && !stopping()) {
        session.report.problem = read.problem;
        return;
      }
      break;
    }
    // Counted before storeCards, which takes the page's number from here.
    ++session.report.pages;
    say(job, formatted(localized("Finding the cards on page %d…"), page));
    storeCards(job, session, read.image);
    // Without a feeder the same sheet would be read again and again.
    if (!feeder) return;
  }
  session.report.stopped = true;
}

// Returns false only when a stop was asked for. No answer about paper counts as none, and the
// status is shown once, not at each check.
bool SaneScanning::waitForPaper(JobRunner::Job& job, Sane::Scanner& scanner) {
  bool told = false;
  while (!stopRequested_ && !job.stopRequested()) {
    if (scanner.paperLoaded().value_or(false)) return true;
    if (!std::exchange(told, true))
      say(job, formatted(localized("Waiting for cards in the feeder of %@…"), scanner.name()));
    std::this_thread::sleep_for(kPaperCheckInterval);
  }
  return false;
}

// Finding and encoding the cards stays on the job's thread; only storing goes to the main one.
// With 4 cards found and 3 stored, cards grows by 3 and cardsNotStored by 1. A page that cannot be
// encoded counts as one without a card.
void SaneScanning::storeCards(JobRunner::Job& job, Session& session, const QImage& page) {
  const std::optional<QByteArray> bytes = ImageFile::jpegOf(page, kPageQuality);
  const std::vector<QByteArray> jpegs =
      bytes ? CardFinder::jpegsOf(CardFinder::findCards(*bytes), *bytes, kCardQuality) : std::vector<QByteArray>();
  const int pageNumber = session.report.pages;
  // Locals are captured by reference, so this relies on callOnMain returning only after the step
  // has run; say does too.
  job.callOnMain([&] {
    int stored = 0;
    for (const QByteArray& jpeg : jpegs) {
      const RecordRef card = cards_.addScannedCard(jpeg, session.target);
      if (!card) continue;
      ++stored;
      if (session.observer.cardStored) session.observer.cardStored(pageNumber, card);
    }
    session.report.cards += stored;
    session.report.cardsNotStored += int(jpegs.size()) - stored;
    if (jpegs.empty()) ++session.report.pagesWithoutCard;
    if (session.observer.pageDone) session.observer.pageDone(pageNumber, int(jpegs.size()), stored);
  });
}

void SaneScanning::say(JobRunner::Job& job, const QString& status) {
  job.callOnMain([this, &status] { progress_.setStatusMessage(status); });
}
