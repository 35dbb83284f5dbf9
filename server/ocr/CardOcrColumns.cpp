// Vertical text: a card in portrait read again by its columns, each column laid out as a line for the
// horizontal models, and the vertical reading kept when it finds more Japanese than the horizontal one.
#include <QPainter>
#include <QRegularExpression>
#include <QTransform>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <utility>

#include "CardOcrSupport.h"

namespace CardOcr::Support {
namespace {

// A column the vertical model reads this surely is no Latin set on its side.
constexpr float kSureColumn = 70;

bool overlapsAny(const TextLine& line, const QList<TextLine>& others) {
  return std::any_of(others.cbegin(), others.cend(), [&](const TextLine& other) { return liesIn(line, other.box); });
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
  bool lastIsStrokes = false;  // whether the last cell holds only flat strokes
  for (int y = 0; y < rows.rows;) {
    if (rows.at<uchar>(y) == 0) {
      ++y;
      continue;
    }
    int end = y;
    while (end + 1 < rows.rows && rows.at<uchar>(end + 1) != 0) ++end;
    // A long vowel mark or a dash stands on end as one thin stroke, however long: no two characters.
    cv::Mat across;
    cv::reduce(column.ink.rowRange(y, end + 1), across, 0, cv::REDUCE_MAX);
    const bool stroke = cv::countNonZero(across) * 5 < width;
    while (!stroke && end - y > width * 13 / 10) {
      int cut = y + width * 8 / 10;
      for (int at = cut; at <= y + width * 12 / 10; ++at)
        if (cv::countNonZero(column.ink.row(at)) < cv::countNonZero(column.ink.row(cut))) cut = at;
      cells.append({y, cut});
      y = cut + 1;
      lastIsStrokes = false;
    }
    // The strokes of 二 and 三 stand apart by half a character: flat strokes close together are one
    // character while they fit in a square.
    const bool flat = (end - y + 1) * 4 < width;
    const bool strokes =
        flat && lastIsStrokes && end - cells.last().first <= width && y - cells.last().second < width * 7 / 10;
    if (strokes ||
        (!cells.isEmpty() && end - cells.last().first <= width * 12 / 10 && y - cells.last().second < width / 3))
      cells.last().second = end;
    else
      cells.append({y, end});
    lastIsStrokes = flat && (strokes || cells.last().first == y);
    y = end + 1;
  }
  return cells;
}

// A column laid out as a line: its characters set side by side, a wider gap where the column has
// a space. The horizontal models read this better than the vertical one reads the column, digits
// above all.
enum class Dashes { AsPrinted, AsHyphens };
// Whether a column may set digits side by side across it, as a card's columns do; a row of print
// turned on its side to be tried as a column does not.
enum class Digits { AcrossTheColumn, Upright };

// Where a cell's ink runs across the column, when it stands in more than one piece side by side
// and is wider than the cell is tall: digits set across the column (27番), not a flat kanji (二).
std::optional<std::pair<int, int>> digitsAcross(const cv::Mat& across, int height) {
  int first = 0, last = across.cols - 1;
  while (first < last && across.at<uchar>(first) == 0) ++first;
  while (last > first && across.at<uchar>(last) == 0) --last;
  const bool inPieces = cv::countNonZero(across.colRange(first, last + 1)) < last - first + 1;
  if (!inPieces || last - first < height) return std::nullopt;
  return std::pair{first, last};
}

QImage columnAsLine(const Column& column, Dashes dashes, Digits digits = Digits::AcrossTheColumn) {
  const QList<std::pair<int, int>> cells = characterCells(column);
  const int width = column.width, margin = width / 4;
  auto gapBefore = [&](qsizetype i) {
    return i == 0 ? 0 : cells[i].first - cells[i - 1].second > width * 3 / 5 ? width : width / 8;
  };
  // Room enough for every cell; the line is cut to what the cells took at the end.
  int length = 2 * margin;
  for (qsizetype i = 0; i < cells.size(); ++i) length += gapBefore(i) + width + width / 8;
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
    } else if (const auto set = digitsAcross(across, height);
               set && height < width && digits == Digits::AcrossTheColumn) {
      // Given the room they take.
      painter.drawImage(QPoint(x - set->first, margin + (width - height) / 2), cell);
      x += set->second - set->first + 1 + width / 8;
      continue;
    } else {
      painter.drawImage(QPoint(x, margin + (width - std::min(height, width)) / 2), cell);
    }
    x += std::min(height, width);
  }
  painter.end();
  return line.copy(0, 0, x + margin, line.height());
}

// A column turned a quarter to the left, so that Latin letters set on their side (addresses on the
// net) stand upright.
QImage columnTurned(const Column& column) {
  const int margin = column.width / 4;
  const QRect area =
      QRect(column.left - margin, 0, column.width + 2 * margin, column.strip.height()).intersected(column.strip.rect());
  return column.strip.copy(area).transformed(QTransform().rotate(-90));
}

// The rows of a column from one row down to another, as a column of its own.
Column rowsOf(const Column& column, int from, int to) {
  return Column{column.strip.copy(0, from, column.strip.width(), to - from), column.ink.rowRange(from, to), column.left,
                column.width, QRect(column.box.x(), column.box.y() + from, column.box.width(), to - from)};
}

// The first blank row down the column after the ink that follows the given row (the blank after
// the next character), or the column's end.
int afterNextInk(const Column& column, int y) {
  auto blank = [&](int row) { return cv::countNonZero(column.ink.row(row)) == 0; };
  while (y < column.ink.rows && blank(y)) ++y;
  while (y < column.ink.rows && !blank(y)) ++y;
  return y;
}

