/*
 * Asks for a user name and password in a window-modal dialog and reports the outcome through one
 * of two callbacks. open() stores both callbacks before it shows the dialog, and accepting or
 * rejecting then takes them out of the members and calls at most one. The same object can so be
 * opened repeatedly, with fresh callbacks each time.
 */
#include "ui/AccountSheet.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Localization.h"

AccountSheet::AccountSheet(QWidget* parent)
    : QDialog(parent), user_(new QLineEdit(this)), password_(new QLineEdit(this)) {
  setWindowTitle(localized(QStringLiteral("Log in PELLUX")));
  setWindowModality(Qt::WindowModal);
  password_->setEchoMode(QLineEdit::Password);
  user_->setObjectName(QStringLiteral("user"));
  password_->setObjectName(QStringLiteral("password"));
  auto* form = new QFormLayout;
  form->addRow(localized(QStringLiteral("Mail address:")), user_);
  form->addRow(localized(QStringLiteral("Password:")), password_);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* logIn = buttons->addButton(localized(QStringLiteral("Log in")), QDialogButtonBox::AcceptRole);
  buttons->addButton(localized(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
  logIn->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(this, &QDialog::accepted, this, [this] {
    // The completion may open the sheet again; it gets its own copy.
    const auto completion = std::exchange(completion_, nullptr);
    // Dropped before the completion runs: clearing it afterwards would wipe the callback of a
    // sheet the completion had opened again.
    cancelled_ = nullptr;
    // The address loses stray spaces around it; the password is passed exactly as typed.
    if (completion) completion({user_->text().trimmed(), password_->text()});
  });
  connect(this, &QDialog::rejected, this, [this] {
    completion_ = nullptr;
    if (const auto cancelled = std::exchange(cancelled_, nullptr)) cancelled();
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(localized(QStringLiteral("Log in with your PELLUX account.")), this));
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void AccountSheet::open(const QString& user, std::function<void(const UserInterface::LogIn&)> completion,
                        std::function<void()> cancelled) {
  completion_ = std::move(completion);
  cancelled_ = std::move(cancelled);
  user_->setText(user);
  // The password of an earlier opening is not kept. With a user given, typing starts in this
  // field.
  password_->clear();
  (user.isEmpty() ? user_ : password_)->setFocus();
  show();
  raise();
}
