#pragma once

#include <QString>

class QMessageBox;

// A message box's texts shown as they are: Qt takes text that looks like HTML for rich text, and
// a message may quote a damaged file or a server's answer.
void setPlainTexts(QMessageBox& box, const QString& text, const QString& informativeText);
