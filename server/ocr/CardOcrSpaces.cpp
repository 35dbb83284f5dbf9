// The spaces of Japanese print, as printed. The models put spaces between Japanese characters, and
// drop them, by their own guess; a space the card prints is a blank wider than the gaps between
// the line's characters. Each line's blanks are measured on the image and given the places in its
// text where they fall, the text's characters taking up room by their width.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "CardOcrSupport.h"

namespace CardOcr::Support {
namespace {

// Blanks narrower than this (of the print's height) are the gaps inside and between characters.
constexpr double kLeastBlank = 0.1;
// A printed space adds a quarter of a character or more to the gap between two characters, so it
// is at least this wide, and this much wider than the line's usual gap.
constexpr double kLeastSpace = 0.26, kWiderThanUsual = 1.4;
// A blank this wide is a space wherever it is. Kana have narrow shapes (ト, ル, い) that leave wide
// gaps: beside one a space is at least the second width, between two at least the third.
constexpr double kPlainSpace = 0.5, kLeastSpaceByKana = 0.33, kSpaceInKana = 0.6;
// How far (of the print's height) a blank may lie from the place the text's widths give it.
constexpr double kMostMisplaced = 0.8;

// The room a character takes along the line, in characters of Japanese print.
double widthOf(QChar c) {
  if (isWide(c)) return 1;
  if (c == u' ') return 0.35;
  if (QStringLiteral(".,:;'|!iljI()[]").contains(c)) return 0.3;
  if (QStringLiteral("mwMW@%").contains(c)) return 0.85;
  return c.isUpper() ? 0.65 : 0.55;
}

bool isKana(QChar c) { return c >= u'\u3041' && c <= u'\u30FF'; }

struct Blank {
  int start, end;  // in pixels along the line, end exclusive
  int width() const { return end - start; }
};

// The line's print as ink laid along x (a column of vertical print turned on its side), cut to the
// band of rows that holds most of it: a line's box often reaches into the lines above and below.
cv::Mat inkOfLine(const QImage& card, const TextLine& line) {
  const QRect box = line.box.intersected(card.rect());
  if (box.width() < 2 || box.height() < 2) return {};
  QImage strip = card.copy(box);
  cv::Mat ink, rows;
  cv::threshold(view(strip), ink, 160, 1, cv::THRESH_BINARY_INV);
  if (line.vertical) cv::transpose(ink, ink);
  cv::reduce(ink, rows, 1, cv::REDUCE_SUM, CV_32S);
  int bestTop = 0, bestBottom = -1, bestSum = 0;
  for (int top = 0; top < ink.rows;) {
    if (rows.at<int>(top, 0) == 0) {
      ++top;
      continue;
    }
    int bottom = top, sum = 0;
    while (bottom + 1 < ink.rows && rows.at<int>(bottom + 1, 0) > 0) sum += rows.at<int>(++bottom, 0);
    sum += rows.at<int>(top, 0);
    if (sum > bestSum) bestTop = top, bestBottom = bottom, bestSum = sum;
    top = bottom + 1;
  }
  return bestBottom < 0 ? cv::Mat() : ink.rowRange(bestTop, bestBottom + 1).clone();
}

// How tall the ink between two columns stands.
int heightOf(const cv::Mat& ink, int from, int to) {
  cv::Mat rows;
  cv::reduce(ink.colRange(from, to), rows, 1, cv::REDUCE_MAX);
  int top = -1, bottom = -1;
  for (int y = 0; y < rows.rows; ++y)
    if (rows.at<uchar>(y, 0) > 0) bottom = y, top = top < 0 ? y : top;
  return top < 0 ? 0 : bottom - top + 1;
}

struct Print {
  std::vector<Blank> blanks;  // at least the least blank wide, from the first ink to the last
  int first = 0, last = -1, height = 0;
  bool vertical = false;
};

Print printOf(const cv::Mat& ink) {
  Print print;
  print.height = ink.rows;
  cv::Mat columns;
  cv::reduce(ink, columns, 0, cv::REDUCE_MAX);
  const int least = std::max(1, int(std::ceil(kLeastBlank * print.height)));
  int lastInk = -1;
  for (int x = 0; x < ink.cols; ++x) {
    if (!columns.at<uchar>(0, x)) continue;
    if (lastInk < 0) print.first = x;
    if (lastInk >= 0 && x - lastInk - 1 >= least) print.blanks.push_back({lastInk + 1, x});
    lastInk = x;
  }
  print.last = lastInk;
  return print;
}

// Small print at either end of a line (a name's reading beside it), a rule or a speck stands apart
// from the line by a wide blank: the pieces at the ends that stand less than half as tall as the
// tallest piece, or are narrower than a fifth of it, are taken off, with their blanks.
void trimEnds(const cv::Mat& ink, Print& print) {
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    std::vector<std::pair<int, int>> pieces;  // their columns, end exclusive
    std::vector<size_t> blankAfter;           // the wide blank after each piece but the last
    int from = print.first;
    for (size_t i = 0; i < print.blanks.size(); ++i)
      if (print.blanks[i].width() >= kLeastSpace * print.height) {
        pieces.emplace_back(from, print.blanks[i].start);
        blankAfter.push_back(i);
        from = print.blanks[i].end;
      }
    pieces.emplace_back(from, print.last + 1);
    if (pieces.size() < 2) break;
    std::vector<int> heights;
    for (const auto& [start, end] : pieces) heights.push_back(heightOf(ink, start, end));
    const int tallest = *std::max_element(heights.cbegin(), heights.cend());
    auto small = [&](size_t piece) {
      return heights[piece] * 2 < tallest || (pieces[piece].second - pieces[piece].first) * 5 < tallest;
    };
    if (small(0)) {
      print.first = print.blanks[blankAfter.front()].end;
      print.blanks.erase(print.blanks.begin(), print.blanks.begin() + std::ptrdiff_t(blankAfter.front()) + 1);
      trimmed = true;
    } else if (small(pieces.size() - 1)) {
      print.last = print.blanks[blankAfter.back()].start - 1;
      print.blanks.erase(print.blanks.begin() + std::ptrdiff_t(blankAfter.back()), print.blanks.end());
      trimmed = true;
    }
    if (trimmed) print.height = heightOf(ink, print.first, print.last + 1);
  }
}

// The text without the spaces next to a Japanese character, which only the image can tell.
QString withoutWideSpaces(const QString& text) {
  QString kept;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool space = text[i] == u' ';
    const bool nextToWide = (!kept.isEmpty() && isWide(kept.back())) || (i + 1 < text.size() && isWide(text[i + 1]));
    if (!space || (!nextToWide && !kept.isEmpty() && kept.back() != u' ')) kept += text[i];
  }
  return kept.trimmed();
}

