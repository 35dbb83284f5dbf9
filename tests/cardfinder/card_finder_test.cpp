#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTransform>

#include "CardPictures.h"
#include "TestEnvironment.h"
#include "cardfinder/CardFinder.h"
#include "cardfinder/CardShape.h"

namespace {

using CardPictures::cardFace;
using CardPictures::Corners;
using CardPictures::place;

// A wooden desk: brown with darker grain.
QImage desk(QSize size) {
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(QColor(150, 105, 65));
  QPainter painter(&picture);
  QRandomGenerator random(31);
  for (int y = 0; y < size.height(); y += 1 + random.bounded(9)) {
    painter.setPen(QPen(QColor(120 + random.bounded(20), 80 + random.bounded(15), 45), 1 + random.bounded(3)));
    painter.drawLine(0, y, size.width(), y + random.bounded(-40, 40));
  }
  return picture;
}

QByteArray jpeg(const QImage& picture,
                QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(90);
  writer.setTransformation(orientation);
  EXPECT_TRUE(writer.write(picture));
  return bytes;
}

// The picture as a HEIC photo, as phones save them (HEVC in a HEIF container).
QByteArray heic(const QImage& picture) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  heif_context* context = heif_context_alloc();
  heif_image* image = nullptr;
  heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
  int stride = 0;
  uint8_t* pixels = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < rgb.height(); ++y)
    std::memcpy(pixels + y * stride, rgb.constScanLine(y), size_t(rgb.width() * 3));
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
  heif_encoder_set_lossy_quality(encoder, 85);
  heif_context_encode_image(context, image, encoder, nullptr, nullptr);
  heif_encoder_release(encoder);
  heif_image_release(image);
  QByteArray bytes;
  heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* into) {
                       static_cast<QByteArray*>(into)->append(static_cast<const char*>(data), qsizetype(size));
                       return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                     }};
  heif_context_write(context, &writer, &bytes);
  heif_context_free(context);
  return bytes;
}

