/*
 * Asks the user which fields were misread and reports the answer through a callback instead of a
 * return value. Opening the sheet stores the callback, clears the boxes and returns at once;
 * accepting or rejecting the dialog later leads to one shared finishing step, which calls it.
 */
#include "ui/ReUploadSheet.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Localization.h"
#include "records/FieldCatalogue.h"

ReUploadSheet::ReUploadSheet(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("reUploadSheet"));
  setWindowTitle(localized(QStringLiteral("Report Wrong Fields")));
  setWindowModality(Qt::WindowModal);
  auto* grid = new QGridLayout;
  for (int type = 1; type <= 15; ++type) {
    auto* box = new QCheckBox(localized(QString::fromUtf8(FieldCatalogue::fieldName(type))), this);
    box->setProperty("fieldType", type);
    // Three boxes to a row, counted from type 1: type 5 lands in row 1, column 1, and type 15 in
    // row 4, column 2.
    grid->addWidget(box, (type - 1) / 3, (type - 1) % 3);
    fields_.append(box);
  }
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* send = buttons->addButton(localized(QStringLiteral("Send")), QDialogButtonBox::AcceptRole);
  buttons->addButton(localized(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
  send->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(this, &QDialog::accepted, this, [this] {
    QList<int> wrong;
    for (QCheckBox* box : fields_)
      if (box->isChecked()) wrong.append(box->property("fieldType").toInt());
    finish(wrong);
  });
  // No value means cancelled, which differs from the empty list that Send gives when no box is
  // checked.
  connect(this, &QDialog::rejected, this, [this] { finish(std::nullopt); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(localized(QStringLiteral("Mark the fields the service read wrongly.")), this));
  layout->addLayout(grid);
  layout->addWidget(buttons);
}

// Opening the sheet while it is still up replaces the waiting completion, and the earlier one is
// then not called.
void ReUploadSheet::open(std::function<void(const std::optional<QList<int>>&)> completion) {
  completion_ = std::move(completion);
  for (QCheckBox* box : fields_) box->setChecked(false);
  show();
  raise();
}

void ReUploadSheet::finish(const std::optional<QList<int>>& wrongFields) {
  // The completion may open the sheet again; it gets its own copy.
  if (const auto completion = std::exchange(completion_, nullptr)) completion(wrongFields);
}
