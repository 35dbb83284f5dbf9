/*
 * Shows the last two JPEG pictures added at one fixed height, the older on the left, in labels
 * that the dialog owns.
 */
#include "ui/TestScanView.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include "base/Localization.h"

namespace {
constexpr int kShownHeight = 360;
}

TestScanView::TestScanView(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("testScanView"));
  setWindowTitle(localized(QStringLiteral("Test Scan")));
  auto* layout = new QHBoxLayout(this);
  for (QLabel*& image : images_) {
    image = new QLabel(this);
    image->setAlignment(Qt::AlignCenter);
    image->setMinimumSize(160, kShownHeight);
    layout->addWidget(image);
  }
}

void TestScanView::addImage(const QByteArray& jpeg) {
  // The right picture is copied first, before the new one overwrites it; bytes that do not decode
  // leave the right side blank.
  images_[0]->setPixmap(images_[1]->pixmap());
  const QImage image = QImage::fromData(jpeg);
  images_[1]->setPixmap(
      image.isNull() ? QPixmap() : QPixmap::fromImage(image.scaledToHeight(kShownHeight, Qt::SmoothTransformation)));
}