double distance(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// The found card whose corners, in reading order, are each within the tolerance of the truth's.
const CardFinder::Card* cardAt(const CardFinder::Found& found, const Corners& truth, double tolerance) {
  for (const CardFinder::Card& card : found.cards) {
    bool near = true;
    for (size_t i = 0; i < 4; ++i) near = near && distance(card.corners[i], truth[i]) <= tolerance;
    if (near) return &card;
  }
  return nullptr;
}

std::string describe(const CardFinder::Found& found) {
  std::string text = std::to_string(found.cards.size()) + " cards:";
  for (const CardFinder::Card& card : found.cards)
    for (const QPointF& p : card.corners)
      text += " (" + std::to_string(int(p.x())) + "," + std::to_string(int(p.y())) + ")";
  return text + " " + found.problem.toStdString();
}

// Every card of the picture is found where it lies, its corners in reading order, and straightened
// to a card's shape at 400 dpi (a picture that is the card keeps its size).
void expectCards(const CardFinder::Found& found, const std::vector<Corners>& truth, double tolerance) {
  ASSERT_TRUE(found.read()) << found.problem.toStdString();
  ASSERT_EQ(found.cards.size(), truth.size()) << describe(found);
  for (const Corners& corners : truth) {
    const CardFinder::Card* card = cardAt(found, corners, tolerance);
    ASSERT_TRUE(card) << "no card at (" << corners[0].x() << "," << corners[0].y() << "): " << describe(found);
    // Landscape, 400 dpi across one of the common card widths (91, 89, 85 or 90 mm).
    EXPECT_GT(card->image.width(), card->image.height());
    EXPECT_TRUE(QList<int>({1433, 1402, 1339, 1417}).contains(card->image.width())) << card->image.width();
  }
}

// Every true card found where it lies, its corners as it reads, and no other card.
void expectCardsAt(const CardFinder::Found& found, const std::vector<Corners>& truth, double tolerance) {
  ASSERT_TRUE(found.read()) << found.problem.toStdString();
  ASSERT_EQ(found.cards.size(), truth.size()) << describe(found);
  for (const Corners& corners : truth)
    EXPECT_TRUE(cardAt(found, corners, tolerance))
        << "no card at (" << corners[0].x() << "," << corners[0].y() << ") as it reads: " << describe(found);
}

TEST(CardFinderTest, FindsEveryCardOfAPhotoUprightAsItReads) {
  QImage photo = desk({3000, 2250});
  const std::vector<Corners> cards{
      {QPointF(300, 300), QPointF(1150, 340), QPointF(1120, 850), QPointF(280, 800)},
      {QPointF(2500, 1050), QPointF(1700, 1030), QPointF(1720, 560), QPointF(2520, 580)},  // upside down
      {QPointF(900, 1400), QPointF(1900, 1450), QPointF(1870, 2050), QPointF(870, 2000)},
  };
  for (const Corners& at : cards) place(photo, cardFace(), at);
  expectCards(CardFinder::findCards(jpeg(photo)), cards, 3);
}

// A Japanese card printed in horizontal lines, 91 × 55 mm at 400 dpi.
QImage japaneseCardFace() {
  return CardPictures::faceWithLines({{170, 56, "株式会社 北浜精機製作所"},
                        {290, 48, "営業本部 第二営業部 課長"},
                        {470, 120, "山田 太郎"},
                        {650, 46, "大阪府大阪市北区梅田三丁目四番五号"},
                        {750, 46, "北浜ビル 八階"}},
                       "Noto Sans CJK JP");
}

// Cards lying in each of the four turns come out upright, their corners in reading order: Latin
// print, and Japanese print, whose orientation its characters tell by a narrower lead.
TEST(CardFinderTest, TurnsCardsUprightFromEveryTurn) {
  const std::vector<Corners> cards{
      {QPointF(300, 300), QPointF(1150, 340), QPointF(1120, 850), QPointF(280, 800)},
      {QPointF(2520, 1050), QPointF(1720, 1030), QPointF(1740, 560), QPointF(2540, 580)},    // upside down
      {QPointF(1300, 1250), QPointF(1340, 2100), QPointF(830, 2120), QPointF(790, 1270)},    // turned clockwise
      {QPointF(1800, 2150), QPointF(1780, 1300), QPointF(2290, 1290), QPointF(2310, 2140)},  // anticlockwise
  };
  for (const QImage& face : {cardFace(), japaneseCardFace()}) {
    QImage photo = desk({3000, 2250});
    for (const Corners& at : cards) place(photo, face, at);
    expectCardsAt(CardFinder::findCards(jpeg(photo)), cards, 3);
  }
}

// A Japanese card set in vertical columns, 55 × 91 mm at 400 dpi: characters upright one under
// the other, columns read from the right, and its Latin lines (phone, e-mail) turned a quarter
// clockwise, as vertical setting prints them.
QImage verticalCardFace() {
  QImage face(866, 1433, QImage::Format_RGB32);
  face.fill(Qt::white);
  QPainter painter(&face);
  painter.setPen(QColor(25, 25, 30));
  const struct {
    int x, size;
    const char* text;
  } columns[] = {{720, 50, "株式会社北浜精機製作所"},
                 {620, 44, "営業本部第二営業部課長"},
                 {420, 120, "山田太郎"},
                 {230, 42, "大阪府大阪市北区梅田三丁目"},
                 {160, 42, "北浜ビル八階"}};
  QFont font(QStringLiteral("Noto Sans CJK JP"));
  for (const auto& column : columns) {
    font.setPixelSize(column.size);
    painter.setFont(font);
    const QString text = QString::fromUtf8(column.text);
    for (qsizetype i = 0; i < text.size(); ++i)
      painter.drawText(column.x, 150 + int(i + 1) * column.size * 11 / 10, text.mid(i, 1));
  }
  font.setPixelSize(40);
  painter.setFont(font);
  painter.rotate(90);  // Latin lines run down the card, their tops to the right
  painter.drawText(150, -100, QStringLiteral("TEL 06-6345-6789  FAX 06-6345-6790"));
  painter.drawText(150, -50, QStringLiteral("taro.yamada@kitahama-seiki.example"));
  return face;
}

// A card set in vertical columns, lying in each of the four turns, comes out upright, though its
// Latin lines read upright only a quarter turn from it.
TEST(CardFinderTest, TurnsCardsSetInColumnsUprightFromEveryTurn) {
  QImage photo = desk({3000, 2250});
  const std::vector<Corners> cards{
      {QPointF(300, 250), QPointF(800, 270), QPointF(780, 1100), QPointF(280, 1080)},
      {QPointF(1650, 1100), QPointF(1150, 1090), QPointF(1160, 260), QPointF(1660, 270)},    // upside down
      {QPointF(2750, 300), QPointF(2760, 800), QPointF(1930, 810), QPointF(1920, 310)},      // turned clockwise
      {QPointF(1300, 2100), QPointF(1290, 1600), QPointF(2120, 1590), QPointF(2130, 2090)},  // anticlockwise
  };
  for (const Corners& at : cards) place(photo, verticalCardFace(), at);
  expectCardsAt(CardFinder::findCards(jpeg(photo)), cards, 3);
}

// The face in other colours: its paper (white) in `paper`, its print (dark) in `ink`.
QImage recoloured(const QImage& face, const QColor& paper, const QColor& ink) {
  QImage out = face.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const double white = qGray(line[x]) / 255.0;
      const auto mix = [white](int p, int i) { return int(white * p + (1 - white) * i); };
      line[x] = qRgb(mix(paper.red(), ink.red()), mix(paper.green(), ink.green()), mix(paper.blue(), ink.blue()));
    }
  }
  return out;
}

