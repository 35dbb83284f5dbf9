#include "ui/PlainMessageBox.h"

#include <QLabel>
#include <QMessageBox>

void setPlainTexts(QMessageBox& box, const QString& text, const QString& informativeText) {
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  box.setInformativeText(informativeText);
  // The informative text has its own label, which the box's text format does not reach.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
    label->setTextFormat(Qt::PlainText);
}
