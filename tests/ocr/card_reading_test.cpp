// The recognizer on the committed sample of rendered cards (Japanese horizontal and vertical,
// English, some turned): it must keep reading them at least about as well as it did when the
// sample was made. The floors sit a little below the measured figures.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QThreadPool>
#include <QTransform>

#include "CardGenerator.h"
#include "Recognizer.h"

namespace {

struct Sample {
  QString name;
  QByteArray image;
  QJsonObject truth;
  Recognition read;
};

QString comparable(const QString& text) { return text.normalized(QString::NormalizationForm_KC).trimmed(); }

int exactFields(const Recognition& read, const QJsonObject& truth) {
  int exact = 0;
  for (auto it = truth.constBegin(); it != truth.constEnd(); ++it) {
    const QString got = read.fields.value(it.key().toInt());
    if (comparable(got) == comparable(it.value().toString()))
      ++exact;
    else
      std::printf("field %s: \"%s\" read as \"%s\"\n", qPrintable(it.key()), qPrintable(it.value().toString()),
                  qPrintable(got));
  }
  return exact;
}

// The reading of a picture kept in the folder of pictures that once misled the reader.
Recognition readRegression(const char* name) {
  QFile file(QStringLiteral(OCR_REGRESSIONS "/%1").arg(QLatin1String(name)));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return OcrRecognizer().read(file.readAll());
}

}  // namespace

TEST(CardReadingTest, TheSampleCardsAreRead) {
  ASSERT_EQ(OcrRecognizer::unavailableReason(), QString());
  QList<Sample> samples;
  for (const QFileInfo& file : QDir(QStringLiteral(OCR_SAMPLES)).entryInfoList({QStringLiteral("*.jpg")})) {
    QFile image(file.filePath()), truth(file.path() + u'/' + file.completeBaseName() + QStringLiteral(".json"));
    ASSERT_TRUE(image.open(QIODevice::ReadOnly) && truth.open(QIODevice::ReadOnly)) << file.filePath().toStdString();
    samples.append({file.fileName(), image.readAll(), QJsonDocument::fromJson(truth.readAll()).object(), {}});
  }
  ASSERT_GE(samples.size(), 12);
  OcrRecognizer recognizer;
  QThreadPool pool;
  for (Sample& sample : samples) pool.start([&] { sample.read = recognizer.read(sample.image); });
  pool.waitForDone();

  int fields = 0, exact = 0, contacts = 0, contactsExact = 0, names = 0, upright = 0;
  for (const Sample& sample : samples) {
    upright += sample.read.rotation == sample.truth.value(QStringLiteral("rotation")).toInt();
    const QJsonObject truth = sample.truth.value(QStringLiteral("fields")).toObject();
    for (auto it = truth.constBegin(); it != truth.constEnd(); ++it) {
      const bool same = comparable(sample.read.fields.value(it.key().toInt())) == comparable(it.value().toString());
      ++fields, exact += same;
      if (it.key() == QLatin1String("10") || it.key() == QLatin1String("13")) ++contacts, contactsExact += same;
      names += it.key() == QLatin1String("1") && same;
      if (!same)
        std::printf("%s field %s: \"%s\" read as \"%s\"\n", qPrintable(sample.name), qPrintable(it.key()),
                    qPrintable(it.value().toString()), qPrintable(sample.read.fields.value(it.key().toInt())));
    }
  }
  std::printf("%d of %d fields exact, phone and e-mail %d of %d, %d names, %d of %lld cards turned upright\n", exact,
              fields, contactsExact, contacts, names, upright, static_cast<long long>(samples.size()));
  EXPECT_GE(exact * 100, fields * 95);
  EXPECT_GE(names, samples.size() - 1);
  EXPECT_GE(contactsExact * 100, contacts * 95);
  EXPECT_GE(upright, samples.size() - 1);
}

