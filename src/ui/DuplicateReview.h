#pragma once

#include <QDialog>
#include <vector>

#include "duplicates/DuplicateFinder.h"
#include "records/Record.h"

class PelluxClientAppDelegate;
class QButtonGroup;
class QGridLayout;
class QLabel;
class QListWidget;
class QPushButton;

// The review of duplicates: the groups of cards that seem to be one person's, and for the group
// chosen its cards side by side (image and fields). The user picks the card to keep and, field by
// field, the value it takes (at first the newest card's, or the newest value there is), then
// merges; Edit ▸ Undo Merge takes a merge back. Skipping a group leaves its cards as they are.
class DuplicateReview : public QDialog {
  Q_OBJECT
 public:
  DuplicateReview(PelluxClientAppDelegate& app, QWidget* parent);
  // Looks for duplicates among the cards now, and shows the first group.
  void findGroups();

 private:
  struct Group {
    RecordList cards;  // newest first
    QStringList reasons;
  };
  void showGroup(int row);
  void addCardColumn(int column, const RecordRef& card);
  void addFieldRows(const RecordList& cards, const QMap<int, RecordRef>& defaults, const RecordRef& kept);
  void mergeShownGroup();
  void skipShownGroup();

  PelluxClientAppDelegate& app_;
  std::vector<Group> groups_;
  QLabel* summary_;
  QListWidget* groupList_;
  QGridLayout* grid_;
  QWidget* gridHolder_;
  QPushButton* merge_;
  QButtonGroup* keep_ = nullptr;
  std::vector<std::pair<int, QButtonGroup*>> fieldChoices_;  // field type, its buttons (id: the card's column)
};
