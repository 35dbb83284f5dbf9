// Spaces between Japanese characters as the card prints them, whatever spaces the models read.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "ocr/CardOcrSupport.h"

namespace {

struct Printed {
  QImage card;
  TextLine line;
};

// One line of print at about 400 dpi, with the box the reader gave it and what it read.
Printed printed(const char* family, int pixels, const char* text, const char* read) {
  QFont font{QString::fromUtf8(family)};
  font.setPixelSize(pixels);
  const QString printedText = QString::fromUtf8(text);
  const QRect bounds = QFontMetrics(font).boundingRect(printedText);
  Printed made{QImage(bounds.width() + 120, bounds.height() + 60, QImage::Format_Grayscale8), {}};
  made.card.fill(Qt::white);
  QPainter painter(&made.card);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(60 - bounds.x(), 30 - bounds.y(), printedText);
  made.line.text = QString::fromUtf8(read);
  made.line.box = bounds.translated(60 - bounds.x(), 30 - bounds.y()).adjusted(-6, -4, 6, 4);
  made.line.charSize = pixels;
  return made;
}

}  // namespace

TEST(LineSpacingTest, SpacesNextToJapaneseCharactersAreThePrintsOwn) {
  struct Case {
    const char* family;
    int pixels;
    const char* printed;
    const char* read;
    const char* expected;
  };
  const Case cases[] = {
      {"Noto Sans CJK JP", 50, "株式会社 青葉不動産", "株式会社青葉不動産", "株式会社 青葉不動産"},
      {"IPAMincho", 50, "株式会社青葉不動産", "株式 会社青葉 不動産", "株式会社青葉不動産"},
      {"Noto Sans CJK JP", 100, "山田 太郎", "山田太郎", "山田 太郎"},
      {"IPAGothic", 100, "山田太郎", "山田 太郎", "山田太郎"},
      {"Noto Sans CJK JP", 40, "グランフロント", "グランフロン ト", "グランフロント"},
      {"IPAGothic", 40, "サンライズタワー 12F", "サンライズタワー12F", "サンライズタワー 12F"},
      {"Noto Sans CJK JP", 36, "営業時間 9:00-18:00", "営業時間9:00-18:00", "営業時間 9:00-18:00"},
      // Spaces between Latin words are left as read.
      {"IPAGothic", 36, "TEL 03-1234-5678", "TEL 03-1234-5678", "TEL 03-1234-5678"},
  };
  for (const Case& c : cases) {
    Printed line = printed(c.family, c.pixels, c.printed, c.read);
    QList<TextLine> lines{line.line};
    CardOcr::Support::respace(line.card, lines);
    EXPECT_EQ(lines[0].text, QString::fromUtf8(c.expected))
        << c.printed << " in " << c.family << ": " << lines[0].text.toStdString();
  }
}
