// Times exports of 10,000 realistic cards in Shift_JIS — to vCard (quoted-printable) and to CSV —
// next to ICU alone converting the same field texts to Shift_JIS, side by side in one run.
#include <unicode/ucnv.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "BenchTiming.h"
#include "base/AtomicFile.h"
#include "export/CsvExporter.h"
#include "export/VCardExporter.h"
#include "prefs/PreferenceStore.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"

namespace {

// Card numbers run from 0 to 9999, which just fits the four digits that end the phone numbers.
constexpr int kCards = 10000;
// An odd count makes the median one measured run, the fourth of the seven sorted times.
constexpr int kRuns = 7;

// Cards as a Japanese office collects them: every field filled, names, readings, companies and
// addresses varied from card to card.
RecordList realisticCards() {
  const QStringList families{QStringLiteral("山田"), QStringLiteral("佐藤"), QStringLiteral("鈴木"),
                             QStringLiteral("高橋"), QStringLiteral("田中"), QStringLiteral("渡辺")};
  // Parallel to the family names: one index picks both, so a name added to one list needs its
  // reading at the same place in the other. The given names below work the same way.
  const QStringList familyReadings{QStringLiteral("ヤマダ"),   QStringLiteral("サトウ"), QStringLiteral("スズキ"),
                                   QStringLiteral("タカハシ"), QStringLiteral("タナカ"), QStringLiteral("ワタナベ")};
  const QStringList givens{QStringLiteral("太郎"), QStringLiteral("花子"), QStringLiteral("一郎"), QStringLiteral("健"),
                           QStringLiteral("美咲")};
  const QStringList givenReadings{QStringLiteral("タロウ"), QStringLiteral("ハナコ"), QStringLiteral("イチロウ"),
                                  QStringLiteral("ケン"), QStringLiteral("ミサキ")};
  RecordList cards;
  for (int n = 0; n < kCards; ++n) {
    // Six family and five given names have no common factor, so all 30 pairs occur before one
    // repeats. Card 7 takes family 1 and given name 2, 佐藤 一郎.
    const int f = n % families.size(), g = n % givens.size();
    const QString number = QString::number(n);
    // The keys are the field types written as decimal numbers. Numbers in the phone fields are
    // padded with zeros, so card 42 gets 03-1234-0042.
    const QVariantMap fields{
        {QStringLiteral("1"), families[f] + u' ' + givens[g]},
        {QStringLiteral("2"), familyReadings[f] + u' ' + givenReadings[g]},
        {QStringLiteral("3"), QStringLiteral("株式会社タルボ商事") + number},
        {QStringLiteral("4"), QStringLiteral("カブシキガイシャタルボショウジ")},
        {QStringLiteral("5"), QStringLiteral("営業本部 第二営業部")},
        {QStringLiteral("6"), QStringLiteral("部長")},
        {QStringLiteral("7"), QStringLiteral("150-0002")},
        {QStringLiteral("8"), QStringLiteral("東京都渋谷区渋谷2-21-") + number},
        {QStringLiteral("9"), QStringLiteral("渋谷ヒカリエ 11F")},
        {QStringLiteral("10"), QStringLiteral("03-1234-") + number.rightJustified(4, u'0')},
        {QStringLiteral("11"), QStringLiteral("03-1234-5679")},
        {QStringLiteral("12"), QStringLiteral("090-1234-") + number.rightJustified(4, u'0')},
        {QStringLiteral("13"), QStringLiteral("user") + number + QStringLiteral("@talvo.example.jp")},
        {QStringLiteral("14"), QStringLiteral("https://talvo.example.jp/")},
        {QStringLiteral("15"), QStringLiteral("展示会で名刺交換。来月の打ち合わせ予定。")},
    };
    cards.append(makeRecord({{PelluxFileObject::key_localDigitizedAttributes(), fields}}));
  }
  return cards;
}

// ICU converting every field text of the cards to Shift_JIS, one converter for all.
double icuAlone(const RecordList& cards) {
  UErrorCode status = U_ZERO_ERROR;
  // Opened before the timed runs, so that the reference time holds only conversion and the walk
  // over the fields, not the loading of the converter's tables.
  UConverter* converter = ucnv_open("Shift_JIS", &status);
  // Far more room than the longest field text needs at two bytes a character, so no conversion
  // runs out of space.
  std::vector<char> buffer(4096);
  size_t total = 0;
  const double time = BenchTiming::medianMilliseconds(kRuns, [&] {
    for (const RecordRef& card : cards) {
      // Read through a const map: a loop over a map that may be changed would copy it first.
      const QVariantMap fields = card->value(PelluxFileObject::key_localDigitizedAttributes()).toMap();
      for (const QVariant& value : fields) {
        const QString text = value.toString();
        // ICU functions return at once when handed a status that already holds an error. A fresh
        // status for each text keeps one failure from turning the remaining conversions into no
        // work.
        UErrorCode convert = U_ZERO_ERROR;
        // ucnv_fromUChars resets the converter before it starts, so texts do not affect one
        // another although they share it. The lengths add up over all runs.
        total += size_t(ucnv_fromUChars(converter, buffer.data(), int32_t(buffer.size()),
                                        reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &convert));
      }
    }
  });
  ucnv_close(converter);
  // The total covers kRuns passes over the same cards, so dividing gives the bytes of one pass.
  std::printf("ICU converted %zu bytes\n", total / kRuns);
  return time;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  // Holds the preferences, the store's data and the output, and is deleted with its contents when
  // main ends.
  QTemporaryDir folder;
  PreferenceStore preferences(folder.filePath(QStringLiteral("Quillory.plist")));
  RecordStore store(folder.filePath(QStringLiteral("data")));
  const RecordList cards = realisticCards();
  const ExportFrame::Sources sources{preferences, store, TextEncoding::named(QStringLiteral("Shift_JIS"))};
  const QString output = folder.filePath(QStringLiteral("cards.out"));

  const double icu = icuAlone(cards);
  // Every run exports to the same path, so from the second run on an existing file is replaced.
  const double vcard =
      BenchTiming::medianMilliseconds(kRuns, [&] { VCardExporter::exportFilesToVCard(cards, output, sources); });
  const double csv =
      BenchTiming::medianMilliseconds(kRuns, [&] { CsvExporter::exportFilesToCsv(cards, output, sources); });
  // The part of each that is writing the file safely (to a temporary file, synced, renamed).
  const auto writing = [&](const QString& format) {
    // Takes whatever the latest export left at the output path, so the wanted format must be
    // exported just before the call. Reading happens ahead of the timed runs, which then write the
    // same bytes back to the same path.
    QFile written(output);
    written.open(QIODevice::ReadOnly);
    const QByteArray bytes = written.readAll();
    const double time = BenchTiming::medianMilliseconds(kRuns, [&] { writeFileAtomically(output, bytes); });
    std::printf("  %s file: %.1f MB, written and synced in %.1f ms\n", qPrintable(format), bytes.size() / 1e6, time);
    return time;
  };
  // The timed runs above ended with CSV in the output file, so the vCard is exported once more for
  // its bytes to be measured. The CSV export below does the same in turn.
  VCardExporter::exportFilesToVCard(cards, output, sources);
  const double vcardWriting = writing(QStringLiteral("vCard"));
  CsvExporter::exportFilesToCsv(cards, output, sources);
  const double csvWriting = writing(QStringLiteral("CSV"));
  std::printf("export of %d cards in Shift_JIS, median of %d runs (goal: ratio <= 2):\n", kCards, kRuns);
  std::printf("  ICU alone converting the field texts  %8.1f ms\n", icu);
  // The second ratio takes the median write time off the export before dividing. With 300 ms for
  // the export, 100 ms for writing and 100 ms for ICU, the line shows 3.00 and 2.00.
  std::printf("  vCard 2.1, quoted-printable            %8.1f ms  ratio %.2f, %.2f without writing the file\n", vcard,
              vcard / icu, (vcard - vcardWriting) / icu);
  std::printf("  CSV                                    %8.1f ms  ratio %.2f, %.2f without writing the file\n", csv,
              csv / icu, (csv - csvWriting) / icu);
  return 0;
}
