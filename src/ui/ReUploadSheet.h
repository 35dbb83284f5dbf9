#pragma once

#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

class QCheckBox;

// The re-upload sheet: a check box per field type (1 to 15) to mark the fields the service read
// wrongly, shown on the main window; "Send" hands the checked types to the completion, "Cancel"
// (or Escape) hands none.
class ReUploadSheet : public QDialog {
  Q_OBJECT
 public:
  explicit ReUploadSheet(QWidget* parent);

  void open(std::function<void(const std::optional<QList<int>>&)> completion);

 private:
  void finish(const std::optional<QList<int>>& wrongFields);

  QList<QCheckBox*> fields_;
  std::function<void(const std::optional<QList<int>>&)> completion_;
};
