// How well and how fast the local service reads cards: generated cards (Japanese horizontal and
// vertical, English; some turned) read by the recognizer on as many threads as there are cores,
// compared with what is printed on them. Prints, per field type, the share of cards whose field is
// read exactly (after NFKC and trimming), the share over all fields, and the median and worst time
// per card, next to Tesseract alone reading the same page once (Japanese and English, automatic
// layout) in the same run. Usage: ocr_bench [CARDS (default 200)] [FIRST-SEED (default 1000)] [--misses]
#include <tesseract/baseapi.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>

#include "CardGenerator.h"
#include "Recognizer.h"

namespace {

const char* const kFieldNames[] = {"",       "name",   "name reading", "company",  "company reading", "department",
                                   "title",  "postal", "address",      "building", "phone",           "fax",
                                   "mobile", "e-mail", "web",          "memo"};

QString comparable(const QString& text) { return text.normalized(QString::NormalizationForm_KC).trimmed(); }

// Tesseract alone: one reading of the whole page as it came, for the reference time.
qint64 bareReading(const QImage& card) {
  thread_local std::unique_ptr<tesseract::TessBaseAPI> api = [] {
    auto made = std::make_unique<tesseract::TessBaseAPI>();
    made->Init(nullptr, "jpn+eng", tesseract::OEM_LSTM_ONLY);
    return made;
  }();
  QElapsedTimer timer;
  timer.start();
  const QImage grey = card.convertToFormat(QImage::Format_Grayscale8);
  api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
  api->SetSourceResolution(400);
  delete[] api->GetUTF8Text();
  return timer.elapsed();
}

qint64 median(QList<qint64> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

struct Tally {
  int present = 0, exact = 0;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  const bool misses = arguments.contains(QStringLiteral("--misses"));
  QStringList numbers = arguments.mid(1);
  numbers.removeAll(QStringLiteral("--misses"));
  const int count = numbers.value(0, QStringLiteral("200")).toInt();
  const quint32 first = numbers.value(1, QStringLiteral("1000")).toUInt();
  if (const QString reason = OcrRecognizer::unavailableReason(); !reason.isEmpty()) {
    std::fprintf(stderr, "ocr_bench: %s\n", qPrintable(reason));
    return 1;
  }

  QList<GeneratedCard> cards;
  QList<QByteArray> images;
  for (int i = 0; i < count; ++i) {
    cards << generateCard(first + quint32(i));
    images << jpegBytes(cards.last().image);
  }
  QList<Recognition> read(count);
  QList<qint64> milliseconds(count), bare(count);
  OcrRecognizer recognizer;
  QThreadPool pool;
  pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
  QElapsedTimer wall;
  wall.start();
  for (int i = 0; i < count; ++i)
    pool.start([&, i] {
      QElapsedTimer timer;
      timer.start();
      read[i] = recognizer.read(images[i]);
      milliseconds[i] = timer.elapsed();
      bare[i] = bareReading(cards[i].image);
    });
  pool.waitForDone();
  const qint64 total = wall.elapsed();  // both readings of every card

  Tally fields[16], all;
  int rotations = 0;
  QMap<QString, Tally> layouts;
  for (int i = 0; i < count; ++i) {
    const GeneratedCard& card = cards[i];
    rotations += read[i].rotation == card.rotation;
    for (auto it = card.truth.cbegin(); it != card.truth.cend(); ++it) {
      const bool exact = comparable(read[i].fields.value(it.key())) == comparable(it.value());
      for (Tally* tally : {&fields[it.key()], &all, &layouts[card.layout]}) {
        ++tally->present;
        tally->exact += exact;
      }
      if (!exact && misses)
        std::printf("seed %u %s %-15s want \"%s\" read \"%s\"\n", first + quint32(i), qPrintable(card.layout),
                    kFieldNames[it.key()], qPrintable(it.value()), qPrintable(read[i].fields.value(it.key())));
    }
  }
  std::printf("%d cards read on %d threads in %.1f s\n\n%-16s %6s %6s %7s\n", count, pool.maxThreadCount(),
              double(total) / 1000, "field", "cards", "exact", "share");
  for (int type = 1; type <= 15; ++type)
    if (fields[type].present > 0)
      std::printf("%-16s %6d %6d %6.1f%%\n", kFieldNames[type], fields[type].present, fields[type].exact,
                  100.0 * fields[type].exact / fields[type].present);
  std::printf("%-16s %6d %6d %6.1f%%\n\n", "all fields", all.present, all.exact, 100.0 * all.exact / all.present);
  for (auto it = layouts.cbegin(); it != layouts.cend(); ++it)
    std::printf("%-16s %6d %6d %6.1f%%  (fields of %s cards)\n", qPrintable(it.key()), it->present, it->exact,
                100.0 * it->exact / it->present, qPrintable(it.key()));
  std::printf("rotation right on %d of %d cards\n", rotations, count);
  const qint64 worst = *std::max_element(milliseconds.cbegin(), milliseconds.cend());
  std::printf("time per card: median %lld ms, worst %lld ms (each card on one thread, %d at once)\n",
              median(milliseconds), worst, pool.maxThreadCount());
  std::printf("Tesseract alone, one reading of the page: median %lld ms; ratio %.2f\n", median(bare),
              double(median(milliseconds)) / std::max<qint64>(1, median(bare)));
  return 0;
}
