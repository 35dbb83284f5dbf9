#include "CardOcr.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QPainter>
#include <QRegularExpression>
#include <QTransform>
#include <cmath>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "KanaReading.h"

namespace {

// Below these (of 100) a word is taken for a speck and a line for noise.
constexpr float kLeastWordConfidence = 30, kLeastLineConfidence = 55;
// A column the vertical model reads this surely is no Latin set on its side.
constexpr float kSureColumn = 70;
// The scale at which the page is read (of 400 dpi); characters this tall (in pixels at 400 dpi)
// are large print, read again on their own at the sizes the models read best.
constexpr double kPageScale = 0.7;
constexpr int kLargePrint = 75, kReadableSize = 48, kSmallReadableSize = 30;
// Images smaller than this (in pixels) hold no text to read.
constexpr int kSmallestCard = 32;
// A turned card on which this many Japanese or Latin characters were read with confidence was
// plainly turned the right way; a few is this many.
constexpr int kPlainlyJapanese = 60, kPlainlyLatin = 150, kFewCharacters = 20;

// A scan at 400 dpi is what the models read best; smaller scans are enlarged to about that.
constexpr int kCardLongSide = 1400;

struct Engines {
  std::unique_ptr<tesseract::TessBaseAPI> text, vertical, englishLine, orientation, japaneseLine;
  QString error;
};

std::unique_ptr<tesseract::TessBaseAPI> engine(const char* languages, tesseract::PageSegMode mode, QString* error) {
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

// How deep inside the shape its ink goes: the radius of the widest disc of ink in it. The shape's
// ink is what is darker than halfway between its middle tone and the paper, with the grain taken
// out, so that the narrow gaps between the strokes of a bold character open up; a logo stays solid.
double depth(const cv::Mat& pixels, const cv::Mat& shape) {
  std::vector<uchar> tones;
  for (int y = 0; y < shape.rows; ++y)
    for (int x = 0; x < shape.cols; ++x)
      if (shape.at<uchar>(y, x)) tones.push_back(pixels.at<uchar>(y, x));
  if (tones.empty()) return 0;
  auto middle = tones.begin() + std::ptrdiff_t(tones.size() / 2);
  std::nth_element(tones.begin(), middle, tones.end());
  cv::Mat core, distance;
  cv::medianBlur(pixels, core, 5);
  cv::threshold(core, core, (*middle + 255) / 2.0, 255, cv::THRESH_BINARY_INV);
  cv::distanceTransform(core & shape, distance, cv::DIST_L2, 3);
  double deepest = 0;
  cv::minMaxLoc(distance, nullptr, &deepest);
  return deepest;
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
  for (int i = 1; i < count; ++i) {
    const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                       stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    const double filled = double(stats.at<int>(i, cv::CC_STAT_AREA)) / box.area();
    const bool solid = box.width > 60 && box.height > 60 && filled > 0.4 && solidity(labels == i) > 0.9 &&
                       depth(pixels(box), labels(box) == i) >= kLogoDepth;
    const bool rule = (box.width > 250 && box.height < 14) || (box.height > 250 && box.width < 14);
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

// Grey, about 400 dpi, with the paper's tint and shading divided out so that the text stands on
// white whatever the card's colour, and set straight.
QImage prepared(const QImage& scanned) {
  QImage grey = scanned.convertToFormat(QImage::Format_Grayscale8);
  const int longSide = std::max(grey.width(), grey.height());
  if (longSide < kCardLongSide * 3 / 4)
    grey = grey.scaled(grey.size() * (double(kCardLongSide) / longSide), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  cv::Mat pixels = view(grey);
  cv::Mat paper;
  cv::morphologyEx(pixels, paper, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(31, 31)));
  cv::GaussianBlur(paper, paper, cv::Size(0, 0), 15);
  cv::divide(pixels, paper, pixels, 255);
  deskew(pixels);
  clearShapes(pixels);
  return grey;
}

void setImage(tesseract::TessBaseAPI& api, const QImage& image, int dpi = 400) {
  api.SetImage(image.constBits(), image.width(), image.height(), 1, int(image.bytesPerLine()));
  api.SetSourceResolution(dpi);
}

// The clockwise turn that shows the card upright, from Tesseract's script and orientation guess;
// 0 when it is unsure.
int uprightTurn(tesseract::TessBaseAPI& api, const QImage& image) {
  setImage(api, image);
  int degrees = 0;
  float confidence = 0, scriptConfidence = 0;
  const char* script = nullptr;
  if (!api.DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence) || confidence < 2.0f) return 0;
  return (360 - degrees) % 360;
}

bool isWide(QChar c) { return c.unicode() >= 0x2E80; }

struct Word {
  QString text;
  QRect box;
  float confidence;
};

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

// The lines of the reader's last reading. Tesseract splits Japanese text into single characters.
QList<TextLine> lines(tesseract::TessBaseAPI& api, bool vertical) {
  QList<TextLine> found;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return found;
  QList<Word> words;
  do {
    if (it->Empty(tesseract::RIL_WORD)) continue;
    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) && !words.isEmpty())
      found << joined(std::exchange(words, {}), vertical);
    const std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_WORD));
    int left = 0, top = 0, right = 0, bottom = 0;
    it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
    words << Word{QString::fromUtf8(utf8.get()).trimmed(), QRect(QPoint(left, top), QPoint(right, bottom)),
                  it->Confidence(tesseract::RIL_WORD)};
  } while (it->Next(tesseract::RIL_WORD));
  if (!words.isEmpty()) found << joined(words, vertical);
  return found;
}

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