// A scan that still holds the scanner's dark lid around the card (askew, upside down), and a dark
// card printed light, are read as well as the card cut out and printed dark.
TEST(CardReadingTest, ACardOnTheScannersLidAndADarkCardAreRead) {
  QFile image(QStringLiteral(OCR_SAMPLES "/card-0002.jpg")), truthFile(QStringLiteral(OCR_SAMPLES "/card-0002.json"));
  ASSERT_TRUE(image.open(QIODevice::ReadOnly) && truthFile.open(QIODevice::ReadOnly));
  const QImage card = QImage::fromData(image.readAll()).convertToFormat(QImage::Format_RGB32);
  const QJsonObject truth = QJsonDocument::fromJson(truthFile.readAll()).object().value(QStringLiteral("fields")).toObject();
  QImage onLid(card.width() * 112 / 100, card.height() * 116 / 100, QImage::Format_RGB32);
  onLid.fill(QColor(24, 24, 28));
  {
    QPainter painter(&onLid);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(onLid.width() / 2.0 + 20, onLid.height() / 2.0 - 10);
    painter.rotate(181.2);
    painter.drawImage(-card.width() / 2, -card.height() / 2, card);
  }
  QImage dark = card;
  dark.invertPixels();
  OcrRecognizer recognizer;
  const int cutOut = exactFields(recognizer.read(jpegBytes(card)), truth);
  EXPECT_GE(cutOut, truth.size() - 1);
  const Recognition fromLid = recognizer.read(jpegBytes(onLid));
  EXPECT_GE(exactFields(fromLid, truth), cutOut - 1);
  EXPECT_EQ(fromLid.rotation, 180);
  EXPECT_GE(exactFields(recognizer.read(jpegBytes(dark)), truth), cutOut - 1);
}

TEST(CardReadingTest, ACardWithoutTextGivesNoFields) {
  QImage blank(1433, 866, QImage::Format_Grayscale8);
  blank.fill(240);
  const Recognition read = OcrRecognizer().read(jpegBytes(blank));
  EXPECT_TRUE(read.fields.isEmpty());
  EXPECT_EQ(read.rotation, 0);
  EXPECT_TRUE(OcrRecognizer().read(QByteArray("not an image")).fields.isEmpty());
}

// A card found in a photo and turned a quarter off (English, set sideways): the page reading placed
// a row past the card's edge, and cutting that row out of the card crashed the reader.
TEST(CardReadingTest, ARowPastTheCardsEdgeIsPassedOver) {
  const Recognition read = readRegression("turned-english-card.jpg");
  EXPECT_FALSE(read.fields.isEmpty());
}

// A card cut from a scan with a sliver of the lid along its edges: the edge, taller than any print,
// once gathered every row into one that was read again as a whole and replaced all the lines.
TEST(CardReadingTest, TheCardsEdgeIsNoRowOfPrint) {
  const Recognition read = readRegression("card-with-its-edge-left-in.jpg");
  EXPECT_EQ(read.fields.value(1), QStringLiteral("遠藤 由美"));
  EXPECT_EQ(read.fields.value(10), QStringLiteral("048-620-1927"));
}

// A card turned any quarter is read upright, a vertical card too: its columns turned on their side
// look like rows of print, and the reader once read them so (and found nothing) when Tesseract's
// guess took the card for upright.
TEST(CardReadingTest, ACardTurnedAnyWayIsReadUpright) {
  OcrRecognizer recognizer;
  for (const char* sample : {"card-0018", "card-0001"}) {
    QFile image(QStringLiteral(OCR_SAMPLES "/%1.jpg").arg(QLatin1String(sample)));
    QFile truthFile(QStringLiteral(OCR_SAMPLES "/%1.json").arg(QLatin1String(sample)));
    ASSERT_TRUE(image.open(QIODevice::ReadOnly) && truthFile.open(QIODevice::ReadOnly));
    const QImage card = QImage::fromData(image.readAll());
    const QJsonObject truth =
        QJsonDocument::fromJson(truthFile.readAll()).object().value(QStringLiteral("fields")).toObject();
    for (const int turn : {90, 180, 270}) {
      SCOPED_TRACE(std::string(sample) + " turned " + std::to_string(turn));
      const Recognition read = recognizer.read(jpegBytes(card.transformed(QTransform().rotate(turn))));
      EXPECT_EQ(read.rotation, (360 - turn) % 360);
      EXPECT_EQ(read.fields.value(1), truth.value(QStringLiteral("1")).toString());
    }
  }
}

// A name set large in a heavy face (a card rendered by the independent generator): blurred by the
// scan, its characters are as solid as a logo, and the reader once painted two of them out as logos;
// the blanks between their strokes tell them from one.
TEST(CardReadingTest, ANameInAHeavyFaceIsNoLogo) {
  const Recognition read = readRegression("name-in-a-heavy-face.jpg");
  EXPECT_EQ(read.fields.value(1), QStringLiteral("近藤 康弘"));
}

