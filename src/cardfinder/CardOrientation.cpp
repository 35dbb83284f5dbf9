#include "cardfinder/CardOrientation.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QString>
#include <algorithm>
#include <array>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <vector>

namespace CardFinder {

namespace {

// The least confidence of the orientation detection that turns a card. Its confidence compares the
// best orientation's score with the next; on Japanese print, whose characters look alike in more
// turns than Latin letters do, the right orientation often leads by little (a confidence below 1) and
// yet leads. Below this the print says nothing: a card with hardly any text stays as it lies.
constexpr float kLeastConfidence = 0.3f;

// The longer side of the copy whose lines are read to check the turn: about 200 dpi on a card.
constexpr int kReadSide = 720;
// How many of the card's longest lines are read.
constexpr int kLinesRead = 4;
// How much of a line is read, in multiples of its height: a dozen characters or more, as many as
// its turn needs and few enough to read quickly.
constexpr int kLineLength = 14;
// A recognized character below this confidence counts as unsure.
constexpr float kSureConfidence = 90;

// A Tesseract engine for one thread (an engine is not shared); none when its language is missing.
std::unique_ptr<tesseract::TessBaseAPI> engineFor(const char* language, tesseract::OcrEngineMode engineMode,
                                                  tesseract::PageSegMode pageMode) {
  // Leptonica's complaints about the boxes of text it clips ("box outside rectangle") are no news
  // for whoever runs the program.
  setMsgSeverity(L_SEVERITY_NONE);
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  if (api->Init(nullptr, language, engineMode) != 0) return nullptr;
  api->SetPageSegMode(pageMode);
  api->SetVariable("debug_file", "/dev/null");
  return api;
}

// Tesseract's script and orientation detection.
tesseract::TessBaseAPI* orientationEngine() {
  thread_local const auto engine = engineFor("osd", tesseract::OEM_TESSERACT_ONLY, tesseract::PSM_OSD_ONLY);
  return engine.get();
}

// Japanese read across, one line at a time.
tesseract::TessBaseAPI* rowReader() {
  thread_local const auto engine = engineFor("jpn", tesseract::OEM_LSTM_ONLY, tesseract::PSM_SINGLE_LINE);
  return engine.get();
}

// Japanese read down, in columns.
tesseract::TessBaseAPI* columnReader() {
  thread_local const auto engine =
      engineFor("jpn_vert", tesseract::OEM_LSTM_ONLY, tesseract::PSM_SINGLE_BLOCK_VERT_TEXT);
  return engine.get();
}

// The quarter turns clockwise the orientation detection finds the print needs; none when it finds
// no clear direction.
std::optional<int> detectedQuarterTurns(const cv::Mat& gray) {
  tesseract::TessBaseAPI* api = orientationEngine();
  if (!api) return std::nullopt;
  api->SetImage(gray.data, gray.cols, gray.rows, 1, int(gray.step));
  api->SetSourceResolution(400);
  int degrees = 0;
  float confidence = 0, scriptConfidence = 0;
  const char* script = nullptr;
  if (!api->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence) || confidence < kLeastConfidence)
    return std::nullopt;
  return ((360 - degrees) % 360) / 90;
}

bool isLatin(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// How a line read: its characters, the unsure ones among them, and the Latin letters and digits.
struct Reading {
  int characters = 0, unsure = 0, latin = 0;
  double unsureShare() const { return characters ? double(unsure) / characters : 1; }
};

Reading readingOf(tesseract::TessBaseAPI* api, const cv::Mat& gray) {
  Reading reading;
  if (!api) return reading;
  api->SetImage(gray.data, gray.cols, gray.rows, 1, int(gray.step));
  api->SetSourceResolution(200);
  if (api->Recognize(nullptr) != 0) return reading;
  const std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
  if (!it) return reading;
  do {
    const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_SYMBOL));
    if (!text) continue;
    const std::u32string character = QString::fromUtf8(text.get()).toStdU32String();
    ++reading.characters;
    reading.unsure += it->Confidence(tesseract::RIL_SYMBOL) < kSureConfidence;
    reading.latin += !character.empty() && isLatin(character.front());
  } while (it->Next(tesseract::RIL_SYMBOL));
  return reading;
}

