#pragma once

#include <QList>
#include <QRect>
#include <QString>

// One line of text as read off a card, with where it sits: its box on the upright card (for a
// column of vertical text, the column's box) and the size of its characters.
struct TextLine {
  QString text;
  QRect box;
  int charSize = 0;  // the height of a horizontal line's characters, the width of a vertical column
  bool vertical = false;
  float confidence = 0;  // the reader's certainty, 0 to 100, by character
  int characters = 0;
};

// What the reader found on a card: its lines, the card's size upright, and the clockwise turn
// (0, 90, 180 or 270 degrees) that shows the scanned image upright.
struct CardText {
  QList<TextLine> lines;
  int width = 0;
  int height = 0;
  int rotation = 0;
};
