// The thresholds, engines and helpers that the card reader's three files share (CardOcr.cpp reads the
// page, CardOcrRows.cpp rows of print again, CardOcrColumns.cpp vertical text); private to the server.
#pragma once

#include <tesseract/baseapi.h>

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <array>
#include <memory>
#include <opencv2/core.hpp>

#include "CardText.h"

namespace CardOcr::Support {

// Below these (of 100) a word is taken for a speck and a line for noise.
constexpr float kLeastWordConfidence = 30, kLeastLineConfidence = 55;
// Characters this tall (in pixels at 400 dpi) are large print, read again on their own at the sizes
// the models read best.
constexpr int kLargePrint = 75, kReadableSize = 48, kSmallReadableSize = 30;

// The Tesseract instances of one thread, or why they could not be made.
struct Engines {
  std::unique_ptr<tesseract::TessBaseAPI> text, vertical, englishLine, orientation, japaneseLine;
  QString error;
};

// A word as the reader found it.
struct Word {
  QString text;
  QRect box;
  float confidence;
};

// CardOcr.cpp
Engines& engines();
cv::Mat view(QImage& image);
double solidity(const cv::Mat& shape);
bool isWide(QChar c);
QList<TextLine> confident(const QList<TextLine>& found);
bool isLatin(const QString& text);
int confidentCharacters(const QList<TextLine>& found, bool withLatin = false);
bool liesIn(const TextLine& line, const QRect& box);
TextLine readAsOneLine(tesseract::TessBaseAPI& api, const QImage& image, int dpi, bool vertical);
QList<Word> wordsOfLine(tesseract::TessBaseAPI& api, const QImage& image, int dpi);
QList<TextLine> readPage(tesseract::TessBaseAPI& api, const QImage& card, bool vertical, bool onlyConfident = true);

// CardOcrRows.cpp
void takeReading(TextLine& line, const TextLine& reading);
TextLine surest(const QList<TextLine>& readings);
TextLine likeliest(const QList<TextLine>& readings);
void rereadLargePrint(tesseract::TessBaseAPI& api, const QImage& card, QList<TextLine>& found, bool vertical);
QList<QRect> blobsOfInk(QImage& image);
QList<TextLine> rowsLeft(QImage& cleared);
QImage withSureLinesPaintedOut(const QImage& card, const QList<TextLine>& found);
void readPassedOver(tesseract::TessBaseAPI& api, const QImage& card, QList<TextLine>& found);
void trimToTheirRows(const QImage& card, QList<TextLine>& found);
QImage onWhite(const QImage& image, double scale);

// CardOcrColumns.cpp
QImage laidAsLine(const QImage& column);
void preferVertical(tesseract::TessBaseAPI& vertical, tesseract::TessBaseAPI& horizontal, const QImage& card,
                    QList<TextLine>& found);

// CardOcrOrientation.cpp
std::array<float, 4> orientationScores(const QImage& card);

// CardOcrSpaces.cpp
void respace(const QImage& card, QList<TextLine>& lines);

}  // namespace CardOcr::Support
