#pragma once

#include <QImage>
#include <QPainter>
#include <QString>

// Cards for the simulated TS860's hopper.
namespace SimulatedCards {

// Puts a card at the slot, upright, 55 mm across and length × 55 / 220 mm long: light, with lines
// of dark print. A card shaded 10 is black all over. Lengths from about 340 fill enough of the
// scan for the black-area check.
inline bool feed(const QString& simulator, const QString& name, int length = 360, int shade = 235) {
  QImage image(220, length, QImage::Format_Grayscale8);
  image.fill(shade);
  QPainter painter(&image);
  for (int line = 20; line < length - 20; line += 25) painter.fillRect(20, line, 120, 7, Qt::black);
  painter.end();
  return image.save(simulator + QStringLiteral("/hopper/") + name + QStringLiteral(".png"));
}

}  // namespace SimulatedCards
