// Times exports of 10,000 realistic cards to vCard (quoted-printable), CSV and ContactXML in each
// Japanese encoding and in Unicode, next to ICU alone converting the same field texts to the same
// encoding, side by side in one run.
#include <unicode/ucnv.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "BenchTiming.h"
#include "base/AtomicFile.h"
#include "export/ContactXmlExporter.h"
#include "export/CsvExporter.h"
#include "export/VCardExporter.h"
#include "prefs/PreferenceStore.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"

namespace {

constexpr int kCards = 10000;
constexpr int kRuns = 11;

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

// ICU converting every field text of the cards with the converter; gives the bytes written.
size_t convertFieldTexts(const RecordList& cards, UConverter* converter, std::vector<char>& buffer) {
  size_t total = 0;
  for (const RecordRef& card : cards) {
    // Read through a const map: a loop over a map that may be changed would copy it first.
    const QVariantMap fields = card->value(PelluxFileObject::key_localDigitizedAttributes()).toMap();
    for (const QVariant& value : fields) {
      const QString text = value.toString();
      UErrorCode convert = U_ZERO_ERROR;
      total += size_t(ucnv_fromUChars(converter, buffer.data(), int32_t(buffer.size()),
                                      reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &convert));
    }
  }
  return total;
}

// An encoding the exports are timed in: its name for the export and the name of ICU's converter
// that writes the same bytes (UTF-16 without the byte-order mark ICU would put before each text).
struct Encoding {
  const char* exportName;
  const char* icuName;
};
constexpr Encoding kEncodings[] = {{"Shift_JIS", "Shift_JIS"}, {"windows-31j", "windows-31j"},
                                   {"EUC-JP", "EUC-JP"},       {"ISO-2022-JP", "ISO-2022-JP"},
                                   {"UTF-8", "UTF-8"},         {"UTF-16", "UTF-16BE"}};

using Exporter = QVariantMap (*)(const RecordList&, const QString&, const ExportFrame::Sources&);
struct Format {
  const char* name;
  Exporter exporter;
};
const Format kFormats[] = {{"vCard 2.1, quoted-printable", &VCardExporter::exportFilesToVCard},
                           {"CSV", &CsvExporter::exportFilesToCsv},
                           {"ContactXML", &ContactXmlExporter::exportFilesToContactXML}};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QTemporaryDir folder;
  PreferenceStore preferences(folder.filePath(QStringLiteral("Quillory.plist")));
  RecordStore store(folder.filePath(QStringLiteral("data")));
  const RecordList cards = realisticCards();
  const QString output = folder.filePath(QStringLiteral("cards.out"));
  std::printf(
      "export of %d cards, each file written safely (temporary file, synced, renamed), beside ICU alone\n"
      "converting the cards' field texts to the same encoding (one converter for all): %d turns of the\n"
      "reference then the export, medians of the times and of the turns' ratios (goal: ratio <= 2)\n",
      kCards, kRuns);
  double worst = 0;
  std::vector<char> buffer(4096);
  for (const Encoding& encoding : kEncodings) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(encoding.icuName, &status);
    const auto reference = [&] {
      if (convertFieldTexts(cards, converter, buffer) == 0) std::printf("ICU wrote nothing\n");
    };
    const ExportFrame::Sources sources{preferences, store, TextEncoding::named(QLatin1String(encoding.exportName))};
    std::printf("%s\n", encoding.exportName);
    for (const Format& format : kFormats) {
      const BenchTiming::Paired times =
          BenchTiming::pairedMedians(kRuns, reference, [&] { format.exporter(cards, output, sources); });
      // The safe write of the same bytes alone, for comparison.
      QFile written(output);
      written.open(QIODevice::ReadOnly);
      const QByteArray bytes = written.readAll();
      const double writing = BenchTiming::medianMilliseconds(kRuns, [&] { writeFileAtomically(output, bytes); });
      std::printf("  %-28s %6.1f ms, ICU alone %5.1f ms: ratio %.2f  (%4.1f MB; writing them alone %4.1f ms)\n",
                  format.name, times.work, times.reference, times.ratio, bytes.size() / 1e6, writing);
      worst = std::max(worst, times.ratio);
    }
    ucnv_close(converter);
  }
  std::printf("worst ratio %.2f\n", worst);
  return 0;
}
