// Prepares a card's image and reads its page into lines with the Tesseract engines each thread keeps,
// upright or as it is. Rows and columns that the page reading got wrong are read again on their own
// in CardOcrRows.cpp and CardOcrColumns.cpp.
#include "CardOcr.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QRegularExpression>
#include <QTransform>
#include <cmath>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>

#include "CardOcrSupport.h"

namespace CardOcr::Support {
namespace {

// The scale at which the page is read (of 400 dpi).
constexpr double kPageScale = 0.7;
// Images smaller than this (in pixels) hold no text to read.
constexpr int kSmallestCard = 32;
// A card on which this many characters were read with confidence was plainly turned the right way;
// a few is this many.
constexpr int kPlainlyJapanese = 60, kFewCharacters = 20;
// The characters tell which way a card reads plainly when the likeliest way scores this much more
// than the next (scores run to 100 for each row of characters read in four ways).
constexpr float kPlainMargin = 40;

// A scan at 400 dpi is what the models read best; smaller scans are enlarged to about that.
constexpr int kCardLongSide = 1400;

std::unique_ptr<tesseract::TessBaseAPI> engine(const char* languages, tesseract::PageSegMode mode, QString* error) {
  // Leptonica's complaints about the boxes of text it clips are no news for whoever runs the server.
  setMsgSeverity(L_SEVERITY_NONE);
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  if (api->Init(nullptr, languages, tesseract::OEM_LSTM_ONLY) != 0) {
    *error = QStringLiteral("The OCR models \"%1\" are not installed.").arg(QLatin1String(languages));
    return nullptr;
  }
  api->SetPageSegMode(mode);
  api->SetVariable("debug_file", "/dev/null");
  // A row of a few complex kanji (課長) falls into many small pieces that the reader otherwise
  // takes for a row of specks and drops.
  api->SetVariable("textord_noise_rejrows", "0");
  return api;
}

}  // namespace

Engines& engines() {
  thread_local Engines made = [] {
    // Cards are read in parallel, one a thread; Tesseract's own threads would only compete. It asks
    // for its teams of threads by number, which overrides omp_set_num_threads: with no level of
    // parallel regions allowed to be active, every team is the calling thread alone. (Teams of ten
    // threads on two cores spent more time waking and waiting than reading: three times as long.)
    omp_set_max_active_levels(0);
    Engines e;
    e.text = engine("jpn+eng", tesseract::PSM_AUTO, &e.error);
    if (e.text) e.vertical = engine("jpn_vert", tesseract::PSM_SINGLE_BLOCK_VERT_TEXT, &e.error);
    if (e.vertical) e.englishLine = engine("eng", tesseract::PSM_SINGLE_LINE, &e.error);
    if (e.englishLine) e.orientation = engine("osd", tesseract::PSM_OSD_ONLY, &e.error);
    if (e.orientation) e.japaneseLine = engine("Japanese", tesseract::PSM_SINGLE_LINE, &e.error);
    return e;
  }();
  return made;
}

cv::Mat view(QImage& image) {
  return cv::Mat(image.height(), image.width(), CV_8UC1, image.bits(), size_t(image.bytesPerLine()));
}

// How much of its convex hull a shape fills: near 1 for a solid logo, far less for a character.
double solidity(const cv::Mat& shape) {
  std::vector<std::vector<cv::Point>> outlines;
  cv::findContours(shape, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  if (outlines.empty()) return 0;
  std::vector<cv::Point> all, hull;
  for (const auto& outline : outlines) all.insert(all.end(), outline.begin(), outline.end());
  cv::convexHull(all, hull);
  const double hullArea = cv::contourArea(hull);
  return hullArea > 0 ? cv::countNonZero(shape) / hullArea : 0;
}

namespace {

// How deep inside the shape its ink goes (the radius of the widest disc of ink in it), and how many
// blanks its ink leaves inside it. The shape's ink is what is darker than halfway between its middle
// tone and the paper, with the grain taken out, so that the narrow gaps between the strokes of a
// bold character open up; a logo stays solid.
struct Ink {
  double depth = 0;
  int gaps = 0;  // the blanks inside the shape between its ink
};

constexpr int kLeastGap = 20;  // pixels: smaller blanks are the grain

Ink inkOf(const cv::Mat& pixels, const cv::Mat& shape) {
  std::vector<uchar> tones;
  for (int y = 0; y < shape.rows; ++y)
    for (int x = 0; x < shape.cols; ++x)
      if (shape.at<uchar>(y, x)) tones.push_back(pixels.at<uchar>(y, x));
  if (tones.empty()) return {};
  auto middle = tones.begin() + std::ptrdiff_t(tones.size() / 2);
  std::nth_element(tones.begin(), middle, tones.end());
  cv::Mat core, distance;
  cv::medianBlur(pixels, core, 5);
  cv::threshold(core, core, (*middle + 255) / 2.0, 255, cv::THRESH_BINARY_INV);
  core &= shape;
  cv::distanceTransform(core, distance, cv::DIST_L2, 3);
  Ink ink;
  cv::minMaxLoc(distance, nullptr, &ink.depth);
  cv::Mat blank = shape & ~core, labels, stats, centres;
  const int count = cv::connectedComponentsWithStats(blank, labels, stats, centres, 4, CV_32S);
  for (int i = 1; i < count; ++i) ink.gaps += stats.at<int>(i, cv::CC_STAT_AREA) >= kLeastGap;
  return ink;
}

// Logos and rules are no text, and the reader takes them for characters that it then joins to the
// words beside them: solid shapes (a blob filling most of its box, larger than a character and
// solid deep inside, where even the strokes of a bold character are thin) and long thin lines are
// painted out.
void clearShapes(cv::Mat& pixels) {
  cv::Mat smooth, ink, labels, stats, centres;
  // Anything darker than the evened-out paper, pale logos too; smoothed first, so that the grain of
  // a pale logo does not break it into specks.
  cv::GaussianBlur(pixels, smooth, cv::Size(0, 0), 2);
  cv::threshold(smooth, ink, 225, 255, cv::THRESH_BINARY_INV);
  const int count = cv::connectedComponentsWithStats(ink, labels, stats, centres, 8, CV_32S);
  constexpr double kLogoDepth = 12;  // bold large print goes about 10 pixels deep where strokes cross
  // A bold character blurs into a solid shape too, but its ink leaves many blanks between its
  // strokes (藤 eight, 康 nine); a logo leaves a letter or two in white.
  constexpr int kCharacterGaps = 6;
  for (int i = 1; i < count; ++i) {
    const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                       stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    const double filled = double(stats.at<int>(i, cv::CC_STAT_AREA)) / box.area();
    bool solid = box.width > 60 && box.height > 60 && filled > 0.4 && solidity(labels == i) > 0.9;
    if (solid) {
      const Ink ink = inkOf(pixels(box), labels(box) == i);
      solid = ink.depth >= kLogoDepth && ink.gaps < kCharacterGaps;
    }
    // A rule or a bar of colour: long, narrow and filling its box, or running the card's whole length
    // or width (a band along its edge, which evening out the paper leaves as a pale strip with dark
    // edges; print keeps a margin from the edges).
    const int longSide = std::max(box.width, box.height), shortSide = std::min(box.width, box.height);
    const int cardSide = box.width > box.height ? pixels.cols : pixels.rows;
    const bool rule =
        longSide > 250 &&
        (shortSide < 14 || (shortSide * 10 < longSide && (filled > 0.9 || longSide * 20 >= cardSide * 19)));
    if (solid || rule) {
      cv::Mat shape;
      cv::dilate(labels == i, shape, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
      pixels.setTo(255, shape);
    }
  }
}

// The angle (in degrees, clockwise) by which the card's print leans: the angle at which the rows
// and columns of ink, counted across, stand sharpest (most ink in fewest rows and columns). Searched
// on the card at half size, up to a few degrees either way.
double skewAngle(const cv::Mat& pixels) {
  constexpr double kMostSkew = 3, kStep = 0.1;
  cv::Mat half, ink;
  cv::resize(pixels, half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
  cv::threshold(half, ink, 160, 255, cv::THRESH_BINARY_INV);
  std::vector<cv::Point> points;
  cv::findNonZero(ink, points);
  const int reach = half.cols + half.rows;
  double best = 0, bestScore = 0;
  for (double angle = -kMostSkew; angle <= kMostSkew + kStep / 2; angle += kStep) {
    const double sine = std::sin(angle * CV_PI / 180), cosine = std::cos(angle * CV_PI / 180);
    std::vector<double> rows(2 * reach), columns(2 * reach);
    for (const cv::Point& p : points) {
      rows[size_t(reach + std::lround(p.y * cosine - p.x * sine))] += 1;
      columns[size_t(reach + std::lround(p.x * cosine + p.y * sine))] += 1;
    }
    double score = 0;
    for (size_t i = 0; i < rows.size(); ++i) score += rows[i] * rows[i] + columns[i] * columns[i];
    if (score > bestScore) best = angle, bestScore = score;
  }
  return best;
}

// The card turned back by its lean, on white.
void deskew(cv::Mat& pixels) {
  const double angle = skewAngle(pixels);
  if (std::abs(angle) < 0.15) return;
  const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(pixels.cols / 2.0f, pixels.rows / 2.0f), angle, 1);
  cv::Mat upright;
  cv::warpAffine(pixels, upright, turn, pixels.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar(255));
  upright.copyTo(pixels);
}

// The tone that half the card is darker than.
int medianTone(const cv::Mat& pixels) {
  int histogram[256] = {};
  for (int y = 0; y < pixels.rows; ++y)
    for (const uchar* p = pixels.ptr(y); p < pixels.ptr(y) + pixels.cols; ++p) ++histogram[*p];
  const size_t half = pixels.total() / 2;
  size_t count = 0;
  for (int tone = 0; tone < 256; ++tone)
    if ((count += size_t(histogram[tone])) > half) return tone;
  return 255;
}

// A sliver of the scanner's dark lid left along the card's edges (the card cut a little wide, or
// not at all) is no print: rows and columns at the edges that are mostly dark are painted white,
// up to a thirtieth of the card inwards. The page reading otherwise joins such a sliver to the
// lines beside it, and reads them as one block.
void clearDarkEdges(cv::Mat& pixels) {
  auto dark = [](const cv::Mat& line) { return cv::countNonZero(line < 200) * 2 > int(line.total()); };
  const int deepest = std::max(pixels.rows, pixels.cols) / 30;
  for (int i = 0; i < std::min(deepest, pixels.rows / 2) && dark(pixels.row(i)); ++i) pixels.row(i).setTo(255);
  for (int i = pixels.rows - 1; i >= std::max(pixels.rows - deepest, pixels.rows / 2) && dark(pixels.row(i)); --i)
    pixels.row(i).setTo(255);
  for (int i = 0; i < std::min(deepest, pixels.cols / 2) && dark(pixels.col(i)); ++i) pixels.col(i).setTo(255);
  for (int i = pixels.cols - 1; i >= std::max(pixels.cols - deepest, pixels.cols / 2) && dark(pixels.col(i)); --i)
    pixels.col(i).setTo(255);
}

// Grey, about 400 dpi, dark print on light paper, with the paper's tint and shading divided out so
// that the text stands on white whatever the card's colour, and set straight.
QImage prepared(const QImage& scanned) {
  QImage grey = scanned.convertToFormat(QImage::Format_Grayscale8);
  const int longSide = std::max(grey.width(), grey.height());
  if (longSide < kCardLongSide * 3 / 4)
    grey = grey.scaled(grey.size() * (double(kCardLongSide) / longSide), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  cv::Mat pixels = view(grey);
  // Light print on dark paper is turned to dark print on light, as the models read it: the paper is
  // what covers most of the card.
  if (medianTone(pixels) < 128) cv::bitwise_not(pixels, pixels);
  cv::Mat paper;
  cv::morphologyEx(pixels, paper, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(31, 31)));
  cv::GaussianBlur(paper, paper, cv::Size(0, 0), 15);
  cv::divide(pixels, paper, pixels, 255);
  clearDarkEdges(pixels);
  deskew(pixels);
  clearShapes(pixels);
  return grey;
}

void setImage(tesseract::TessBaseAPI& api, const QImage& image, int dpi = 400) {
  api.SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
  api.SetSourceResolution(dpi);
}

// The clockwise turn that shows the card upright, from Tesseract's script and orientation guess;
// none when it is unsure.
std::optional<int> uprightTurn(tesseract::TessBaseAPI& api, const QImage& image) {
  setImage(api, image);
  int degrees = 0;
  float confidence = 0, scriptConfidence = 0;
  const char* script = nullptr;
  if (!api.DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence) || confidence < 2.0f)
    return std::nullopt;
  return (360 - degrees) % 360;
}

// Which way the card reads: its clockwise turn, the next likeliest, and whether its characters
// told plainly.
struct Orientation {
  int turn = 0, runnerUp = 180;
  bool plain = false;
};

// The card's characters tell which way it reads (orientationScores), on Japanese cards far better
// than Tesseract's guess, which reads a vertical card on its side as upright. Where they do not tell
// plainly (Latin letters on their side look much like letters), the guess decides when it is sure.
Orientation orientationOf(tesseract::TessBaseAPI& osd, const QImage& card) {
  const std::array<float, 4> scores = orientationScores(card);
  std::array<int, 4> order{0, 1, 2, 3};
  std::sort(order.begin(), order.end(), [&](int a, int b) { return scores[size_t(a)] > scores[size_t(b)]; });
  Orientation orientation{order[0] * 90, order[1] * 90, scores[size_t(order[0])] - scores[size_t(order[1])] >= kPlainMargin};
  if (orientation.plain) return orientation;
  if (const std::optional<int> guess = uprightTurn(osd, card); guess && *guess != orientation.turn)
    orientation = {*guess, orientation.turn, false};
  return orientation;
}

}  // namespace

bool isWide(QChar c) { return c.unicode() >= 0x2E80; }

namespace {

// A line from its words, joined without spaces unless the gap between them is wide enough to be a
// printed space. Specks, rules and logos come out as words the reader is not sure of, at the ends
// of lines; unsure words between sure ones are characters it misread and are kept.
TextLine joined(const QList<Word>& words, bool vertical) {
  TextLine line{QString(), QRect(), 0, vertical, 0, 0};
  for (const Word& word : words) {
    line.box |= word.box;
    line.charSize = std::max(line.charSize, vertical ? word.box.width() : word.box.height());
  }
  int sureSize = 0;
  for (const Word& word : words)
    if (word.confidence >= kLeastWordConfidence)
      sureSize = std::max(sureSize, vertical ? word.box.width() : word.box.height());
  // A speck is read as a mark or two, or as a character smaller than the line's characters.
  auto sure = [&](const Word& word) {
    return !word.text.isEmpty() && (word.confidence >= kLeastWordConfidence || word.text.size() >= 4 ||
                                    (std::all_of(word.text.cbegin(), word.text.cend(), isWide) &&
                                     std::max(word.box.width(), word.box.height()) * 5 >= sureSize * 3));
  };
  const auto first = std::find_if(words.cbegin(), words.cend(), sure);
  const auto last = std::find_if(words.crbegin(), words.crend(), sure).base();
  QRect previous;
  for (auto word = first; word < last; ++word) {
    if (word->text.isEmpty()) continue;
    if (!line.text.isEmpty()) {
      const int gap = vertical ? word->box.top() - previous.bottom() : word->box.left() - previous.right();
      const bool together = isWide(line.text.back()) && isWide(word->text.front()) && gap < line.charSize / 2;
      line.text += together ? QString() : QStringLiteral(" ");
    }
    line.text += word->text;
    line.confidence += word->confidence * float(word->text.size());
    line.characters += int(word->text.size());
    previous = word->box;
  }
  if (line.characters > 0) line.confidence /= float(line.characters);
  return line;
}

// Each word of the reader's last reading, and whether it begins a line.
template <typename Take>
void eachWord(tesseract::TessBaseAPI& api, Take take) {
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return;
  do {
    if (it->Empty(tesseract::RIL_WORD)) continue;
    const bool beginsLine = it->IsAtBeginningOf(tesseract::RIL_TEXTLINE);
    const std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_WORD));
    int left = 0, top = 0, right = 0, bottom = 0;
    it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
    take(Word{QString::fromUtf8(utf8.get()).trimmed(), QRect(QPoint(left, top), QPoint(right, bottom)),
              it->Confidence(tesseract::RIL_WORD)},
         beginsLine);
  } while (it->Next(tesseract::RIL_WORD));
}

// The lines of the reader's last reading. Tesseract splits Japanese text into single characters.
QList<TextLine> lines(tesseract::TessBaseAPI& api, bool vertical) {
  QList<TextLine> found;
  QList<Word> words;
  eachWord(api, [&](const Word& word, bool beginsLine) {
    if (beginsLine && !words.isEmpty()) found << joined(std::exchange(words, {}), vertical);
    words << word;
  });
  if (!words.isEmpty()) found << joined(words, vertical);
  return found;
}

}  // namespace

