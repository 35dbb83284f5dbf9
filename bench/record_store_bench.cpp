// Times loading and saving the card list at 1,000 and 20,000 realistic cards against Python's
// plistlib loading and dumping the same file in the same run, and measures the memory a loaded
// list takes against the file's size.
#include <malloc.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "BenchRecords.h"
#include "BenchTiming.h"
#include "records/RecordStore.h"

namespace {

constexpr int kRuns = 5;

struct PythonTimes {
  double load = 0, dump = 0;
};

PythonTimes plistlibTimes(const QString& path) {
  const char* script = R"(
import plistlib, sys, time, statistics
path, runs = sys.argv[1], int(sys.argv[2])
data = open(path, "rb").read()
loads, dumps = [], []
for _ in range(runs):
    t = time.perf_counter(); value = plistlib.loads(data); loads.append(time.perf_counter() - t)
    t = time.perf_counter(); plistlib.dumps(value); dumps.append(time.perf_counter() - t)
print(statistics.median(loads) * 1000, statistics.median(dumps) * 1000)
)";
  QProcess python;
  python.start(QStringLiteral(PYTHON3),
               {QStringLiteral("-c"), QString::fromUtf8(script), path, QString::number(kRuns)});
  python.waitForFinished(-1);
  const QStringList parts = QString::fromUtf8(python.readAllStandardOutput()).split(u' ');
  if (parts.size() != 2) return {};
  return {parts[0].toDouble(), parts[1].toDouble()};
}

size_t heapInUse() { return mallinfo2().uordblks; }

void measure(int count) {
  QTemporaryDir folder;
  RecordStore store(folder.path());
  {
    RecordList records;
    store.loadRecords(records);  // a store saves only after its first load
    records = BenchRecords::make(count);
    const double save = BenchTiming::medianMilliseconds(kRuns, [&] { store.saveRecords(records); });
    const qint64 fileSize = QFileInfo(store.recordsFilePath()).size();

    const double load = BenchTiming::medianMilliseconds(kRuns, [&] {
      RecordList loaded;
      RecordStore(folder.path()).loadRecords(loaded);
    });
    malloc_trim(0);
    const size_t before = heapInUse();
    RecordList loaded;
    RecordStore(folder.path()).loadRecords(loaded);
    const size_t memory = heapInUse() - before;

    // The window's saves: the main thread hands the list to the writer thread and goes on.
    RecordStore background(folder.path());
    RecordList shown;
    background.loadRecords(shown);
    background.writeInBackground();
    double handOffs[kRuns];
    for (int run = 0; run < kRuns; ++run) {
      shown[run]->setValue(PelluxFileObject::key_localClassificationTag(), QString::number(run));
      QElapsedTimer timer;
      timer.start();
      background.saveRecords(shown);
      handOffs[run] = double(timer.nsecsElapsed()) / 1e6;
      background.waitForWrites();  // each save a write of its own, none coalesced
    }
    std::sort(handOffs, handOffs + kRuns);
    const double handOff = handOffs[kRuns / 2];

    const PythonTimes python = plistlibTimes(store.recordsFilePath());
    std::printf("%6d cards, file %.1f MB\n", count, fileSize / 1e6);
    std::printf("  load  %8.1f ms   plistlib %8.1f ms   ratio %.2f (goal <= 0.15)\n", load, python.load,
                load / python.load);
    std::printf("  save  %8.1f ms   plistlib %8.1f ms   ratio %.2f (goal <= 0.50)\n", save, python.dump,
                save / python.dump);
    std::printf("  main thread per save with the background writer %6.2f ms = %.3f x the whole save (goal <= 16 ms)\n",
                handOff, handOff / save);
    std::printf("  memory after load %.1f MB = %.2f x file size (goal <= 2.00)\n", memory / 1e6,
                double(memory) / double(fileSize));
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  std::printf("Card list load and save, median of %d runs each\n", kRuns);
  for (int count : {1000, 20000}) measure(count);
  return 0;
}