// The print of the card (grey): marks darker than the paper around them, lighter on dark paper.
cv::Mat inkOf(const cv::Mat& gray) {
  const bool darkPaper = cv::mean(gray)[0] < 110;
  cv::Mat ink;
  cv::adaptiveThreshold(gray, ink, 255, cv::ADAPTIVE_THRESH_MEAN_C,
                        darkPaper ? cv::THRESH_BINARY : cv::THRESH_BINARY_INV, 31, darkPaper ? -25 : 25);
  return ink;
}

// The lines of print running across (ink at about 200 dpi): marks joined along the rows into bands
// at least three times as long as they are high, longest first for their height.
std::vector<cv::Rect> bandsAcross(const cv::Mat& ink) {
  cv::Mat joined, labels, stats, centres;
  cv::morphologyEx(ink, joined, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, {12, 1}));
  const int count = cv::connectedComponentsWithStats(joined, labels, stats, centres, 8);
  std::vector<cv::Rect> bands;
  for (int i = 1; i < count; ++i) {
    const cv::Rect band(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                        stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    if (band.height >= 6 && band.height <= ink.rows / 3 && band.width >= 3 * band.height) bands.push_back(band);
  }
  std::sort(bands.begin(), bands.end(), [](const cv::Rect& a, const cv::Rect& b) {
    return double(a.width) / a.height > double(b.width) / b.height;
  });
  return bands;
}