// The lines read with confidence, and those that hold an address on the net: the reader is unsure
// of the dots and rules around addresses, and their shape is evidence enough.
QList<TextLine> confident(const QList<TextLine>& found) {
  static const QRegularExpression address(QStringLiteral("\\w@\\w|www\\."));
  QList<TextLine> kept;
  for (const TextLine& line : found)
    if (line.characters > 0 && (line.confidence >= kLeastLineConfidence ||
                                (line.confidence >= kLeastWordConfidence && line.text.contains(address))))
      kept << line;
  return kept;
}

// Mostly letters and digits of the Latin alphabet: addresses on the net, numbers, English text.
bool isLatin(const QString& text) {
  const auto latin = std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
  return latin * 4 >= text.size() * 3;
}

namespace {

// The Japanese model confuses 0 with 9 and 6 in numbers that the English one reads well: each
// line with a number is read again by the English model, and its digits are taken when the
// groups of digits agree in number and length.
void rereadDigits(tesseract::TessBaseAPI& digits, const QImage& card, QList<TextLine>& found) {
  static const QRegularExpression groups(QStringLiteral("\\d+"));
  setImage(digits, card);
  for (TextLine& line : found) {
    if (line.vertical || line.text.count(groups) == 0 || line.text.count(QRegularExpression(QStringLiteral("\\d"))) < 5)
      continue;
    const QRect area = line.box.adjusted(-8, -8, 8, 8).intersected(card.rect());
    digits.SetRectangle(area.x(), area.y(), area.width(), area.height());
    const std::unique_ptr<char[]> utf8(digits.GetUTF8Text());
    const QString english = QString::fromUtf8(utf8.get());
    QList<QRegularExpressionMatch> mine, theirs;
    for (QRegularExpressionMatchIterator it = groups.globalMatch(line.text); it.hasNext();) mine << it.next();
    for (QRegularExpressionMatchIterator it = groups.globalMatch(english); it.hasNext();) theirs << it.next();
    if (mine.size() != theirs.size()) continue;
    bool same = true;
    for (qsizetype i = 0; i < mine.size() && same; ++i) same = mine[i].capturedLength() == theirs[i].capturedLength();
    if (!same) continue;
    for (qsizetype i = 0; i < mine.size(); ++i)
      line.text.replace(mine[i].capturedStart(), mine[i].capturedLength(), theirs[i].captured());
  }
}

}  // namespace

