// Which way a card reads, from a few of its rows of characters read in each of the four ways they
// may stand.
#include <QRegularExpression>
#include <QTransform>
#include <array>

#include "CardOcrSupport.h"

namespace CardOcr::Support {
namespace {

// Characters from small print to a large name (in pixels at 400 dpi); rows of at least this many.
constexpr int kSmallestCharacter = 20, kLargestCharacter = 300, kFewestInRow = 3;
// The rows of the largest print are tried (a name, a company), since they are read surest.
constexpr int kRowsTried = 2;

// Rows of characters across the image: blobs of a character's size and shape (a character's strokes
// run together) standing side by side, of about one height. Characters of neighbouring columns
// make rows too, and these serve as well: what is tried is which way the characters stand.
QList<TextLine> rowsOfCharacters(QImage& image) {
  QList<QRect> boxes = blobsOfInk(image);
  // A word's characters run together into one blob as wide as they are many.
  boxes.removeIf([](const QRect& box) {
    return box.height() < kSmallestCharacter || box.height() > kLargestCharacter || box.height() > 2 * box.width();
  });
  struct Row {
    TextLine line;
    int characters;
  };
  QList<Row> rows;
  for (const QRect& box : boxes) {
    auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
      const QRect& last = r.line.box;
      const int shared = std::min(last.bottom(), box.bottom()) - std::max(last.top(), box.top());
      const int size = std::max(r.line.charSize, box.height());
      return shared * 2 > std::min(last.height(), box.height()) && box.height() * 3 > r.line.charSize * 2 &&
             box.height() * 2 < r.line.charSize * 3 && box.left() - last.right() < size * 3 / 2;
    });
    const int characters = std::max(1, (box.width() + box.height() / 2) / box.height());
    if (row == rows.end())
      rows << Row{TextLine{QString(), box, box.height(), false, 0, 0}, characters};
    else
      row->line.box |= box, row->line.charSize = std::max(row->line.charSize, box.height()),
          row->characters += characters;
  }
  rows.removeIf([](const Row& row) { return row.characters < kFewestInRow; });
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.line.charSize > b.line.charSize; });
  QList<TextLine> tried;
  for (qsizetype i = 0; i < std::min<qsizetype>(rows.size(), kRowsTried); ++i) tried << rows[i].line;
  return tried;
}

// How well a reading went: its confidence, for as many letters as a row of characters holds; marks
// read with confidence (a rule read as |) count for nothing.
float worth(const TextLine& read) {
  static const QRegularExpression letter(QStringLiteral("[\\p{L}\\p{N}]"), QRegularExpression::UseUnicodePropertiesOption);
  const auto letters = read.text.count(letter);
  return read.confidence * float(std::min<qsizetype>(letters, 8)) / 8;
}

}  // namespace

std::array<float, 4> orientationScores(const QImage& card) {
  Engines& e = engines();
  std::array<float, 4> scores{};
  for (const int across : {0, 90}) {
    QImage image = across == 0 ? card : card.transformed(QTransform().rotate(across));
    for (const TextLine& row : rowsOfCharacters(image)) {
      const int margin = row.charSize / 4;
      const QImage strip = image.copy(row.box.adjusted(-margin, -margin, margin, margin).intersected(image.rect()));
      const double scale = std::min(1.0, double(kReadableSize) / row.charSize);
      const QImage asColumn = laidAsLine(strip.transformed(QTransform().rotate(90)));
      const std::array<std::pair<int, QImage>, 4> ways{{{0, strip},
                                                        {180, strip.transformed(QTransform().rotate(180))},
                                                        {90, asColumn},
                                                        {270, asColumn.transformed(QTransform().rotate(180))}}};
      for (const auto& [turn, way] : ways) {
        const TextLine read = readAsOneLine(*e.japaneseLine, onWhite(way, scale), int(400 * scale), false);
        scores[size_t((across + turn) % 360 / 90)] += worth(read);
      }
    }
  }
  return scores;
}

}  // namespace CardOcr::Support