// How much text a reading found, and how sure it was of it.
int confidentCharacters(const QList<TextLine>& found, bool withLatin = false) {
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

bool overlapsAny(const TextLine& line, const QList<TextLine>& others) {
  return std::any_of(others.cbegin(), others.cend(), [&](const TextLine& other) { return liesIn(line, other.box); });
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

// The image scaled, on white with a margin: the line reader finds nothing in a line that touches
// the image's edges.
QImage onWhite(const QImage& image, double scale) {
  constexpr int kMargin = 12;
  const QSize size = image.size() * scale;
  QImage framed(size + QSize(2 * kMargin, 2 * kMargin), QImage::Format_Grayscale8);
  framed.fill(255);
  QPainter(&framed).drawImage(QPoint(kMargin, kMargin),
                              image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  return framed;
}

// The rows of large print on the page: its lines that run side by side joined, with the smaller
// pieces of the same row (a flat character such as 也).
QList<TextLine> rowsOfLargePrint(const QList<TextLine>& found, bool vertical) {
  auto overlap = [vertical](const QRect& a, const QRect& b) {
    return vertical ? std::min(a.right(), b.right()) - std::max(a.left(), b.left())
                    : std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
  };
  QList<TextLine> rows;
  for (const TextLine& line : found) {
    if (line.charSize < kLargePrint) continue;
    auto row = std::find_if(rows.begin(), rows.end(), [&](const TextLine& r) { return overlap(r.box, line.box) > 0; });
    if (row == rows.end())
      rows << line;
    else
      row->box |= line.box, row->charSize = std::max(row->charSize, line.charSize);
  }
  for (TextLine& row : rows)
    for (const TextLine& line : found)
      if (line.charSize >= kLargePrint / 3 && overlap(row.box, line.box) * 2 > line.charSize) row.box |= line.box;
  return rows;
}

// The line's text as another reading of it found it.
void takeReading(TextLine& line, const TextLine& reading) {
  line.text = reading.text;
  line.confidence = reading.confidence;
  line.characters = reading.characters;
}

// The surest of several readings of one line, unless it lost characters that another reading
// found with confidence.
TextLine surest(const QList<TextLine>& readings) {
  int most = 0;
  for (const TextLine& reading : readings)
    if (reading.confidence >= kLeastLineConfidence) most = std::max(most, reading.characters);
  TextLine chosen;
  for (const TextLine& reading : readings)
    if (reading.characters >= most - 1 && reading.confidence > chosen.confidence) chosen = reading;
  return chosen;
}

// Of several readings of one line of large print, one that the dictionary knows as a person's name
// is kept before surer ones it does not know: the models read 浩 as 洗, 鈴 as 銘, with confidence,
// or a given name as Latin letters and marks (一郎 as "— BIB"), which are not counted against it.
TextLine likeliest(const QList<TextLine>& readings) {
  const TextLine sure = surest(readings);
  if (KanaReading::isPersonName(sure.text)) return sure;
  const qsizetype japanese = std::count_if(sure.text.cbegin(), sure.text.cend(), isWide);
  for (const TextLine& reading : readings)
    if (reading.confidence >= kLeastLineConfidence && reading.characters + 1 >= japanese &&
        KanaReading::isPersonName(reading.text))
      return reading;
  return sure;
}

// The part of a row of large print that its characters cover: small print beside it on the same
// row (a motto beside the name) or just above it (the name's reading) is no part of it, though the
// page reading may have run them together. The row's print is as tall as its tallest shape of ink;
// its characters are the shapes level with the shapes at least half as tall, taken together where
// they stand one above the other (the parts of 浩), and kept when together at least half as tall;
// shapes close beside them (the flat 一 of a name) are kept too.
TextLine largePrintOnly(const QImage& card, TextLine row) {
  const QRect box = row.box.intersected(card.rect());
  QImage strip = card.copy(box);
  cv::Mat ink, labels, stats, centres;
  cv::threshold(view(strip), ink, 160, 255, cv::THRESH_BINARY_INV);
  const int count = cv::connectedComponentsWithStats(ink, labels, stats, centres, 8, CV_32S);
  QList<QRect> shapes;
  for (int i = 1; i < count; ++i)
    if (stats.at<int>(i, cv::CC_STAT_HEIGHT) <= row.charSize * 6 / 5)
      shapes << QRect(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                      stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
  int tallest = 0;
  for (const QRect& shape : shapes) tallest = std::max(tallest, shape.height());
  int top = box.height(), bottom = -1;
  for (const QRect& shape : shapes)
    if (shape.height() * 2 >= tallest) top = std::min(top, shape.top()), bottom = std::max(bottom, shape.bottom());
  if (tallest * 2 < kLargePrint) return row;  // no large print here to go by
  auto level = [&](const QRect& shape) { return shape.top() <= bottom && shape.bottom() >= top; };
  QList<QRect> cells;
  std::sort(shapes.begin(), shapes.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
  for (const QRect& shape : shapes)
    if (level(shape)) {
      if (!cells.isEmpty() && shape.left() <= cells.last().right())
        cells.last() |= shape;
      else
        cells << shape;
    }
  QRect span;
  for (const QRect& cell : cells)
    if (cell.height() * 2 >= tallest) span |= cell;
  const int close = tallest / 2;
  for (bool grown = true; grown;) {
    grown = false;
    for (const QRect& cell : cells)
      if (!span.contains(cell) && cell.left() <= span.right() + close && cell.right() >= span.left() - close) {
        span |= cell;
        grown = true;
      }
  }
  row.box = span.translated(box.topLeft());
  row.charSize = tallest;
  return row;
}

// The readings of the row of print in the box on its own as one line, at the size the models read
// best. A margin is taken along the row, little across it: the small print of a reading sits close by.
QList<TextLine> rowReadings(tesseract::TessBaseAPI& api, const QImage& card, const TextLine& row) {
  const int along = row.charSize / 4, across = row.charSize / 12;
  const QRect area = (row.vertical ? row.box.adjusted(-across, -along, across, along)
                                   : row.box.adjusted(-along, -across, along, across))
                         .intersected(card.rect());
  const QImage crop = card.copy(area);
  // The models read some typefaces best at one size, some at another: large print is read at both
  // (smaller print at the first). Japanese print is also read by the model of the Japanese script
  // alone (English letters among the reader's choices make it read large Japanese print worse, and
  // the script's model knows more kanji of names), Latin print by the English model alone.
  QList<TextLine> readings;
  const QList<int> sizes =
      row.charSize >= kLargePrint ? QList<int>{kReadableSize, kSmallReadableSize} : QList<int>{kReadableSize};
  for (const int size : sizes) {
    const double scale = double(size) / std::max(1, row.charSize);
    const QImage image = onWhite(crop, scale);
    readings << readAsOneLine(api, image, int(400 * scale), row.vertical);
    if (!row.vertical)
      readings << readAsOneLine(isLatin(readings.last().text) ? *engines().englishLine : *engines().japaneseLine, image,
                                int(400 * scale), false);
  }
  return readings;
}

// The row split at its widest blank, when that is wider than most of a character: the space
// between family and given name.
std::optional<std::pair<TextLine, TextLine>> splitAtSpace(const QImage& card, const TextLine& row) {
  const QRect box = row.box.intersected(card.rect());
  QImage strip = card.copy(box);
  cv::Mat ink, columns;
  cv::threshold(view(strip), ink, 160, 1, cv::THRESH_BINARY_INV);
  cv::reduce(ink, columns, 0, cv::REDUCE_SUM, CV_32S);
  int widest = 0, widestEnd = 0, blank = 0;
  bool inkSeen = false;
  for (int x = 0; x < columns.cols; ++x) {
    if (columns.at<int>(0, x) > 0) {
      if (inkSeen && blank > widest) widest = blank, widestEnd = x;
      inkSeen = true;
      blank = 0;
    } else {
      ++blank;
    }
  }
  if (widest * 5 < row.charSize * 3) return std::nullopt;
  TextLine left = row, right = row;
  left.box.setRight(box.left() + widestEnd - widest - 1);
  right.box.setLeft(box.left() + widestEnd);
  return std::pair{left, right};
}

// The row of print in the box read again on its own; large print is taken to its characters first.
// The surest reading is kept unless it lost characters another one found; for large print one the
// dictionary knows as a name comes first, and a name set with a wide space between its halves that
// no reading of the whole row took for a name is read a half at a time (the models sometimes read
// such a row as nothing, or as Latin letters).
TextLine readRow(tesseract::TessBaseAPI& api, const QImage& card, TextLine row) {
  const bool large = row.charSize >= kLargePrint;
  if (large && !row.vertical) row = largePrintOnly(card, row);
  const QList<TextLine> readings = rowReadings(api, card, row);
  takeReading(row, large ? likeliest(readings) : surest(readings));
  if (!large || row.vertical || KanaReading::isPersonName(row.text)) return row;
  const auto halves = splitAtSpace(card, row);
  if (!halves) return row;
  const TextLine family = surest(rowReadings(api, card, halves->first));
  const TextLine given = surest(rowReadings(api, card, halves->second));
  const QString name = family.text + u' ' + given.text;
  if (std::min(family.confidence, given.confidence) < kLeastLineConfidence || !KanaReading::isPersonName(name))
    return row;
  row.text = name;
  row.characters = family.characters + given.characters;
  row.confidence = (family.confidence * float(family.characters) + given.confidence * float(given.characters)) /
                   float(row.characters);
  return row;
}

// Reads each row with the line reader (one line, or one vertical column).
template <typename Reading>
void readingRows(tesseract::TessBaseAPI& api, bool vertical, Reading reading) {
  const tesseract::PageSegMode mode = api.GetPageSegMode();
  api.SetPageSegMode(vertical ? tesseract::PSM_SINGLE_BLOCK_VERT_TEXT : tesseract::PSM_SINGLE_LINE);
  reading();
  api.SetPageSegMode(mode);
}

// The large print of a name is often split by the page reading into pieces it cannot read: each
// row of large print is read again as one line, and replaces the page's reading of it when it is
// surer, or unless that was surer of more characters.
void rereadLargePrint(tesseract::TessBaseAPI& api, const QImage& card, QList<TextLine>& found, bool vertical) {
  readingRows(api, vertical, [&] {
    for (const TextLine& row : rowsOfLargePrint(found, vertical)) {
      const TextLine again = readRow(api, card, row);
      float before = 0;
      int characters = 0, wide = 0;
      QString page;
      for (const TextLine& line : found)
        if (liesIn(line, row.box) && line.confidence >= kLeastLineConfidence) {
          before += line.confidence * float(line.characters);
          characters += line.characters;
          wide += int(std::count_if(line.text.cbegin(), line.text.cend(), isWide));
          page += line.text;
        }
      // Surer of as many Japanese characters: the page's reading was Latin letters and marks made
      // up of pieces of large print. A person's name the dictionary knows is taken before a page
      // reading it does not know (a name whose given name came out as Latin letters).
      const bool surer = again.confidence * float(characters) > before && again.characters >= wide;
      const bool aName = again.confidence >= kLeastLineConfidence && KanaReading::isPersonName(again.text) &&
                         !KanaReading::isPersonName(page);
      if (again.characters == 0 || (!surer && !aName && before >= again.confidence * float(again.characters))) continue;
      found.removeIf([&](const TextLine& line) { return liesIn(line, row.box); });
      found << again;
    }
  });
}

// Rows of ink on the card with the lines read painted out: the strokes of characters run together
// into blobs, blobs side by side make a row, and rows with a blob at least as tall as small print
// are kept (specks and the pieces of rules are not).
QList<TextLine> rowsLeft(QImage& cleared) {
  cv::Mat ink, blobs, labels, stats, centres;
  cv::threshold(view(cleared), ink, 160, 255, cv::THRESH_BINARY_INV);
  constexpr int kJoin = 9;
  cv::dilate(ink, blobs, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kJoin, kJoin)));
  const int count = cv::connectedComponentsWithStats(blobs, labels, stats, centres, 8, CV_32S);
  QList<QRect> boxes;
  for (int i = 1; i < count; ++i)
    boxes << QRect(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                   stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT))
                 .adjusted(kJoin / 2, kJoin / 2, -kJoin / 2, -kJoin / 2);
  std::sort(boxes.begin(), boxes.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
  QList<TextLine> rows;
  for (const QRect& box : boxes) {
    // Characters close together run into one blob: a word.
    const bool character = box.height() >= kLargePrint / 3 && box.height() <= 4 * kLargePrint;
    auto row = std::find_if(rows.begin(), rows.end(), [&](const TextLine& r) {
      const int shared = std::min(r.box.bottom(), box.bottom()) - std::max(r.box.top(), box.top());
      const int size = std::max({r.charSize, box.height(), kLargePrint / 3});
      return shared * 2 > std::min(r.box.height(), box.height()) && box.left() - r.box.right() < size * 3 / 2;
    });
    if (row == rows.end()) row = rows.insert(rows.end(), TextLine{QString(), box, 0, false, 0, 0});
    row->box |= box;
    if (character) row->charSize = std::max(row->charSize, box.height());
  }
  // A band of colour along an edge is a row of solid ink: no text, and slow to read.
  rows.removeIf([&](const TextLine& row) {
    const QRect box = row.box.intersected(cleared.rect());
    return row.charSize == 0 || solidity(ink(cv::Rect(box.x(), box.y(), box.width(), box.height()))) > 0.8;
  });
  return rows;
}

// The card with the lines read with confidence painted white.
QImage withSureLinesPaintedOut(const QImage& card, const QList<TextLine>& found) {
  QImage cleared = card;
  QPainter painter(&cleared);
  for (const TextLine& line : found)
    if (line.characters > 0 && line.confidence >= kLeastLineConfidence)
      painter.fillRect(line.box.adjusted(-4, -4, 4, 4), Qt::white);
  return cleared;
}

// Large print standing on its own (a name in the middle of the card) is sometimes passed over by
// the page's layout analysis: the rows left when the lines read with confidence are painted out are
// read on their own.
void readPassedOver(tesseract::TessBaseAPI& api, const QImage& card, QList<TextLine>& found) {
  QImage cleared = withSureLinesPaintedOut(card, found);
  readingRows(api, false, [&] {
    for (TextLine row : rowsLeft(cleared)) {
      // Print of the same size already read on the row (a family name) is read again with it.
      const QImage* source = &cleared;
      for (const TextLine& line : found)
        if (line.characters > 0 && line.charSize * 5 > row.charSize * 3 && line.charSize < row.charSize * 2 &&
            std::min(line.box.bottom(), row.box.bottom()) - std::max(line.box.top(), row.box.top()) >
                row.charSize / 2 &&
            std::max(line.box.left() - row.box.right(), row.box.left() - line.box.right()) < 3 * row.charSize) {
          row.box |= line.box;
          source = &card;
        }
      const TextLine again = readRow(api, *source, row);
      if (again.characters == 0 || again.confidence < kLeastLineConfidence) continue;
      found.removeIf([&](const TextLine& line) { return liesIn(line, row.box); });
      found << again;
    }
  });
}

// The lines of the page, with their boxes on the card. The page is read at about 280 dpi, where
// both the small print and the larger print of names come out best.
QList<TextLine> readPage(tesseract::TessBaseAPI& api, const QImage& card, bool vertical, bool onlyConfident = true) {
  const QImage page = card.scaled(card.size() * kPageScale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  setImage(api, page, int(400 * kPageScale));
  if (api.Recognize(nullptr) != 0) return {};
  QList<TextLine> found = lines(api, vertical);
  for (TextLine& line : found) {
    line.box = QRect(line.box.topLeft() / kPageScale, line.box.size() / kPageScale);
    line.charSize = int(line.charSize / kPageScale);
  }
  rereadLargePrint(api, card, found, vertical);
  if (!vertical) readPassedOver(api, card, found);
  return onlyConfident ? confident(found) : found;
}

// A column of vertical text on the card: the strip of the card that holds it, its ink, and where
// the characters stand across the strip.
struct Column {
  QImage strip;
  cv::Mat ink;
  int left = 0, width = 0;
  QRect box;  // on the card
};

// The reader's box may clip the column: a little more is taken on each side, and the column is the
// run of ink across it that holds the box's middle (gaps inside a character are narrow, those
// between columns wider), up and down as far as it goes on without a long blank.
std::optional<Column> findColumn(const QImage& card, const QRect& box) {
  const int pad = box.width() / 3;
  const QRect area = QRect(box.left() - pad, 0, box.width() + 2 * pad, card.height()).intersected(card.rect());
  QImage strip = card.copy(area);
  cv::Mat allInk, across, down;
  cv::threshold(view(strip), allInk, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  const int boxTop = std::max(0, box.top() - area.top()),
            boxBottom = std::min(allInk.rows - 1, box.bottom() - area.top());
  cv::reduce(allInk.rowRange(boxTop, boxBottom + 1), across, 0, cv::REDUCE_MAX);
  const int gapInside = std::max(2, box.width() / 10);
  auto inkAt = [&](int x) { return x >= 0 && x < across.cols && across.at<uchar>(x) != 0; };
  auto inkWithin = [&](int from, int step) {
    for (int i = 1; i <= gapInside; ++i)
      if (inkAt(from + i * step)) return from + i * step;
    return -1;
  };
  int left = std::clamp(box.center().x() - area.x(), 0, across.cols - 1), right = left;
  if (!inkAt(left)) {
    left = right = std::max(inkWithin(left, -1), inkWithin(left, 1));
    if (left < 0) return std::nullopt;
  }
  for (int next; (next = inkWithin(left, -1)) >= 0;) left = next;
  for (int next; (next = inkWithin(right, 1)) >= 0;) right = next;
  const int width = std::max(8, right - left + 1);
  cv::reduce(allInk.colRange(left, right + 1), down, 1, cv::REDUCE_MAX);
  auto blankFrom = [&](int y, int step) {
    int blank = 0;
    for (; y + step >= 0 && y + step < down.rows && blank < 2 * width; y += step)
      blank = down.at<uchar>(y + step) != 0 ? 0 : blank + 1;
    return y - step * blank;
  };
  const int top = blankFrom(boxTop, -1), bottom = blankFrom(boxBottom, 1);
  return Column{strip.copy(0, top, strip.width(), bottom - top + 1),
                allInk(cv::Range(top, bottom + 1), cv::Range(left, right + 1)), left, width,
                QRect(area.x() + left, top, width, bottom - top + 1)};
}

// The first and last row of each character down the column: cut where the column is blank,
// pieces of one character kept together up to a little more than a square (digits are narrower
// than the column's widest character), characters run together by the blur
// parted at the lightest row near a square's length.
QList<std::pair<int, int>> characterCells(const Column& column) {
  cv::Mat rows;
  cv::reduce(column.ink, rows, 1, cv::REDUCE_MAX);
  const int width = column.width;
  QList<std::pair<int, int>> cells;
  for (int y = 0; y < rows.rows;) {
    if (rows.at<uchar>(y) == 0) {
      ++y;
      continue;
    }
    int end = y;
    while (end + 1 < rows.rows && rows.at<uchar>(end + 1) != 0) ++end;
    while (end - y > width * 13 / 10) {
      int cut = y + width * 8 / 10;
      for (int at = cut; at <= y + width * 12 / 10; ++at)
        if (cv::countNonZero(column.ink.row(at)) < cv::countNonZero(column.ink.row(cut))) cut = at;
      cells.append({y, cut});
      y = cut + 1;
    }
    if (!cells.isEmpty() && end - cells.last().first <= width * 12 / 10 && y - cells.last().second < width / 3)
      cells.last().second = end;
    else
      cells.append({y, end});
    y = end + 1;
  }
  return cells;
}

// A column laid out as a line: its characters set side by side, a wider gap where the column has
// a space. The horizontal models read this better than the vertical one reads the column, digits
// above all.
enum class Dashes { AsPrinted, AsHyphens };

QImage columnAsLine(const Column& column, Dashes dashes) {
  const QList<std::pair<int, int>> cells = characterCells(column);
  const int width = column.width, margin = width / 4;
  auto gapBefore = [&](qsizetype i) {
    return i == 0 ? 0 : cells[i].first - cells[i - 1].second > width * 3 / 5 ? width : width / 8;
  };
  int length = 2 * margin;
  for (qsizetype i = 0; i < cells.size(); ++i)
    length += gapBefore(i) + std::min(cells[i].second - cells[i].first + 1, width);
  QImage line(length, width + 2 * margin, QImage::Format_Grayscale8);
  line.fill(255);
  QPainter painter(&line);
  int x = margin;
  for (qsizetype i = 0; i < cells.size(); ++i) {
    x += gapBefore(i);
    const int height = cells[i].second - cells[i].first + 1;
    const QImage cell = column.strip.copy(column.left, cells[i].first, width, std::min(height, width * 2));
    // A dash or long vowel mark stands on end in a column: a thin upright stroke (a 1 has its
    // flag and foot), laid down again, or drawn as a short hyphen: the models take a long dash
    // between digits for the kanji one.
    cv::Mat across;
    cv::reduce(column.ink.rowRange(cells[i].first, cells[i].first + cell.height()), across, 0, cv::REDUCE_MAX);
    const int stroke = cv::countNonZero(across);
    if (stroke * 5 < width && height * 2 > width && dashes == Dashes::AsHyphens) {
      painter.fillRect(QRect(x + height / 4, margin + (width - stroke) / 2, height / 2, std::max(2, stroke)),
                       QColor(40, 40, 40));
    } else if (stroke * 5 < width && height * 2 > width) {
      painter.save();
      painter.translate(x + height / 2.0, margin + width / 2.0);
      painter.rotate(-90);
      painter.drawImage(QPointF(-width / 2.0, -height / 2.0), cell);
      painter.restore();
    } else {
      painter.drawImage(QPoint(x, margin + (width - std::min(height, width)) / 2), cell);
    }
    x += std::min(height, width);
  }
  return line;
}

// A column turned a quarter to the left, so that Latin letters set on their side (addresses on the
// net) stand upright.
QImage columnTurned(const Column& column) {
  const int margin = column.width / 4;
  const QRect area =
      QRect(column.left - margin, 0, column.width + 2 * margin, column.strip.height()).intersected(column.strip.rect());
  return column.strip.copy(area).transformed(QTransform().rotate(-90));
}

// Reads each column again as a line: its characters set side by side (see columnAsLine) by both
// horizontal models, and the column turned for Latin letters on their side.
void rereadColumns(tesseract::TessBaseAPI& api, const QImage& card, QList<TextLine>& columns) {
  Engines& e = engines();
  const tesseract::PageSegMode mode = api.GetPageSegMode();
  api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  for (TextLine& column : columns) {
    const std::optional<Column> found = findColumn(card, column.box);
    if (!found) continue;
    const double scale = std::min(1.0, double(kReadableSize) / std::max(1, found->width));
    const int dpi = int(400 * scale);
    auto sized = [scale](const QImage& image) {
      return image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    QList<TextLine> readings{
        readAsOneLine(api, sized(columnAsLine(*found, Dashes::AsHyphens)), dpi, false),
        readAsOneLine(*e.japaneseLine, sized(columnAsLine(*found, Dashes::AsPrinted)), dpi, false)};
    // Latin set on its side runs long (an address on the net), and the vertical model is unsure of it.
    if (found->box.height() >= 4 * found->width && (column.characters == 0 || column.confidence < kSureColumn))
      readings << readAsOneLine(*e.englishLine, sized(columnTurned(*found)), dpi, false);
    const TextLine again = column.charSize >= kLargePrint ? likeliest(readings) : surest(readings);
    // The vertical model reads dashes set on end as ones, with confidence: the horizontal reading
    // is taken when it is about as sure and kept most of the characters.
    if (again.confidence < std::min(column.confidence, kLeastLineConfidence) ||
        again.characters * 4 < column.characters * 3)
      continue;
    takeReading(column, again);
    column.box = found->box;
  }
  // A column read in pieces by the vertical model, and read whole again, is there more than once.
  for (qsizetype i = columns.size() - 1; i >= 0; --i)
    for (qsizetype j = 0; j < columns.size(); ++j)
      if (j != i && columns[j].confidence >= kLeastLineConfidence && columns[j].characters >= columns[i].characters &&
          liesIn(columns[i], columns[j].box)) {
        columns.removeAt(i);
        break;
      }
  api.SetPageSegMode(mode);
}

// Columns the vertical page reading passed over (a name set large, as for rows in readPassedOver):
// the ink left on the card, turned on its side so that its columns run as rows; columns of at least
// two characters, their text not yet read.
QList<TextLine> columnsPassedOver(const QImage& card, const QList<TextLine>& found) {
  QImage turned = withSureLinesPaintedOut(card, found).transformed(QTransform().rotate(90));
  QList<TextLine> columns;
  for (const TextLine& row : rowsLeft(turned)) {
    const QRect& box = row.box;  // on the turned card: x runs up the card from its foot, y from its left
    if (box.width() >= 2 * row.charSize)
      columns << TextLine{QString(),
                          QRect(box.y(), card.height() - box.x() - box.width(), box.height(), box.width()),
                          row.charSize,
                          true,
                          0,
                          0};
  }
  return columns;
}

// The vertical page reading sometimes joins two columns one above the other with a long blank
// between them (a title, and a motto far below it): such a column is cut at the blank, and its
// pieces are left to be read again.
QList<TextLine> cutAtBlanks(const QImage& card, const QList<TextLine>& columns) {
  QList<TextLine> cut;
  for (const TextLine& column : columns) {
    const QRect box = column.box.intersected(card.rect());
    QImage strip = card.copy(box);
    cv::Mat ink, rows;
    cv::threshold(view(strip), ink, 160, 255, cv::THRESH_BINARY_INV);
    cv::reduce(ink, rows, 1, cv::REDUCE_MAX);
    const int longBlank = 2 * std::max(column.charSize, 8);
    QList<std::pair<int, int>> runs;  // the first and last row of each run of ink down the column
    for (int y = 0; y < rows.rows; ++y) {
      if (rows.at<uchar>(y) == 0) continue;
      if (runs.isEmpty() || y - runs.last().second > longBlank)
        runs.append({y, y});
      else
        runs.last().second = y;
    }
    if (runs.size() < 2) {
      cut << column;
      continue;
    }
    for (const auto& [top, bottom] : runs)
      cut << TextLine{
          QString(), QRect(box.left(), box.top() + top, box.width(), bottom - top + 1), column.charSize, true, 0, 0};
  }
  return cut;
}

// A card in portrait may be set vertically: its columns found by the vertical model and read again
// (see rereadColumns), with the Latin lines of the horizontal reading (addresses on the net, set on
// their side) that no column holds. Kept when it reads more Japanese with confidence than the
// horizontal reading.
void preferVertical(tesseract::TessBaseAPI& vertical, tesseract::TessBaseAPI& horizontal, const QImage& card,
                    QList<TextLine>& found) {
  QList<TextLine> columns = cutAtBlanks(card, readPage(vertical, card, true, false));
  columns << columnsPassedOver(card, columns);
  rereadColumns(horizontal, card, columns);
  columns = confident(columns);
  if (confidentCharacters(columns) <= confidentCharacters(found)) return;
  for (const TextLine& line : found)
    if (isLatin(line.text) && line.box.height() > line.box.width() && line.characters >= 6 && line.confidence >= 75 &&
        !overlapsAny(line, columns))
      columns << line;
  found = columns;
}

}  // namespace

namespace CardOcr {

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
  CardText text = readTurned(uprightTurn(*e.orientation, card));
  // Columns of vertical text look like lines on their side: a card said to be on its side is also
  // read as it is, and the reading that finds more wins.
  // Only a reading of the turned card that is plainly neither Japanese nor English is put in doubt,
  // and the reading as it is must find clearly more to beat it.
  if (text.rotation == 90 || text.rotation == 270) {
    const int japanese = confidentCharacters(text.lines), latin = confidentCharacters(text.lines, true) - japanese;
    if (japanese < kPlainlyJapanese && (latin < kPlainlyLatin || japanese >= kFewCharacters)) {
      CardText asItIs = readTurned(0);
      if (confidentCharacters(asItIs.lines, true) > japanese + latin + kFewCharacters) text = asItIs;
    }
  }
  return text;
}

}  // namespace CardOcr