// How much text a reading found, and how sure it was of it.
int confidentCharacters(const QList<TextLine>& found, bool withLatin) {
  int sum = 0;
  for (const TextLine& line : found)
    if (withLatin || !isLatin(line.text)) sum += int(line.characters * line.confidence / 100);
  return sum;
}

// Whether half or more of the line lies in the box.
bool liesIn(const TextLine& line, const QRect& box) {
  const QRect both = line.box.intersected(box);
  return both.width() * both.height() * 2 > line.box.width() * line.box.height();
}

// The words of the image read as one line, with their boxes.
QList<Word> wordsOfLine(tesseract::TessBaseAPI& api, const QImage& image, int dpi) {
  QList<Word> words;
  setImage(api, image, dpi);
  if (api.Recognize(nullptr) == 0) eachWord(api, [&](const Word& word, bool) { words << word; });
  return words;
}

// The image read as one line: its pieces joined, with their confidence by character (no characters
// when nothing was read).
TextLine readAsOneLine(tesseract::TessBaseAPI& api, const QImage& image, int dpi, bool vertical) {
  TextLine line;
  setImage(api, image, dpi);
  if (api.Recognize(nullptr) != 0) return line;
  float confidence = 0;
  for (const TextLine& piece : lines(api, vertical)) {
    if (piece.characters == 0) continue;
    line.text += (line.text.isEmpty() ? QString() : QStringLiteral(" ")) + piece.text;
    confidence += piece.confidence * float(piece.characters);
    line.characters += piece.characters;
  }
  if (line.characters > 0) line.confidence = confidence / float(line.characters);
  return line;
}

