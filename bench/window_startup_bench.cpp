// Starts the main window, as the quillory program does, on a list of 20,000 cards (each with its
// image file) and measures how long its main thread is busy until the event loop is idle with the
// list shown, in the list's own order and sorted by name, as a window left sorted starts. Side by
// side in the same run: the same window started on an empty list, and reading the same card list
// alone.
// Run under QT_QPA_PLATFORM=offscreen (set here unless already set).
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "BenchRecords.h"
#include "MemorySecretStore.h"
#include "app/CardListController.h"
#include "app/PelluxClientAppDelegate.h"
#include "application/QuilloryApplication.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "records/RecordStore.h"
#include "sane/SaneScanner.h"
#include "ui/MainWindow.h"
#include "ui/RecordTableModel.h"
#include "ui/WidgetsInterface.h"

namespace {

constexpr int kCards = 20000;
constexpr int kRuns = 5;
constexpr double kGoalMs = 200;

double threadCpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Startup {
  double busyMs;  // CPU time of the main thread
  double wallMs;  // from the start until the event loop was idle with the list shown
};

// Counts the table's paints that showed every card.
class ListShown : public QObject {
 public:
  ListShown(QTableView& table, int rows) : table_(table), rows_(rows) { table.viewport()->installEventFilter(this); }
  bool shown() const { return shown_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && table_.model()->rowCount() == rows_) shown_ = true;
    return false;
  }

 private:
  QTableView& table_;
  int rows_;
  bool shown_ = false;
};

// The window started as the program starts it, its list read in the background (without the
// single-instance claim, the update check and the desktop's password store), until its event loop
// is about to wait with the list painted. The question to log in that a list without an account
// brings is answered Cancel.
Startup startWindow(const QString& folder, int rows, bool sortedByName = false) {
  QElapsedTimer wall;
  wall.start();
  const double cpuStart = threadCpuMilliseconds();
  MemorySecretStore secrets;
  WidgetsInterface windows;
  QuilloryApplication quillory(windows, {folder + QStringLiteral("/Quillory.plist"), folder + QStringLiteral("/data")},
                               &secrets);
  quillory.preferences().setValue(QLatin1String(kPelluxClientPreference_key_AutoVersionCheck), false);
  quillory.store().writeInBackground();
  PelluxClientAppDelegate& app = quillory.controller();
  app.cardList().readInBackground();
  windows.attach(app);
  app.awakeFromNib();
  ListShown shown(*windows.mainWindow()->tableView(), rows);
  // As the layout that the window keeps between runs sorts it.
  if (sortedByName) windows.mainWindow()->tableView()->sortByColumn(RecordTableModel::Name, Qt::AscendingOrder);
  windows.mainWindow()->show();
  QTimer::singleShot(0, &app, &PelluxClientAppDelegate::applicationDidFinishLaunching);

  QEventLoop loop;
  Startup startup{};
  const QMetaObject::Connection idle =
      QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] {
        if (QWidget* question = QApplication::activeModalWidget()) {
          QApplication::postEvent(question, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
          return;
        }
        if (!shown.shown() || !app.cardList().dataReady() || startup.wallMs > 0) return;
        startup = {threadCpuMilliseconds() - cpuStart, double(wall.nsecsElapsed()) / 1e6};
        loop.quit();
      });
  loop.exec();
  QObject::disconnect(idle);
  quillory.quit();
  return startup;
}

// Reading the card list on the main thread, as the window did before it read it in the background.
double readList(const QString& folder) {
  RecordStore store(folder + QStringLiteral("/data"));
  RecordList list;
  const double cpuStart = threadCpuMilliseconds();
  store.loadRecords(list);
  return threadCpuMilliseconds() - cpuStart;
}

void writeList(const QString& folder, int cards) {
  RecordStore store(folder + QStringLiteral("/data"));
  RecordList list;
  store.loadRecords(list);  // none yet: saving is allowed from now on
  list = BenchRecords::make(cards);
  store.saveRecords(list);
  for (const RecordRef& card : list) {
    QFile image(*store.imagePathWithRecord(*card));
    image.open(QIODevice::WriteOnly);
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QTemporaryDir full, empty;
  // Each window's settings and list live in the temporary folders, never in the user's own.
  qputenv("XDG_CONFIG_HOME", full.filePath(QStringLiteral("config")).toUtf8());
  qputenv("XDG_DATA_HOME", full.filePath(QStringLiteral("share")).toUtf8());
  writeList(full.path(), kCards);

  startWindow(empty.path(), 0);  // the first window pays for fonts, styles and icons once
  // One window on the sorted list alone, for a profiler:
  //   valgrind --tool=callgrind --separate-threads=yes --toggle-collect='*startWindow*' ... --once
  if (application.arguments().contains(QStringLiteral("--once"))) {
    startWindow(full.path(), kCards, true);
    Sane::endSession();
    return 0;
  }
  std::vector<double> fullBusy, fullWall, sortedBusy, sortedWall, emptyBusy, emptyWall, reading;
  for (int run = 0; run < kRuns; ++run) {
    const Startup withList = startWindow(full.path(), kCards);
    const Startup sorted = startWindow(full.path(), kCards, true);
    const Startup withoutList = startWindow(empty.path(), 0);
    fullBusy.push_back(withList.busyMs);
    fullWall.push_back(withList.wallMs);
    sortedBusy.push_back(sorted.busyMs);
    sortedWall.push_back(sorted.wallMs);
    emptyBusy.push_back(withoutList.busyMs);
    emptyWall.push_back(withoutList.wallMs);
    reading.push_back(readList(full.path()));
  }
  const double busy = median(fullBusy), bySort = median(sortedBusy), bare = median(emptyBusy), read = median(reading);
  std::printf(
      "window start-up until idle with the list shown, median of %d runs (goal: main thread busy <= %.0f ms "
      "with %d cards):\n",
      kRuns, kGoalMs, kCards);
  std::printf("  empty list                     busy %7.1f ms  wall %7.1f ms\n", bare, median(emptyWall));
  std::printf(
      "  %d cards                    busy %7.1f ms  wall %7.1f ms  ratio to the empty list %.2f, to the "
      "goal %.2f\n",
      kCards, busy, median(fullWall), busy / bare, busy / kGoalMs);
  std::printf(
      "  %d cards, sorted by name    busy %7.1f ms  wall %7.1f ms  ratio to the empty list %.2f, to the "
      "goal %.2f\n",
      kCards, bySort, median(sortedWall), bySort / bare, bySort / kGoalMs);
  std::printf(
      "  the same list read alone       busy %7.1f ms  (the window's extra busy time over the empty list is "
      "%.2f of it)\n",
      read, (busy - bare) / read);
  Sane::endSession();  // as the program ends its SANE session before the libraries unload
  return 0;
}
