#pragma once

#include <QDialog>

// The help page bundled with the program, in the user's language, in a window of its own: it
// needs no web browser. Links to the web open in the browser when there is one.
class HelpViewer : public QDialog {
  Q_OBJECT
 public:
  explicit HelpViewer(QWidget* parent = nullptr);
};
