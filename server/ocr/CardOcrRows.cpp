// Rows of horizontal print read again on their own, one line at a time: the large print of a name,
// which the page reading often breaks into pieces or misreads, and print that it passed over.
#include <QPainter>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <utility>

#include "CardOcrSupport.h"
#include "KanaReading.h"

namespace CardOcr::Support {
namespace {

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

}  // namespace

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

namespace {

// The part of a row of large print that its characters cover: small print beside it on the same
// row (a motto beside the name) or just above it (the name's reading) is no part of it, though the
// page reading may have run them together. The row's print is as tall as its tallest shape of ink;
// its characters are the shapes level with the shapes at least half as tall, taken together where
// they stand one above the other (the parts of 浩), and kept when together at least half as tall;
// shapes close beside them (the flat 一 of a name) are kept too.
TextLine largePrintOnly(const QImage& card, TextLine row) {
  const QRect box = row.box.intersected(card.rect());
  if (box.isEmpty()) return row;  // the page reading may place a row past the card's edge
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
    const int dpi = int(400 * scale);
    readings << readAsOneLine(api, image, dpi, row.vertical);
    if (row.vertical) continue;
    // A Latin reading the model was unsure of may be Japanese print it could not read (a name in a
    // face it reads badly): the Japanese model reads it too.
    const bool latin = isLatin(readings.last().text);
    if (!latin || readings.last().confidence < kLeastLineConfidence)
      readings << readAsOneLine(*engines().japaneseLine, image, dpi, false);
    if (latin) readings << readAsOneLine(*engines().englishLine, image, dpi, false);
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

}  // namespace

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
// The boxes of the blobs of ink on the image, from left to right: the strokes of a character run
// together into one blob, and characters close together into one.
QList<QRect> blobsOfInk(QImage& image) {
  cv::Mat ink, blobs, labels, stats, centres;
  cv::threshold(view(image), ink, 160, 255, cv::THRESH_BINARY_INV);
  constexpr int kJoin = 9;
  cv::dilate(ink, blobs, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kJoin, kJoin)));
  const int count = cv::connectedComponentsWithStats(blobs, labels, stats, centres, 8, CV_32S);
  QList<QRect> boxes;
  for (int i = 1; i < count; ++i)
    boxes << QRect(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                   stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT))
                 .adjusted(kJoin / 2, kJoin / 2, -kJoin / 2, -kJoin / 2);
  std::sort(boxes.begin(), boxes.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
  return boxes;
}

QList<TextLine> rowsLeft(QImage& cleared) {
  const QList<QRect> boxes = blobsOfInk(cleared);
  cv::Mat ink;
  cv::threshold(view(cleared), ink, 160, 255, cv::THRESH_BINARY_INV);
  QList<TextLine> rows;
  for (const QRect& box : boxes) {
    // Taller than any print: the card's edge, a frame or a picture, which would gather every row.
    if (box.height() > 4 * kLargePrint) continue;
    // Characters close together run into one blob: a word.
    const bool character = box.height() >= kLargePrint / 3;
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

namespace {

// A line's box trimmed to its own row of print: the page reading's box may reach into the row above
// or below, and print beyond a blank band across the box that is less than a third of it is that
// row's. (Painted out with the line, it would leave the next row cut in half.)
QRect trimmedToItsRow(const QImage& card, const QRect& lineBox) {
  const QRect box = lineBox.intersected(card.rect());
  if (box.isEmpty()) return lineBox;
  QImage strip = card.copy(box);
  cv::Mat ink, rows;
  cv::threshold(view(strip), ink, 160, 1, cv::THRESH_BINARY_INV);
  cv::reduce(ink, rows, 1, cv::REDUCE_SUM, CV_32S);
  auto inked = [&](int y) { return rows.at<int>(y) > 1; };
  int first = 0, last = rows.rows - 1;
  while (first < last && !inked(first)) ++first;
  while (last > first && !inked(last)) --last;
  int widest = 0, widestEnd = 0;
  for (int y = first, blank = 0; y <= last; ++y) {
    blank = inked(y) ? 0 : blank + 1;
    if (blank > widest) widest = blank, widestEnd = y + 1;
  }
  const int height = last - first + 1, above = widestEnd - widest - first, below = last + 1 - widestEnd;
  constexpr int kLeastBand = 3;
  if (widest < kLeastBand) return lineBox;
  QRect trimmed = lineBox;
  if (below * 3 < height && above > below)
    trimmed.setBottom(box.top() + widestEnd - widest - 1);
  else if (above * 3 < height && below > above)
    trimmed.setTop(box.top() + widestEnd);
  return trimmed;
}

}  // namespace

void trimToTheirRows(const QImage& card, QList<TextLine>& found) {
  for (TextLine& line : found)
    if (!line.vertical) line.box = trimmedToItsRow(card, line.box);
}

}  // namespace CardOcr::Support