// The lines of the page, with their boxes on the card. The page is read at about 280 dpi, where
// both the small print and the larger print of names come out best.
QList<TextLine> readPage(tesseract::TessBaseAPI& api, const QImage& card, bool vertical, bool onlyConfident) {
  const QImage page = card.scaled(card.size() * kPageScale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  setImage(api, page, int(400 * kPageScale));
  if (api.Recognize(nullptr) != 0) return {};
  QList<TextLine> found = lines(api, vertical);
  for (TextLine& line : found) {
    line.box = QRect(line.box.topLeft() / kPageScale, line.box.size() / kPageScale);
    line.charSize = int(line.charSize / kPageScale);
  }
  if (!vertical) trimToTheirRows(card, found);
  rereadLargePrint(api, card, found, vertical);
  if (!vertical) readPassedOver(api, card, found);
  return onlyConfident ? confident(found) : found;
}

}  // namespace CardOcr::Support

namespace CardOcr {

using namespace Support;

std::optional<CardText> read(const QImage& image, QString* error) {
  Engines& e = engines();
  if (!e.japaneseLine) {
    if (error) *error = e.error;
    return std::nullopt;
  }
  if (image.width() < kSmallestCard || image.height() < kSmallestCard) return CardText{};
  const QImage card = prepared(image);
  auto readTurned = [&](int turn) {
    CardText text;
    text.rotation = turn;
    const QImage upright = turn == 0 ? card : card.transformed(QTransform().rotate(turn));
    text.width = upright.width();
    text.height = upright.height();
    text.lines = readPage(*e.text, upright, false);
    rereadDigits(*e.englishLine, upright, text.lines);
    if (upright.height() > upright.width()) preferVertical(*e.vertical, *e.text, upright, text.lines);
    return text;
  };
  const Orientation orientation = orientationOf(*e.orientation, card);
  CardText text = readTurned(orientation.turn);
  // A card whose characters did not plainly tell which way it reads, and that gave few sure
  // characters, is read the next likeliest way too, and the better reading kept.
  if (const int sure = confidentCharacters(text.lines, true); !orientation.plain && sure < kPlainlyJapanese) {
    CardText other = readTurned(orientation.runnerUp);
    if (confidentCharacters(other.lines, true) > sure + kFewCharacters) text = other;
  }
  // The spaces of the reading kept, measured on the card as it was read.
  respace(text.rotation == 0 ? card : card.transformed(QTransform().rotate(text.rotation)), text.lines);
  return text;
}

}  // namespace CardOcr
