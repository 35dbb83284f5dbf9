/*
 * Paints one image centred, scaled and rotated in the widget, or a placeholder text while there is
 * none; each change of image or angle only schedules a repaint.
 */
#include "ui/CardImageView.h"

#include <QPainter>

#include "base/Localization.h"

CardImageView::CardImageView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(240, 160);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAutoFillBackground(true);
}

void CardImageView::setImage(const QImage& image) {
  image_ = image;
  update();
}

void CardImageView::rotateBy(int degrees) {
  // The stored angle is clockwise, so a counter-clockwise turn is subtracted. It may go negative:
  // from 0, a turn by 90 gives -90, which paints like 270.
  rotation_ = (rotation_ - degrees) % 360;
  update();
}

void CardImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (image_.isNull()) {
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(rect(), Qt::AlignCenter, localized(QStringLiteral("No card selected")));
    return;
  }
  const bool sideways = (rotation_ % 180) != 0;
  const QSizeF shown = sideways ? QSizeF(image_.height(), image_.width()) : QSizeF(image_.size());
  // A 1000 x 600 image on its side takes 600 x 1000, so a 300 x 300 view gives min(0.5, 0.3) =
  // 0.3.
  const double scale = std::min(width() / shown.width(), height() / shown.height());
  painter.translate(width() / 2.0, height() / 2.0);
  painter.rotate(rotation_);
  painter.scale(scale, scale);
  const QRectF frame(-image_.width() / 2.0, -image_.height() / 2.0, image_.width(), image_.height());
  painter.drawImage(frame.topLeft(), image_);
  // A hairline edge, so a white card stays visible on a light window.
  painter.setPen(QPen(palette().color(QPalette::Mid), 0));
  painter.drawRect(frame);
}
