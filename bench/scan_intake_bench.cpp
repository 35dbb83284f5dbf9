// Times a card from the scanner's bitmap to the saved card against a bare JPEG encode of the same
// bitmap, side by side in one run: the card's own work (the crop, the JPEG of the card, the card
// made with its image file), the main thread's part of saving it into a list of 20,000 cards (the
// window's background writer), and the whole step as the scanner commands run it.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>

#include "BenchRecords.h"
#include "BenchScans.h"
#include "BenchTiming.h"
#include "FakeCollaborators.h"
#include "ScriptedUserInterface.h"
#include "app/PelluxClientAppDelegate.h"
#include "intake/ImageUtilities.h"
#include "intake/ScannerCommands.h"
#include "prefs/PreferenceStore.h"
#include "records/RecordStore.h"

namespace {

constexpr int kRuns = 21;
constexpr int kStoredCards = 20000;
constexpr float kQuality = 0.7f;

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QTemporaryDir folder;
  PreferenceStore preferences(folder.filePath(QStringLiteral("Quillory.plist")));
  preferences.setValue(QStringLiteral("cropBitmap"), true);
  preferences.setValue(QStringLiteral("jpegCompressionFactor"), kQuality);
  RecordStore store(folder.filePath(QStringLiteral("data")));
  {
    RecordList cards;
    store.loadRecords(cards);  // a store saves only after its first load
    cards = BenchRecords::make(kStoredCards);
    store.saveRecords(cards);
  }
  ScriptedUserInterface ui;
  PelluxClientAppDelegate app(ui, preferences, store);
  FakeCollaborators collaborators;
  JobRunner jobs(QStringLiteral("scanner"));
  ScannerCommands scanner(app.roles(), jobs);
  app.setCollaborators({&collaborators, &scanner, &collaborators});
  app.cardList().openRecordStore();
  store.writeInBackground();

  const QByteArray scan = BenchScans::noisyDefaultScan();
  const QImage decoded = QImage::fromData(scan);
  const auto writerDone = [&] { store.waitForWrites(); };

  const double bare = BenchTiming::medianMilliseconds(kRuns, [&] { BenchScans::bareJpeg(decoded, kQuality); });
  RecordList made;
  const double card = BenchTiming::medianMilliseconds(kRuns, [&] {
    QByteArray bytes(scan.constData(), scan.size());  // the scanner hands over a new buffer per card
    ImageUtilities::trimBitmapData(bytes, preferences);
    made.append(store.recordWithImageData(*ImageUtilities::jpegDataFromBitmap(bytes, kQuality), preferences));
  });
  RecordList list = app.cardList().records();
  const double save = BenchTiming::medianMilliseconds(
      kRuns,
      [&] {
        list.append(made.takeLast());
        store.saveRecords(list);
      },
      writerDone);
  QElapsedTimer writeTimer;
  writeTimer.start();
  store.saveRecords(list);
  store.waitForWrites();
  const double write = double(writeTimer.nsecsElapsed()) / 1e6;
  const double whole = BenchTiming::medianMilliseconds(
      kRuns, [&] { scanner.sessionReports().ts860ReadCompleted(scan); }, writerDone);

  std::printf("A scanned card to a saved card, 868 x 1480 scan, %d cards stored, median of %d runs each\n",
              kStoredCards, kRuns);
  std::printf("  crop, JPEG of the card, card with image file  %7.2f ms   ratio to bare encode %.2f (goal <= 2.50)\n",
              card, card / bare);
  std::printf("  main thread's part of the save                %7.2f ms   (the writer thread's write %.1f ms)\n", save,
              write);
  std::printf("  whole step through the scanner commands       %7.2f ms   ratio to bare encode %.2f\n", whole,
              whole / bare);
  std::printf("  bare JPEG encode                              %7.2f ms\n", bare);
  return app.cardList().records().size() == kStoredCards + kRuns ? 0 : 1;
}
