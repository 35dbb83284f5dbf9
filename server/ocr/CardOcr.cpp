#include "CardOcr.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QPainter>
#include <QRegularExpression>
#include <QTransform>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Below these (of 100) a word is taken for a speck and a line for noise.
constexpr float kLeastWordConfidence = 30, kLeastLineConfidence = 55;
// The scale at which the page is read (of 400 dpi); characters this tall (in pixels at 400 dpi)
// are large print, read again on their own at the size the models read best.
constexpr double kPageScale = 0.7;
constexpr int kLargePrint = 75, kReadableSize = 48;
// Images smaller than this (in pixels) hold no text to read.
constexpr int kSmallestCard = 32;
// A turned card on which this many Japanese or Latin characters were read with confidence was
// plainly turned the right way; a few is this many.
constexpr int kPlainlyJapanese = 60, kPlainlyLatin = 150, kFewCharacters = 20;

// A scan at 400 dpi is what the models read best; smaller scans are enlarged to about that.
constexpr int kCardLongSide = 1400;

struct Engines {
  std::unique_ptr<tesseract::TessBaseAPI> text, vertical, digits, orientation;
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
  return api;
}

Engines& engines() {
  thread_local Engines made = [] {
    // Cards are read in parallel, one a thread; Tesseract's own threads would only compete.
    omp_set_num_threads(1);
    Engines e;
    e.text = engine("jpn+eng", tesseract::PSM_AUTO, &e.error);
    if (e.text) e.vertical = engine("jpn_vert", tesseract::PSM_SINGLE_BLOCK_VERT_TEXT, &e.error);
    if (e.vertical) e.digits = engine("eng", tesseract::PSM_SINGLE_LINE, &e.error);
    if (e.digits) e.orientation = engine("osd", tesseract::PSM_OSD_ONLY, &e.error);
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

// Logos and rules are no text, and the reader takes them for characters that it then joins to the
// words beside them: solid shapes (a dark blob filling most of its box, larger than a character)
// and long thin lines are painted out.
void clearShapes(cv::Mat& pixels) {
  cv::Mat ink, labels, stats, centres;
  // Anything darker than the evened-out paper, pale logos too.
  cv::threshold(pixels, ink, 200, 255, cv::THRESH_BINARY_INV);
  const int count = cv::connectedComponentsWithStats(ink, labels, stats, centres, 8, CV_32S);
  for (int i = 1; i < count; ++i) {
    const int width = stats.at<int>(i, cv::CC_STAT_WIDTH), height = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    const double filled = double(stats.at<int>(i, cv::CC_STAT_AREA)) / (double(width) * height);
    const bool solid = width > 60 && height > 60 && filled > 0.4 && solidity(labels == i) > 0.9;
    const bool rule = (width > 250 && height < 14) || (height > 250 && width < 14);
    if (solid || rule) pixels.setTo(255, labels == i);
  }
}

// Grey, about 400 dpi, and with the paper's tint and shading divided out so that the text stands on
// white whatever the card's colour.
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

// The words of each line joined: Tesseract splits Japanese text into single characters, which are
// joined without spaces unless the gap between them is wide enough to be a printed space.
QList<TextLine> lines(tesseract::TessBaseAPI& api, bool vertical) {
  QList<TextLine> found;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return found;
  QRect previous;
  do {
    if (it->Empty(tesseract::RIL_WORD)) continue;
    const std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_WORD));
    const QString word = QString::fromUtf8(utf8.get()).trimmed();
    int left = 0, top = 0, right = 0, bottom = 0;
    it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
    const QRect box(QPoint(left, top), QPoint(right, bottom));
    const float confidence = it->Confidence(tesseract::RIL_WORD);
    const bool starts = found.isEmpty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE);
    if (starts) found.append({QString(), box, 0, vertical, 0, 0});
    TextLine& line = found.last();
    line.box |= box;
    line.charSize = std::max(line.charSize, vertical ? box.width() : box.height());
    // Specks, rules and logos come out as words the reader is not sure of.
    if (word.isEmpty() || confidence < kLeastWordConfidence) continue;
    if (line.text.isEmpty()) {
      line.text = word;
    } else {
      const int gap = vertical ? box.top() - previous.bottom() : box.left() - previous.right();
      const bool joined = isWide(line.text.back()) && isWide(word.front()) && gap < line.charSize / 2;
      line.text += (joined ? QString() : QStringLiteral(" ")) + word;
    }
    line.confidence += confidence * float(word.size());
    line.characters += int(word.size());
    previous = box;
  } while (it->Next(tesseract::RIL_WORD));
  for (TextLine& line : found)
    if (line.characters > 0) line.confidence /= float(line.characters);
  return found;
}