// The place in the text (the index of the character after it) where each blank falls: the text's
// characters are laid along the print from its first ink to its last by their widths, and each
// blank goes to the place nearest to its middle; none (-1) where that is too far.
std::vector<qsizetype> placesOf(const QString& text, const Print& print) {
  std::vector<double> at(size_t(text.size()) + 1);
  for (qsizetype i = 0; i < text.size(); ++i) at[size_t(i) + 1] = at[size_t(i)] + widthOf(text[i]);
  const double scale = (print.last - print.first + 1) / at.back();
  std::vector<qsizetype> places;
  for (const Blank& blank : print.blanks) {
    const double middle = (blank.start + blank.end) / 2.0 - print.first;
    auto distance = [&](qsizetype i) { return std::abs(at[size_t(i)] * scale - middle); };
    qsizetype best = 1;
    for (qsizetype i = 2; i < text.size(); ++i)
      if (distance(i) < distance(best)) best = i;
    places.push_back(distance(best) <= kMostMisplaced * print.height ? best : -1);
  }
  return places;
}

// Whether the blank at a place between two characters is a printed space: wide, and wider than the
// line's usual gap between characters (the middle gap of the line's characters, the gaps too narrow
// to count as blanks taken as the narrowest that would).
bool isSpace(const Print& print, size_t which, qsizetype characters, QChar before, QChar after) {
  std::vector<double> gaps(size_t(std::max<qsizetype>(characters - 2, 0)), kLeastBlank * print.height);
  for (size_t i = 0, at = 0; i < print.blanks.size() && at < gaps.size(); ++i)
    if (i != which) gaps[at++] = print.blanks[i].width();
  double usual = kLeastBlank * print.height;
  if (!gaps.empty()) {
    std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
    usual = std::max(usual, gaps[gaps.size() / 2]);
  }
  const double width = print.blanks[which].width();
  if (isKana(before) && isKana(after)) return width >= kSpaceInKana * print.height;
  // A digit or letter set upright in a column leaves wide gaps above and below it.
  if (print.vertical && !(isWide(before) && isWide(after))) return width >= kPlainSpace * print.height;
  const double least = isKana(before) || isKana(after) ? kLeastSpaceByKana : kLeastSpace;
  return width >= kPlainSpace * print.height || (width >= least * print.height && width >= kWiderThanUsual * usual);
}

// The text with a space put where a printed space falls next to a Japanese character.
QString spacedAtBlanks(const QString& text, const Print& print) {
  if (text.size() < 2 || print.last <= print.first) return text;
  const std::vector<qsizetype> places = placesOf(text, print);
  QString spaced = text;
  // From the end, so that the places before stay where they are.
  for (size_t i = places.size(); i-- > 0;) {
    const qsizetype place = places[i];
    if (place <= 0 || (i + 1 < places.size() && place >= places[i + 1])) continue;
    const QChar before = text[place - 1], after = text[place];
    if (before != u' ' && after != u' ' && (isWide(before) || isWide(after)) &&
        isSpace(print, i, text.size(), before, after))
      spaced.insert(place, u' ');
  }
  return spaced;
}

}  // namespace

// Each line's spaces next to Japanese characters, as the card prints them.
void respace(const QImage& card, QList<TextLine>& lines) {
  for (TextLine& line : lines) {
    if (!std::any_of(line.text.cbegin(), line.text.cend(), isWide)) continue;
    const cv::Mat ink = inkOfLine(card, line);
    if (ink.empty()) continue;
    Print print = printOf(ink);
    print.vertical = line.vertical;
    trimEnds(ink, print);
    line.text = spacedAtBlanks(withoutWideSpaces(line.text), print);
  }
}

}  // namespace CardOcr::Support