cv::Mat turned(const cv::Mat& gray, int quarterTurns) {
  static const cv::RotateFlags rotations[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
  if (quarterTurns == 0) return gray;
  cv::Mat out;
  cv::rotate(gray, out, rotations[quarterTurns - 1]);
  return out;
}

int lengthOf(const std::vector<cv::Rect>& bands) {
  int length = 0;
  for (const cv::Rect& band : bands) length += band.width;
  return length;
}

// The quarter turns clockwise, none or one, after which the card's print (ink at about 200 dpi) runs
// mostly across, in rows, rather than down, in columns.
int quarterTurnsToRows(const cv::Mat& ink) {
  return lengthOf(bandsAcross(turned(ink, 1))) > lengthOf(bandsAcross(ink)) ? 1 : 0;
}

// The card's longest lines of print, each cut out with a margin from the card turned so that they
// run across (a quarter turn clockwise where the print runs mostly down the card, in columns).
struct Lines {
  int quarterTurns = 0;
  std::vector<cv::Mat> rows;
};
Lines linesOf(const cv::Mat& gray) {
  Lines lines;
  const cv::Mat ink = inkOf(gray);
  lines.quarterTurns = quarterTurnsToRows(ink);
  const cv::Mat frame = turned(gray, lines.quarterTurns);
  std::vector<cv::Rect> bands = bandsAcross(turned(ink, lines.quarterTurns));
  bands.resize(std::min<size_t>(bands.size(), kLinesRead));
  for (cv::Rect band : bands) {
    band.width = std::min(band.width, kLineLength * band.height);
    const int margin = band.height / 2 + 2;
    lines.rows.push_back(
        frame(cv::Rect(band.x - margin, band.y - margin, band.width + 2 * margin, band.height + 2 * margin) &
              cv::Rect(0, 0, frame.cols, frame.rows))
            .clone());
  }
  return lines;
}

// A line, read as it would read with the card turned a number of quarter turns clockwise: across
// for an even number, down in columns for an odd one (the row turned to a column).
Reading readingTurned(const cv::Mat& row, int quarterTurns) {
  return readingOf(quarterTurns % 2 ? columnReader() : rowReader(), turned(row, quarterTurns));
}

// A line's reads, for each number of quarter turns of the lines' frame (none where not read).
using ReadsByTurn = std::array<Reading, 4>;

bool fewerUnsure(const Reading& a, const Reading& b) { return a.unsureShare() < b.unsureShare(); }

// The lines' reads added up, for each turn.
ReadsByTurn sumOf(const std::vector<ReadsByTurn>& lines) {
  ReadsByTurn sum;
  for (const ReadsByTurn& line : lines)
    for (size_t k = 0; k < 4; ++k) sum[k].characters += line[k].characters, sum[k].unsure += line[k].unsure;
  return sum;
}

// A tenth of the characters read: how far a turn's reads must beat those of the card as it is.
constexpr double kClearLead = 0.1;
// What a turn's reads must give to turn the card: a few marks that are no text (bars, a logo) read
// as a handful of unsure characters in every turn, one turn's a little less unsure than another's.
constexpr int kLeastCharacters = 4;
constexpr double kMostUnsure = 0.4;

// The turn whose reads of the lines have the fewest unsure characters, where it beats `asItIs` by a
// clear lead on enough characters, most of them sure; `asItIs` otherwise. The lines have been read
// as they lie; here they are read in the other turns (`others`) too.
size_t clearlyBest(std::vector<ReadsByTurn>& lines, size_t asItIs, const std::vector<size_t>& others,
                   const std::vector<cv::Mat>& rows) {
  if (lines.empty()) return asItIs;
  for (size_t i = 0; i < lines.size(); ++i)
    for (const size_t k : others) lines[i][k] = readingTurned(rows[i], int(k));
  const ReadsByTurn sum = sumOf(lines);
  const auto best = std::min_element(sum.begin(), sum.end(), fewerUnsure);
  const bool clear = best->characters >= kLeastCharacters && best->unsureShare() <= kMostUnsure &&
                     best->unsureShare() < sum[asItIs].unsureShare() - kClearLead;
  return clear ? size_t(best - sum.begin()) : asItIs;
}

// The quarter turns clockwise that make the card (grey, at about 200 dpi, turned as the orientation
// detection said) read upright, by test reads of its longest lines. A Japanese line is read as it would
// read in each of the four turns (across, or down in columns), and the turn whose reads come out with
// the fewest unsure characters wins where it clearly beats the card as it is. This tells a card set in
// vertical columns, whose Latin lines (a phone number, an address for e-mail) are printed a quarter
// turn from its characters and may lead the detection astray, and Japanese print the detection barely
// told from upside down. A line that reads as Latin (where the detection is surer of its rows) is read
// as it is and upside down only; such lines decide only a card without Japanese lines.
int quarterTurnsByTestReads(const cv::Mat& gray) {
  const Lines lines = linesOf(gray);
  const size_t asItIs = size_t(4 - lines.quarterTurns) % 4;  // in the lines' frame
  std::vector<ReadsByTurn> japanese, latin;
  std::vector<cv::Mat> japaneseRows, latinRows;
  for (const cv::Mat& row : lines.rows) {
    ReadsByTurn read;
    read[asItIs] = readingTurned(row, int(asItIs));
    if (read[asItIs].characters == 0) continue;
    const bool readsAsLatin = 2 * read[asItIs].latin >= read[asItIs].characters;
    (readsAsLatin ? latin : japanese).push_back(read);
    (readsAsLatin ? latinRows : japaneseRows).push_back(row);
  }
  std::vector<size_t> others;
  for (size_t k = 0; k < 4; ++k)
    if (k != asItIs) others.push_back(k);
  const size_t best = japanese.empty() ? clearlyBest(latin, asItIs, {(asItIs + 2) % 4}, latinRows)
                                       : clearlyBest(japanese, asItIs, others, japaneseRows);
  return int(size_t(lines.quarterTurns) + best) % 4;
}

// Tesseract spreads a recognition over OpenMP threads; on lines this short, waking them costs more
// than they save (five times the time on two cores). With no level of parallel regions allowed to
// be active, each read runs on its calling thread alone. The setting is the process's, where only
// the card finder reads with Tesseract, and setting it again is harmless: cards found in parallel
// never undo one another's.
void readAlone() { omp_set_max_active_levels(0); }

}  // namespace

int quarterTurnsToUpright(const cv::Mat& rgb) {
  readAlone();
  cv::Mat gray, small;
  cv::cvtColor(rgb, gray, cv::COLOR_RGB2GRAY);
  const double factor = std::min(1.0, double(kReadSide) / std::max(gray.cols, gray.rows));
  cv::resize(gray, small, cv::Size(), factor, factor, cv::INTER_AREA);
  // The orientation detection is given the print in rows: on lines running down a card it often
  // finds nothing, though it tells rows from upside down. Where it finds nothing, the card stays as
  // it lies.
  const int toRows = quarterTurnsToRows(inkOf(small));
  const std::optional<int> detected = detectedQuarterTurns(turned(gray, toRows));
  const int turns = detected ? (toRows + *detected) % 4 : 0;
  return (turns + quarterTurnsByTestReads(turned(small, turns))) % 4;
}

}  // namespace CardFinder