QList<TextLine> confident(const QList<TextLine>& found) {
  QList<TextLine> kept;
  for (const TextLine& line : found)
    if (line.characters > 0 && line.confidence >= kLeastLineConfidence) kept << line;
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

// The large print of a name is often split by the page reading into pieces it cannot read: each
// row of large print is read again as one line, at the size the models know best, and replaces the
// page's reading of it unless that was surer of more characters.
void rereadLargePrint(tesseract::TessBaseAPI& api, const QImage& card, QList<TextLine>& found, bool vertical) {
  const tesseract::PageSegMode mode = api.GetPageSegMode();
  api.SetPageSegMode(vertical ? tesseract::PSM_SINGLE_BLOCK_VERT_TEXT : tesseract::PSM_SINGLE_LINE);
  for (TextLine row : rowsOfLargePrint(found, vertical)) {
    // A margin along the row, little across it: the small print of a reading sits close by.
    const int along = row.charSize / 4, across = row.charSize / 12;
    const QRect area =
        (vertical ? row.box.adjusted(-across, -along, across, along) : row.box.adjusted(-along, -across, along, across))
            .intersected(card.rect());
    const double scale = double(kReadableSize) / std::max(1, row.charSize);
    const QImage crop = card.copy(area).scaled(area.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const TextLine again = readAsOneLine(api, crop, int(400 * scale), vertical);
    float before = 0;
    for (const TextLine& line : found)
      if (liesIn(line, row.box) && line.confidence >= kLeastLineConfidence)
        before += line.confidence * float(line.characters);
    if (again.characters == 0 || before >= again.confidence * float(again.characters)) continue;
    found.removeIf([&](const TextLine& line) { return liesIn(line, row.box); });
    row.text = again.text;
    row.confidence = again.confidence;
    row.characters = again.characters;
    found << row;
  }
  api.SetPageSegMode(mode);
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
  return onlyConfident ? confident(found) : found;
}

// A column of vertical text on the card: the strip of the card that holds it, its ink, and where
// the characters stand across the strip.
struct Column {
  QImage strip;
  cv::Mat ink;
  int left = 0, width = 0;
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
                allInk(cv::Range(top, bottom + 1), cv::Range(left, right + 1)), left, width};
}

// The first and last row of each character down the column: cut where the column is blank,
// pieces of one character kept together up to a square, characters run together by the blur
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
    if (!cells.isEmpty() && end - cells.last().first < width * 11 / 10 && y - cells.last().second < width / 3)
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
QImage columnAsLine(const QImage& card, const QRect& box) {
  const std::optional<Column> column = findColumn(card, box);
  if (!column) return {};
  const QList<std::pair<int, int>> cells = characterCells(*column);
  const int width = column->width, margin = width / 4;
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
    const QImage cell = column->strip.copy(column->left, cells[i].first, width, std::min(height, width * 2));
    // A dash or long vowel mark stands on end in a column: a thin upright stroke (a 1 has its
    // flag and foot), laid down again.
    cv::Mat across;
    cv::reduce(column->ink.rowRange(cells[i].first, cells[i].first + cell.height()), across, 0, cv::REDUCE_MAX);
    if (cv::countNonZero(across) * 5 < width && height * 2 > width) {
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

// Reads each column again as a line (see columnAsLine), keeping the surer reading.
void rereadColumns(tesseract::TessBaseAPI& api, const QImage& card, QList<TextLine>& columns) {
  const tesseract::PageSegMode mode = api.GetPageSegMode();
  api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  for (TextLine& column : columns) {
    const QImage line = columnAsLine(card, column.box);
    if (line.isNull()) continue;
    const double scale = std::min(1.0, double(kReadableSize) / std::max(1, column.box.width()));
    const QImage sized = line.scaled(line.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const TextLine again = readAsOneLine(api, sized, int(400 * scale), false);
    if (again.characters == 0 || again.confidence < std::min(column.confidence, kLeastLineConfidence)) continue;
    column.text = again.text;
    column.confidence = again.confidence;
    column.characters = again.characters;
  }
  api.SetPageSegMode(mode);
}

// A card in portrait may be set vertically: its columns read by the vertical model, with the
// Latin lines (addresses on the net, set on their side) from the horizontal reading, which reads
// them well. Kept when it reads more Japanese with confidence than the horizontal reading.
void preferVertical(tesseract::TessBaseAPI& vertical, tesseract::TessBaseAPI& horizontal, const QImage& card,
                    QList<TextLine>& found) {
  QList<TextLine> columns = readPage(vertical, card, true, false);
  rereadColumns(horizontal, card, columns);
  columns = confident(columns);
  if (confidentCharacters(columns) <= confidentCharacters(found)) return;
  QList<TextLine> merged;
  for (const TextLine& line : found)
    if (isLatin(line.text) && line.box.height() > line.box.width() && line.characters >= 6 && line.confidence >= 75)
      merged << line;
  for (const TextLine& column : columns)
    if (!overlapsAny(column, merged)) merged << column;
  found = merged;
}

}  // namespace

namespace CardOcr {

std::optional<CardText> read(const QImage& image, QString* error) {
  Engines& e = engines();
  if (!e.orientation) {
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
    rereadDigits(*e.digits, upright, text.lines);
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