// A card of dark paper as bright as the desk, told from it by its colour, and a card with a band
// printed along one edge, whose outline runs round the band.
TEST(CardFinderTest, FindsDarkCardsAndCardsWithABandAlongAnEdge) {
  QImage photo = desk({3000, 2250});
  const QImage dark = recoloured(cardFace(), QColor(40, 140, 90), QColor(235, 235, 225));
  QImage banded = cardFace();
  QPainter(&banded).fillRect(banded.width() - 30, 0, 30, banded.height(), QColor(20, 140, 180));
  const std::vector<Corners> cards{
      {QPointF(300, 300), QPointF(1150, 340), QPointF(1120, 850), QPointF(280, 800)},
      {QPointF(900, 1400), QPointF(1900, 1450), QPointF(1870, 2050), QPointF(870, 2000)},
  };
  place(photo, dark, cards[0]);
  place(photo, banded, cards[1]);
  expectCards(CardFinder::findCards(jpeg(photo)), cards, 3);
}

// A white card on a flatbed's white lid shows by the thin shadow along its edges and its print.
TEST(CardFinderTest, FindsWhiteCardsOnAFlatbedPage) {
  expectCards(CardFinder::findCards(jpeg(CardPictures::flatbedPage())), CardPictures::flatbedCards(), 3);
}

// A card as light as the lid, scanned with the lamp on one side: the side towards the lamp casts
// no shadow and shows nothing, the other three by their shadow. Each card hides another side.
TEST(CardFinderTest, FindsCardsOnAFlatbedPageThatShowOnlyThreeSides) {
  const QColor lid(243, 243, 241);
  QImage page(2480, 3508, QImage::Format_RGB32);
  page.fill(lid);
  const QImage face = recoloured(cardFace(), lid, QColor(25, 25, 30));
  const std::vector<Corners> cards{
      {QPointF(300, 400), QPointF(1374, 437), QPointF(1352, 1087), QPointF(278, 1050)},
      {QPointF(1200, 1300), QPointF(2272, 1244), QPointF(2306, 1893), QPointF(1234, 1949)},
      {QPointF(400, 2300), QPointF(1475, 2300), QPointF(1475, 2950), QPointF(400, 2950)},
      {QPointF(2220, 2200), QPointF(2210, 3270), QPointF(1560, 3255), QPointF(1570, 2185)},  // on its side
  };
  for (size_t unseen = 0; unseen < cards.size(); ++unseen) {
    const Corners& at = cards[unseen];
    QPainter painter(&page);
    painter.setPen(QPen(QColor(200, 200, 198), 5, Qt::SolidLine, Qt::FlatCap));  // half of it under the card
    painter.drawPolyline(QPolygonF{at[(unseen + 1) % 4], at[(unseen + 2) % 4], at[(unseen + 3) % 4], at[unseen]});
    painter.end();
    place(page, face, at);
  }
  // The unseen side is known only from where its neighbours' shadows end.
  expectCards(CardFinder::findCards(jpeg(page)), cards, 5);
}

