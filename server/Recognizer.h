#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The most pixels of a card image the service decodes, to check it or to read it: a card fills a
// few megapixels, a photo of a card on a desk some tens. Each reader and request thread may decode
// one at a time, so this bounds their memory (a PNG is decoded whole before it is scaled).
inline constexpr qint64 kLargestImagePixels = 40'000'000;

// What was read on a card: field type number (1 to 15) → text, and the clockwise turn in degrees
// that shows the image upright.
struct Recognition {
  QMap<int, QString> fields;
  int rotation = 0;
};

// Reads the text fields off a card image. Called on several threads at once.
class Recognizer {
 public:
  virtual ~Recognizer() = default;
  virtual Recognition read(const QByteArray& image) = 0;
};

// Fields looked up by the image's SHA-256: the fixture folder holds one property list per known
// image, "<sha256 in hex>.plist", a dictionary from field type number to text. An image without a
// fixture has no fields.
class FixtureRecognizer : public Recognizer {
 public:
  explicit FixtureRecognizer(QString folder) : folder_(std::move(folder)) {}
  Recognition read(const QByteArray& image) override;

 private:
  QString folder_;
};

// Reads the card itself: the text by OCR, sorted into fields, with the readings of the name and
// the company.
class OcrRecognizer : public Recognizer {
 public:
  Recognition read(const QByteArray& image) override;
  // Why cards cannot be read on this machine (models or dictionary missing); empty when they can.
  static QString unavailableReason();
};
