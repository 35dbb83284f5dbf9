#pragma once

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <array>
#include <initializer_list>

// Pictures with cards in them, drawn where the test says.
namespace CardPictures {

using Corners = std::array<QPointF, 4>;  // top-left, top-right, bottom-right, bottom-left as the card reads

// A line of print on a card's face: where its baseline lies, its size in pixels and its text.
struct PrintedLine {
  int baseline, size;
  const char* text;
};

// A card's face, 91 × 55 mm at 400 dpi: white paper with the lines printed in the typeface.
inline QImage faceWithLines(std::initializer_list<PrintedLine> lines, const char* family) {
  QImage face(1433, 866, QImage::Format_RGB32);
  face.fill(Qt::white);
  QPainter painter(&face);
  painter.setPen(QColor(25, 25, 30));
  for (const PrintedLine& line : lines) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(line.size);
    painter.setFont(font);
    painter.drawText(110, line.baseline, QString::fromUtf8(line.text));
  }
  return face;
}

// A card's face in Latin print.
inline QImage cardFace() {
  return faceWithLines({{160, 52, "Quillory Trading Company"},
                        {280, 52, "Sales Department Manager"},
                        {420, 90, "Taro Yamada"},
                        {640, 52, "Phone 03 1234 5678 Fax 03 1234 5679"},
                        {760, 52, "taro.yamada@quillory.example"}},
                       "DejaVu Sans");
}

// Paints the face into the picture with its corners, as the card reads, on these points.
inline void place(QImage& picture, const QImage& face, const Corners& at) {
  QTransform transform;
  const QPolygonF from{QPointF(0, 0), QPointF(face.width(), 0), QPointF(face.width(), face.height()),
                       QPointF(0, face.height())};
  ASSERT_TRUE(QTransform::quadToQuad(from, QPolygonF{at[0], at[1], at[2], at[3]}, transform));
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setTransform(transform);
  painter.drawImage(0, 0, face);
}

// An A4 flatbed page at 300 dpi: two white cards on the white lid, slightly askew, each showing by
// the thin shadow along its edges and its print.
inline const std::vector<Corners>& flatbedCards() {
  static const std::vector<Corners> cards{
      {QPointF(300, 400), QPointF(1374, 437), QPointF(1352, 1087), QPointF(278, 1050)},
      {QPointF(1200, 2000), QPointF(2272, 1944), QPointF(2306, 2593), QPointF(1234, 2649)},
  };
  return cards;
}

inline QImage flatbedPage() {
  QImage page(2480, 3508, QImage::Format_RGB32);
  page.fill(QColor(243, 243, 241));
  for (const Corners& at : flatbedCards()) {
    QPainter painter(&page);
    painter.setPen(QPen(QColor(200, 200, 198), 3));
    painter.drawPolygon(QPolygonF{at[0], at[1], at[2], at[3]}.translated(2, 2));
    painter.end();
    place(page, cardFace(), at);
  }
  return page;
}

}  // namespace CardPictures