// A box in the print of a picture that is a card (a boxed kanji such as 田, a logo's frame) is no
// card lying on it: the picture stays the card.
TEST(CardFinderTest, ABoxInACardsPrintIsNoCard) {
  QImage face = cardFace();
  QPainter painter(&face);
  painter.setPen(QPen(QColor(20, 20, 20), 14));
  painter.drawRect(620, 300, 110, 110);
  painter.drawLine(675, 300, 675, 410);
  painter.drawLine(620, 355, 730, 355);
  painter.end();
  expectCards(CardFinder::findCards(jpeg(face)),
              {{QPointF(0, 0), QPointF(1433, 0), QPointF(1433, 866), QPointF(0, 866)}}, 0.5);
}

TEST(CardFinderTest, FindsTheCardOfAnUncroppedScan) {
  QImage scan(1500, 950, QImage::Format_RGB32);
  scan.fill(QColor(35, 35, 38));
  const Corners card{QPointF(100, 80), QPointF(1400, 96), QPointF(1390, 882), QPointF(90, 866)};
  place(scan, cardFace(), card);
  expectCards(CardFinder::findCards(jpeg(scan)), {card}, 3);
}

// A square logo printed on a scanned card has four crisp sides of its own, here crisper than the
// card's own edge against a grey lid: the card around it is found, not the logo.
TEST(CardFinderTest, FindsTheCardOfAScanAroundASquareLogo) {
  for (const QPoint logo : {QPoint(1090, 90), QPoint(1090, 520), QPoint(60, 560)}) {
    SCOPED_TRACE("logo at " + std::to_string(logo.x()) + "," + std::to_string(logo.y()));
    QImage face = cardFace();
    QPainter painter(&face);
    const QRect box(logo, QSize(250, 250));
    painter.fillRect(box, QColor(20, 20, 25));
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(160);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("Q"));
    painter.end();
    QImage scan(1500, 950, QImage::Format_RGB32);
    scan.fill(QColor(140, 140, 145));
    const Corners card{QPointF(100, 80), QPointF(1400, 96), QPointF(1390, 882), QPointF(90, 866)};
    place(scan, face, card);
    expectCards(CardFinder::findCards(jpeg(scan)), {card}, 3);
  }
}

// Square cards of dark paper on a desk: their deep colour is no sticky note's light one.
TEST(CardFinderTest, FindsSquareCardsOfDarkPaper) {
  const QImage square = cardFace().copy(0, 0, 866, 866);
  QImage photo = desk({3000, 2250});
  const std::vector<Corners> cards{
      {QPointF(300, 300), QPointF(1000, 340), QPointF(960, 1040), QPointF(260, 1000)},
      {QPointF(1700, 1100), QPointF(2400, 1060), QPointF(2440, 1760), QPointF(1740, 1800)},
  };
  place(photo, recoloured(square, QColor(20, 70, 50), QColor(235, 235, 225)), cards[0]);
  place(photo, recoloured(square, QColor(80, 20, 30), QColor(220, 190, 110)), cards[1]);
  expectCardsAt(CardFinder::findCards(jpeg(photo)), cards, 3);
}

