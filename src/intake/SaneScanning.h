#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/CardList.h"
#include "app/NoticeBoard.h"
#include "base/JobRunner.h"
#include "sane/SaneScanner.h"

class ScannerState;
class WorkProgress;

// Scanning cards with a SANE device: every page it gives (a flatbed's one page, a feeder's until it
// is empty; or, waiting for paper, each batch put into the feeder until stopped), the cards found
// on each page stored as scanned cards waiting for upload. The device is opened for the session
// and closed at its end; a page is stored whole or not at all. Runs on the scanner's job runner.
class SaneScanning {
 public:
  SaneScanning(CardList& cards, ScannerState& state, WorkProgress& progress, JobRunner& jobs);
  ~SaneScanning();
  SaneScanning(const SaneScanning&) = delete;
  SaneScanning& operator=(const SaneScanning&) = delete;

  struct Report {
    QString device;                        // the device scanned with
    int pages = 0;                         // pages read whole
    int cards = 0;                         // cards stored
    int cardsNotStored = 0;                // cards found that could not be stored (each reported)
    int pagesWithoutCard = 0;              // pages read on which no card was found
    bool stopped = false;                  // the user stopped it
    std::optional<Sane::Problem> problem;  // what ended it, when something went wrong
  };
  // What a terminal follows as it happens (on the main thread).
  struct Observer {
    std::function<void(int page, const RecordRef& card)> cardStored = {};
    std::function<void(int page, int found, int stored)> pageDone = {};
  };

  // Starts a session; false when one runs already (or the runner has shut down). finished gets the
  // report on the main thread.
  bool start(const QString& device, const Sane::Settings& settings, bool waitForPaper, NoticeTarget target,
             std::function<void(const Report&)> finished, Observer observer);
  // Stops the session: the page under way is cancelled and nothing of it is stored.
  void stop();
  bool busy() const { return busy_; }

 private:
  struct Session;
  void run(JobRunner::Job& job, Session& session);
  // Reads pages until the session ends: the page or the feeder done, a stop, or a problem.
  void scanPages(JobRunner::Job& job, Session& session, Sane::Scanner& scanner, bool feeder);
  bool waitForPaper(JobRunner::Job& job, Sane::Scanner& scanner);
  void storeCards(JobRunner::Job& job, Session& session, const QImage& page);
  void say(JobRunner::Job& job, const QString& status);

  CardList& cards_;
  ScannerState& state_;
  WorkProgress& progress_;
  JobRunner& jobs_;
  QObject context_;
  bool busy_ = false;
  std::atomic<bool> stopRequested_ = false;
  std::mutex scannerInUse_;  // guards scanner_ between the job and stop()
  Sane::Scanner* scanner_ = nullptr;
};
