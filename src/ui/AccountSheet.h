#pragma once

#include <QDialog>
#include <functional>

#include "app/UserInterface.h"

class QLineEdit;

// The log-in sheet: the mail address and password of the service account, shown on the main
// window; "Log in" hands them to the completion, "Cancel" (or Escape) closes it and says so.
class AccountSheet : public QDialog {
  Q_OBJECT
 public:
  explicit AccountSheet(QWidget* parent);

  void open(const QString& user, std::function<void(const UserInterface::LogIn&)> completion,
            std::function<void()> cancelled);

 private:
  QLineEdit* user_;
  QLineEdit* password_;
  std::function<void(const UserInterface::LogIn&)> completion_;
  std::function<void()> cancelled_;
};