// Whether a reading of the rows after the next character reads the same Latin as a reading from
// the first cut, without the word (a few letters, or none) that the reading made of that character.
bool endsAlike(const QString& first, const QString& later) {
  const QString a = first.simplified(), b = later.simplified();
  return !b.isEmpty() && (a == b || (a.endsWith(u' ' + b) && a.size() - b.size() <= 4));
}

// Latin set on its side at the foot of a column under Japanese set upright: an address's block
// numbers (梅田3-24-17), a number after its label (電話 06(6907)1731). The column turned for the Latin
// reads the Latin words at its end with confidence (numbers, which it reads well, also when it is
// unsure of them beside the garbage it makes of the Japanese; the Latin read again on its own must
// then be sure). The Latin begins at the blank nearest to where its first word's box begins, or at
// one of the next few where the Latin reads the same there and surer: the box often takes in the
// last Japanese characters, which the English model drops or reads as a letter or two. The
// Japanese above is laid out as a line and read by the horizontal models.
constexpr float kSureLatinWord = 75, kClearlySurer = 15;
constexpr int kCharactersPassed = 3;

std::optional<TextLine> japaneseThenLatin(tesseract::TessBaseAPI& api, const Column& column, double scale, int dpi) {
  Engines& e = engines();
  auto sized = [scale](const QImage& image) {
    return image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  };
  const QList<Word> words = wordsOfLine(*e.englishLine, sized(columnTurned(column)), dpi);
  static const QRegularExpression latin(QStringLiteral("^[\\x{21}-\\x{7E}]*[A-Za-z0-9][\\x{21}-\\x{7E}]*$")),
      number(QStringLiteral("^[(+]?[\\dO]+([-.()][\\dO]+)+$"));  // a zero is often read as an O
  auto sure = [&](const Word& word) {
    return latin.match(word.text).hasMatch() &&
           (word.confidence >= kSureLatinWord || number.match(word.text).hasMatch());
  };
  qsizetype first = words.size();
  while (first > 0 && sure(words[first - 1])) --first;
  if (first == words.size()) return std::nullopt;
  const int rows = column.ink.rows, begins = std::min(rows - 1, int(words[first].box.left() / scale));
  int foot = begins;
  for (int y = std::max(0, begins - column.width / 2); y < std::min(rows, begins + column.width / 2); ++y)
    if (std::pair(cv::countNonZero(column.ink.row(y)), std::abs(y - begins)) <
        std::pair(cv::countNonZero(column.ink.row(foot)), std::abs(foot - begins)))
      foot = y;
  auto tailFrom = [&](int y) {
    return readAsOneLine(*e.englishLine, onWhite(columnTurned(rowsOf(column, y, rows)), scale), dpi, false);
  };
  const TextLine firstCut = tailFrom(foot);
  TextLine tail = firstCut;
  for (int later = foot, step = 0; step < kCharactersPassed; ++step) {
    later = afterNextInk(column, later);
    if (later >= rows - column.width) break;
    if (const TextLine after = tailFrom(later);
        after.confidence >= tail.confidence + kClearlySurer && endsAlike(firstCut.text, after.text))
      tail = after, foot = later;
  }
  if (foot < column.width || tail.characters < 3 || tail.confidence < kLeastLineConfidence) return std::nullopt;
  const Column head = rowsOf(column, 0, foot);
  const TextLine japanese =
      surest({readAsOneLine(api, sized(columnAsLine(head, Dashes::AsHyphens)), dpi, false),
              readAsOneLine(*e.japaneseLine, sized(columnAsLine(head, Dashes::AsPrinted)), dpi, false)});
  if (japanese.characters == 0) return std::nullopt;
  TextLine mixed = tail;
  mixed.text = japanese.text + u' ' + tail.text;
  mixed.characters = japanese.characters + tail.characters;
  mixed.confidence = (japanese.confidence * float(japanese.characters) + tail.confidence * float(tail.characters)) /
                     float(mixed.characters);
  return mixed;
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
    if (found->box.height() >= 4 * found->width)
      if (const std::optional<TextLine> mixed = japaneseThenLatin(api, *found, scale, dpi)) readings << *mixed;
    const TextLine again = column.charSize >= kLargePrint ? likeliest(readings) : surest(readings);
    // The vertical model reads dashes set on end as ones, with confidence: the horizontal reading
    // is taken when it is about as sure and kept most of the characters. A vertical reading with no
    // one in it that is clearly surer stays (a long vowel mark laid out as a line may come apart).
    static const QRegularExpression dashAsOne(QStringLiteral("[1lI|]"));
    const bool clearlySurer = column.confidence >= again.confidence + kClearlySurer && !column.text.contains(dashAsOne);
    if (again.confidence < std::min(column.confidence, kLeastLineConfidence) ||
        again.characters * 4 < column.characters * 3 || clearlySurer)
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

}  // namespace

// A column of print, an image standing upright, laid out as a line.
QImage laidAsLine(const QImage& column) {
  Column laid{column, cv::Mat(), 0, 0, column.rect()};
  QImage strip = column;
  cv::Mat ink, across;
  cv::threshold(view(strip), ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  cv::reduce(ink, across, 0, cv::REDUCE_MAX);
  std::vector<cv::Point> inked;
  cv::findNonZero(across, inked);
  if (inked.empty()) return column;
  laid.left = inked.front().x;
  laid.width = std::max(8, inked.back().x - laid.left + 1);
  laid.ink = ink.colRange(laid.left, std::min(ink.cols, laid.left + laid.width));
  return columnAsLine(laid, Dashes::AsPrinted, Digits::Upright);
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

}  // namespace CardOcr::Support