// A picture cropped to a card with a band printed along one edge, that kept a sliver of the dark
// desk along two others, is still the card.
TEST(CardFinderTest, KeepsAPictureOfTheCardWithSliversOfTheDeskAlongItsEdges) {
  QImage picture = cardFace().scaled(500, 302, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QPainter painter(&picture);
  painter.fillRect(picture.width() - 14, 0, 14, picture.height(), QColor(90, 50, 150));
  painter.fillRect(0, 0, picture.width(), 3, QColor(30, 30, 30));
  painter.fillRect(0, picture.height() - 3, picture.width(), 3, QColor(30, 30, 30));
  painter.end();
  const CardFinder::Found found = CardFinder::findCards(jpeg(picture));
  ASSERT_NO_FATAL_FAILURE(
      expectCardsAt(found, {{QPointF(0, 0), QPointF(500, 0), QPointF(500, 302), QPointF(0, 302)}}, 0.5));
  EXPECT_TRUE(found.cards[0].wholePicture);
}

// Two printed pages on a dark desk, one across the other, with no card: a block of a page's lines
// of print, bounded by the page's edges on three sides, is no card.
TEST(CardFinderTest, FindsNoCardInPrintedPagesOnADesk) {
  QFile file(QStringLiteral(QUILLORY_CARDFINDER_FIXTURES "/printed-pages-on-a-desk.jpg"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  expectCardsAt(CardFinder::findCards(file.readAll()), {}, 0);
}

// A card's shape is told from a sheet of A4 or A5 (1.414 : 1) measured a little off in perspective.
TEST(CardFinderTest, TellsCardShapesFromPaperSheets) {
  const struct {
    double aspect;
    double width;  // of the card size found, 0 for none
  } cases[] = {{1.6545, 91}, {1.60, 91}, {1.745, 89}, {1.545, 85}, {1.49, 85}, {1.80, 90}, {1.0, 55},
               {0.95, 55},   {0.605, 55}, {1 / 1.745, 51}, {1.414, 0}, {1.437, 0}, {1 / 1.437, 0}, {1.30, 0},
               {2.0, 0}};
  for (const auto& c : cases) {
    const std::optional<CardFinder::CardSize> size = CardFinder::cardSizeFor(c.aspect);
    EXPECT_EQ(size ? size->width : 0.0, c.width) << "aspect " << c.aspect;
  }
}

// A dark desk with a white sheet of paper on it, over the picture's left part down to the given
// height; a card lying on the sheet's edge casts a thin shadow on it, that draws its outline there.
QImage deskWithSheet(QSize size, QPoint sheetCorner, const std::vector<Corners>& cards) {
  QImage photo(size, QImage::Format_RGB32);
  photo.fill(QColor(45, 50, 60));
  QPainter painter(&photo);
  painter.fillRect(QRect(QPoint(0, 0), sheetCorner), QColor(243, 243, 240));
  painter.setPen(QPen(QColor(205, 205, 203), 3));
  for (const Corners& at : cards) painter.drawPolygon(QPolygonF{at[0], at[1], at[2], at[3]}.translated(2, 2));
  painter.end();
  for (const Corners& at : cards) place(photo, cardFace(), at);
  return photo;
}

// A white card lying mostly on a white sheet, with two of its sides over the dark desk beyond the
// sheet's corner: like the sheet along much of its ring, but standing apart from the desk along
// two whole sides.
TEST(CardFinderTest, FindsAWhiteCardLyingAcrossTheCornerOfASheet) {
  const std::vector<Corners> cards{
      {QPointF(1000, 700), QPointF(2000, 720), QPointF(1990, 1320), QPointF(990, 1300)}};
  // The shadow's outer edge may be taken for the card's, as on a flatbed's lid.
  expectCards(CardFinder::findCards(jpeg(deskWithSheet({3000, 2250}, {1800, 1250}, cards))), cards, 6);
}

// A white card in the shadow of something beside the desk is grey, its print darker still: its
// print is told from a dark card's light print.
TEST(CardFinderTest, FindsAWhiteCardInDeepShadow) {
  QImage photo(3000, 2250, QImage::Format_RGB32);
  photo.fill(QColor(20, 38, 30));
  const Corners card{QPointF(700, 600), QPointF(1700, 640), QPointF(1680, 1240), QPointF(680, 1200)};
  place(photo, recoloured(cardFace(), QColor(100, 100, 98), QColor(30, 30, 32)), card);
  expectCards(CardFinder::findCards(jpeg(photo)), {card}, 3);
}

// A picture that is only the card comes back as it is, apart from the light.
TEST(CardFinderTest, KeepsAPictureThatIsTheCard) {
  const QImage face = cardFace();
  const CardFinder::Found found = CardFinder::findCards(jpeg(face));
  expectCards(found, {{QPointF(0, 0), QPointF(1433, 0), QPointF(1433, 866), QPointF(0, 866)}}, 0.5);
  ASSERT_EQ(found.cards[0].image.size(), face.size());
  const QImage image = found.cards[0].image.convertToFormat(QImage::Format_Grayscale8);
  const QImage original = face.convertToFormat(QImage::Format_Grayscale8);
  // The paper comes out a little below white; apart from that, the picture is the same.
  const double paper = image.pixelColor(20, 20).value();
  EXPECT_GT(paper, 230);
  double difference = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      difference += std::abs(image.pixelColor(x, y).value() * 255 / paper - original.pixelColor(x, y).value());
  EXPECT_LT(difference / double(image.width() * image.height()), 4);
}

TEST(CardFinderTest, SaysWhenThereIsNoCardOrNoPicture) {
  const CardFinder::Found empty = CardFinder::findCards(jpeg(desk({2000, 1500})));
  EXPECT_TRUE(empty.read()) << empty.problem.toStdString();
  EXPECT_TRUE(empty.cards.empty()) << describe(empty);
  for (const QByteArray& bytes : {QByteArray(), QByteArray("meeting notes, not a card"),
                                  QByteArray("\0\0\0\x18"
                                             "ftypheic\0\0\0\0mif1heic",
                                             24)}) {
    const CardFinder::Found unread = CardFinder::findCards(bytes);
    EXPECT_FALSE(unread.read());
    EXPECT_TRUE(unread.cards.empty());
  }
  EXPECT_TRUE(CardFinder::findCards(QByteArray("\0\0\0\x18"
                                               "ftypheic\0\0\0\0mif1heic",
                                               24))
                  .problem.contains(QStringLiteral("HEIC")));
}

// A camera that stored the picture turned says so in its EXIF orientation; the corners are those of
// the picture as it shows.
TEST(CardFinderTest, ReadsPhotosByTheirExifOrientation) {
  QImage upright = desk({2250, 3000});
  const Corners card{QPointF(500, 900), QPointF(1700, 960), QPointF(1670, 1690), QPointF(470, 1630)};
  place(upright, cardFace(), card);
  struct Case {
    const char* name;
    QImageIOHandler::Transformations orientation;
    int storedTurn;  // degrees clockwise from the upright picture to the stored pixels
  } cases[] = {{"orientation 6", QImageIOHandler::TransformationRotate90, -90},
               {"orientation 8", QImageIOHandler::TransformationRotate270, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage stored = upright.transformed(QTransform().rotate(c.storedTurn));
    expectCards(CardFinder::findCards(jpeg(stored, c.orientation)), {card}, 3);
  }
}

// HEIC photos are read through libheif, as the JPEG photos of other phones are.
TEST(CardFinderTest, ReadsHeicPhotos) {
  QImage photo = desk({2000, 1500});
  const Corners card{QPointF(400, 300), QPointF(1500, 360), QPointF(1470, 1020), QPointF(370, 960)};
  place(photo, cardFace(), card);
  const QByteArray bytes = heic(photo);
  ASSERT_TRUE(bytes.mid(4, 8) == "ftypheic") << bytes.left(16).toHex().toStdString();
  const CardFinder::Found found = CardFinder::findCards(bytes);
  expectCards(found, {card}, 4);
  EXPECT_FALSE(found.cards[0].wholePicture);
}

// A 100-megapixel photo is searched on a reduced copy and each card read from its own part of the
// photo: the whole photo is never held (as pixels it would take 300 MiB or more).
TEST(CardFinderTest, Reads100MegapixelPhotosInBoundedMemory) {
  QByteArray bytes;
  const Corners card{QPointF(3000, 3000), QPointF(7000, 3000), QPointF(7000, 5420), QPointF(3000, 5420)};
  {
    QImage photo(12000, 8400, QImage::Format_RGB888);
    photo.fill(QColor(90, 95, 110));
    place(photo, cardFace(), card);
    bytes = jpeg(photo);
  }
  const qint64 before = TestEnvironment::peakMemoryMiB(true);
  const CardFinder::Found found = CardFinder::findCards(bytes);
  EXPECT_LT(TestEnvironment::peakMemoryMiB() - before, 150);
  expectCards(found, {card}, 6);
}

}  // namespace