namespace {

// Japanese set down a column from the top of the box, then Latin set on its side after it, as
// vertical cards print numbers and addresses on the net.
void column(QPainter& painter, QPoint top, int size, const QString& japanese, const QString& latin) {
  QFont font(QStringLiteral("Noto Sans CJK JP"));
  font.setPixelSize(size);
  painter.setFont(font);
  int y = top.y();
  for (const QChar c : japanese) {
    painter.drawText(QRect(top.x(), y, size, size), Qt::AlignCenter, QString(c));
    y += size * 11 / 10;
  }
  painter.save();
  painter.translate(top.x() + size * 0.2, y + size * 0.2);
  painter.rotate(90);
  painter.drawText(QPoint(0, 0), latin);
  painter.restore();
}

}  // namespace

// A vertical card's address and numbers: the Latin set on its side at the foot of a column was read
// as if it stood upright, and lost.
TEST(CardReadingTest, LatinOnItsSideUnderJapaneseInAColumnIsRead) {
  QImage card(866, 1433, QImage::Format_Grayscale8);
  card.fill(250);
  {
    QPainter painter(&card);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QColor(30, 30, 30));
    column(painter, QPoint(720, 80), 64, QStringLiteral("有限会社大和建工"), QString());
    column(painter, QPoint(420, 420), 130, QStringLiteral("佐藤大輔"), QString());
    column(painter, QPoint(220, 880), 34, QStringLiteral("大阪府大阪市北区梅田"), QStringLiteral("3-24-17"));
    column(painter, QPoint(160, 1040), 34, QStringLiteral("電話"), QStringLiteral("06-6907-1731"));
  }
  const Recognition read = OcrRecognizer().read(jpegBytes(card));
  EXPECT_EQ(read.fields.value(8), QStringLiteral("大阪府大阪市北区梅田3-24-17"));
  EXPECT_EQ(read.fields.value(10), QStringLiteral("06-6907-1731"));
  EXPECT_EQ(read.fields.value(1), QStringLiteral("佐藤大輔"));
}

// A scan whose card, cut from it, keeps a thin grey line of the lid along its edges (a card rendered
// by the independent generator): the page reading joined the line to the rows beside it and read the
// address, the building and the phone as one block of nothing.
TEST(CardReadingTest, ASliverOfTheLidAlongTheEdgesIsNoPrint) {
  const Recognition read = readRegression("lid-along-the-edges.jpg");
  EXPECT_EQ(read.fields.value(8), QStringLiteral("神奈川県横浜市西区高島7丁目27番3号"));
  EXPECT_EQ(read.fields.value(9), QStringLiteral("丸福ビル15F"));
  EXPECT_EQ(read.fields.value(10), QStringLiteral("045-246-0415"));
}

// Cards rendered by the independent generator that the reader once read wrong, each with the fields
// it lost and why.
TEST(CardReadingTest, CardsOnceReadWrongAreRead) {
  struct Regression {
    const char* file;
    QMap<int, QString> fields;
  };
  const Regression regressions[] = {
      // Two-digit block numbers set side by side across a vertical column: laid out as a line, the
      // next character covered the second digit of each, and the address lost its block numbers.
      {"digits-across-a-column.jpg",
       {{8, QStringLiteral("宮城県仙台市青葉区一番町1丁目27番23号")}, {1, QStringLiteral("渡辺 翔太")}}},
      // A band of colour along the card's edge: evening out the paper left it a pale strip with dark
      // edges, which the page reading joined to the lines beside it, and the line under the name was
      // read as nothing.
      {"band-along-an-edge.jpg", {{15, QStringLiteral("営業時間 9:00-18:00")}, {1, QStringLiteral("伊藤 奈々")}}},
      // Long vowel marks set on end in a vertical title: laid out as a line, a mark came apart into
      // dashes, and that reading, with more characters and less sure, was taken over the vertical
      // model's sure one.
      {"long-vowel-marks-down-a-column.jpg",
       {{6, QStringLiteral("チームリーダー")}, {8, QStringLiteral("広島県広島市中区紙屋町5丁目4-16")}}},
      // A title close under the line above it: the page reading's box for that line reached into the
      // title's row, and painting the line out cut the title in half.
      {"title-close-under-the-line-above.jpg", {{6, QStringLiteral("マネージャー")}, {1, QStringLiteral("加藤 陽子")}}},
  };
  for (const Regression& regression : regressions) {
    const Recognition read = readRegression(regression.file);
    for (auto field = regression.fields.cbegin(); field != regression.fields.cend(); ++field)
      EXPECT_EQ(read.fields.value(field.key()), field.value()) << regression.file << " field " << field.key();
  }
}
