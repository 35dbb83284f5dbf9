/*
 * Shows the card list as table rows, kept as a copy of the controller's records in the current
 * order. Two signals keep the copy in step: recordsChanged rebuilds it, while recordsUpdated
 * repaints the rows concerned and sorts again only if the order has moved. Cells are worked out
 * from the record on request, so the copy holds nothing but the records' order.
 */
#include "ui/RecordTableModel.h"

#include <QLocale>

#include "app/CardListController.h"
#include "app/PelluxClientAppDelegate.h"
#include "base/Localization.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "records/ClassificationTags.h"
#include "records/PelluxFileObject.h"
#include "records/RecordSort.h"
#include "ui/StatusIcons.h"

namespace {

// The fields are keyed by their type number written as text, so type 3 is looked up under "3". A
// field that is absent comes back as an empty string.
QString field(const Record& record, int type) {
  return record.valueIn(PelluxFileObject::key_localDigitizedAttributes(), QString::number(type)).toString();
}

}  // namespace

RecordTableModel::RecordTableModel(PelluxClientAppDelegate& app, QObject* parent)
    : QAbstractTableModel(parent), app_(app) {
  connect(&app_.cardList(), &CardListController::recordsChanged, this, &RecordTableModel::reload);
  connect(&app_.cardList(), &CardListController::recordsUpdated, this, &RecordTableModel::refresh);
  rows_ = app_.cardList().arrangedRecords();
}

// With sortColumn_ at -1, or on Status or Classification, no key matches and the controller's own
// order is returned.
RecordList RecordTableModel::arranged() const {
  static const std::pair<int, RecordSort::Key> keys[] = {
      {Name, RecordSort::Key::Name}, {Company, RecordSort::Key::Company}, {Scanned, RecordSort::Key::Time}};
  for (const auto& [column, key] : keys)
    if (column == sortColumn_)
      return app_.cardList().sorted(
          app_.cardList().arrangedRecords(), key,
          app_.preferences().boolValue(QLatin1String(kPelluxClientPreference_key_SortWithKana)),
          sortOrder_ == Qt::DescendingOrder);
  return app_.cardList().arrangedRecords();
}

void RecordTableModel::sort(int column, Qt::SortOrder order) {
  sortColumn_ = column;
  sortOrder_ = order;
  // Must come before rows_ is replaced: views save their state on this signal, and the indexes
  // below are still resolved through the old rows.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The selection and the current cell stay on their cards, wherever those move.
  const QModelIndexList before = persistentIndexList();
  QList<std::pair<RecordRef, int>> held;
  for (const QModelIndex& index : before) held.append({recordAt(index.row()), index.column()});
  rows_ = arranged();
  QModelIndexList after;
  // A card that has left the list gives row -1, for which index() returns an invalid index, so its
  // selection is dropped rather than passed to another card.
  for (const auto& [record, column] : held) after.append(index(rowOf(record), column));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// The chosen sort outlasts the reset, as arranged() reads it again; the views' selection does not.
void RecordTableModel::reload() {
  beginResetModel();
  rows_ = arranged();
  endResetModel();
}

void RecordTableModel::refresh(const RecordList& records) {
  for (const RecordRef& record : records) {
    // The row is -1 for a record that is not in the table, and it is skipped.
    const int row = rowOf(record);
    if (row >= 0) emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
  }
  // Fields that came in (a synchronisation's) may move the cards of a sorted list.
  if (sortColumn_ >= 0 && arranged() != rows_) sort(sortColumn_, sortOrder_);
}

int RecordTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int RecordTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
  // A row out of range, such as the -1 of an invalid index, gives a null record and so an empty
  // cell.
  const RecordRef record = recordAt(index.row());
  if (!record) return {};
  using P = PelluxFileObject;
  if (role == Qt::DecorationRole && index.column() == Status)
    return StatusIcons::icon(record->string(P::key_localStatusIcon()));
  // The status in words (the column may be too narrow for it), and the card's last failure.
  if (role == Qt::ToolTipRole && index.column() == Status) {
    const QString lastError = record->string(P::key_localLastError());
    return record->string(P::key_localStatus()) + (lastError.isEmpty() ? QString() : QLatin1Char('\n') + lastError);
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case Status:
      return record->string(P::key_localStatus());
    case Name: {
      const QString name = field(*record, 1);
      // A card without a name field is shown by its image's file name.
      return name.isEmpty() ? record->string(P::key_localFilename()) : name;
    }
    case Company:
      return field(*record, 3);
    case Scanned:
      return QLocale().toString(record->value(P::key_localScannedTime()).toDateTime().toLocalTime(),
                                QLocale::ShortFormat);
    case Classification:
      // A record without the tag key is passed as nullopt, which keeps it apart from one whose tag
      // is an empty string.
      return ClassificationTags::nameForTag(record->contains(P::key_localClassificationTag())
                                                ? std::optional(record->string(P::key_localClassificationTag()))
                                                : std::nullopt,
                                            ClassificationTags::tags(app_.preferences()))
          .value_or(QString());
    default:
      return {};
  }
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // The titles stand in the order of the Column enum; a new column needs its title at the same
  // position.
  static const char* const titles[] = {"Status", "Name", "Company", "Scanned", "Classification"};
  return section >= 0 && section < ColumnCount ? localized(QLatin1String(titles[section])) : QVariant();
}
