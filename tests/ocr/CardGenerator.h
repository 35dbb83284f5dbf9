#pragma once

#include <QImage>
#include <QMap>
#include <QString>

// Renders business cards as the scanner would deliver them, with what is printed on them as the
// answer: Japanese cards set horizontally and vertically and English cards, in the installed
// Japanese fonts, with logos, rules and tinted paper, then scanned at 400 dpi in grey with a
// slight skew, blur and noise. Some cards arrive turned by a quarter, half or three-quarter turn.
// The same seed always gives the same card.
struct GeneratedCard {
  QImage image;              // 8-bit grey
  QMap<int, QString> truth;  // field type (1 to 15) → text; fields the card does not carry are absent
  int rotation = 0;          // the clockwise turn, in degrees, that shows the card upright
  QString layout;            // "horizontal", "vertical" or "english"
};

GeneratedCard generateCard(quint32 seed);
// The card as a JPEG file's bytes, as Quillory uploads it.
QByteArray jpegBytes(const QImage& image);
