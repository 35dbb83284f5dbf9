#include "Recognizer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <array>
#include <cmath>

#include "base/PropertyList.h"
#include "cardfinder/CardFinder.h"
#include "imagefile/ImageFile.h"
#include "ocr/CardOcr.h"
#include "ocr/FieldClassifier.h"
#include "ocr/KanaReading.h"

Recognition FixtureRecognizer::read(const QByteArray& image) {
  const QString name = QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
  QFile file(folder_ + u'/' + name + QStringLiteral(".plist"));
  Recognition recognition;
  if (!file.open(QIODevice::ReadOnly)) return recognition;
  const QVariantMap fixture = PropertyList::read(file.readAll()).value.toMap();
  for (auto it = fixture.cbegin(); it != fixture.cend(); ++it) {
    bool ok = false;
    const int type = it.key().toInt(&ok);
    if (ok && type >= 1 && type <= 15) recognition.fields.insert(type, it.value().toString());
  }
  return recognition;
}

namespace {

// A card fills a 400 dpi image of about 1450 pixels; a photo of many megapixels is read no larger
// than this, which leaves a card in a corner of it enough pixels.
constexpr int kLargestSideRead = 6000;

bool isJapanese(const QString& text) {
  static const QRegularExpression japanese(QStringLiteral("[\\p{Han}\\p{Hiragana}\\p{Katakana}]"));
  return text.contains(japanese);
}

// The readings of the name and the company (fields 2 and 4) where the card does not print them,
// and the spaces the reader set in the name and its printed reading put right.
void addReadings(QMap<int, QString>& fields) {
  if (isJapanese(fields.value(1))) fields[1] = KanaReading::nameSpaced(fields[1]);
  const QString nameInParts = KanaReading::withNameSpace(fields.value(1));
  if (fields.contains(2))
    fields[2] = KanaReading::mended(
        KanaReading::readingSpaced(KanaReading::katakana(fields[2]), KanaReading::ofName(nameInParts.section(u' ', 0, 0))),
        nameInParts);
  else if (isJapanese(nameInParts))
    if (const QString reading = KanaReading::ofName(nameInParts); !reading.isEmpty()) fields.insert(2, reading);
  if (isJapanese(fields.value(3)) && !fields.contains(4))
    if (const QString reading = KanaReading::ofCompany(fields.value(3)); !reading.isEmpty()) fields.insert(4, reading);
}

// A card found alone in the picture and covering at least this share of it is read by itself: a
// scan that still holds the scanner's dark lid around the card, or a photo of one card.
constexpr double kLeastShareOfCard = 0.2;

double area(const std::array<QPointF, 4>& corners) {
  double twice = 0;
  for (size_t i = 0; i < 4; ++i) {
    const QPointF& a = corners[i];
    const QPointF& b = corners[(i + 1) % 4];
    twice += a.x() * b.y() - b.x() * a.y();
  }
  return std::abs(twice) / 2;
}

// Whether the picture is already just a card, as Quillory sends them, cut from the scan: a card's
// proportions and paper, not a dark lid, all along its edge. Only other pictures are searched for
// their card, which takes a good part of a reading's time.
bool isCutCard(const QImage& picture) {
  const double aspect = double(std::max(picture.width(), picture.height())) / std::min(picture.width(), picture.height());
  if (aspect < 1.45 || aspect > 1.9) return false;  // cards are 1.55 (85×55) to 1.8 (90×50)
  const QImage small = picture.scaledToWidth(200, Qt::FastTransformation).convertToFormat(QImage::Format_Grayscale8);
  constexpr int kRing = 3, kDark = 100;
  int frame = 0, dark = 0;
  for (int y = 0; y < small.height(); ++y) {
    const uchar* row = small.constScanLine(y);
    for (int x = 0; x < small.width(); ++x) {
      if (y >= kRing && y < small.height() - kRing && x >= kRing && x < small.width() - kRing) continue;
      ++frame;
      dark += row[x] < kDark;
    }
  }
  return dark * 20 < frame;
}

// The card to read: the one card the picture holds, straightened and cut out as it lies (the reader
// finds which way it reads, so that its turn applies to the picture as sent), or else the picture.
QImage cardToRead(const QByteArray& bytes) {
  QImage picture = ImageFile::decode(bytes, kLargestSideRead, kLargestImagePixels).image;
  if (picture.isNull() || isCutCard(picture)) return picture;
  const CardFinder::Found found = CardFinder::findCards(bytes, CardFinder::Facing::asPictured);
  if (found.cards.size() != 1 || found.cards.front().wholePicture) return picture;
  const QSize size = ImageFile::header(bytes, kLargestImagePixels).storedSize;
  if (area(found.cards.front().corners) < kLeastShareOfCard * size.width() * size.height()) return picture;
  return found.cards.front().image;
}

}  // namespace

Recognition OcrRecognizer::read(const QByteArray& image) {
  Recognition recognition;
  const std::optional<CardText> text = CardOcr::read(cardToRead(image), nullptr);
  if (!text) return recognition;
  recognition.fields = FieldClassifier::classify(*text);
  recognition.rotation = text->rotation;
  addReadings(recognition.fields);
  return recognition;
}

QString OcrRecognizer::unavailableReason() {
  QString error;
  QImage blank(64, 64, QImage::Format_Grayscale8);
  blank.fill(255);
  if (!CardOcr::read(blank, &error) && !error.isEmpty()) return error;
  if (!KanaReading::available()) return QStringLiteral("MeCab's dictionary (mecab-ipadic-utf8) is not installed.");
  return {};
}
