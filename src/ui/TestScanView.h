#pragma once

#include <QDialog>

class QLabel;

// The second image view of a test scan: the card as the scanner read it and as it was cropped,
// side by side. Each image added takes the right-hand place and moves the one there to the left.
class TestScanView : public QDialog {
  Q_OBJECT
 public:
  explicit TestScanView(QWidget* parent);
  void addImage(const QByteArray& jpeg);

 private:
  QLabel* images_[2];
};
