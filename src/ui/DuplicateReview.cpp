/*
 * Finds groups of cards that look like one person's, lays the chosen group out as a grid and hands
 * the user's choices to the card commands for merging. Picking a list row runs showGroup, which
 * rebuilds the grid from groups_ and preselects what CardMerge suggests. The radio buttons hold
 * the user's choices until mergeShownGroup reads them back. A button's id is its card's grid
 * column, one more than the card's index in the group, because column 0 holds the field names.
 */
#include "ui/DuplicateReview.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/PelluxClientAppDelegate.h"
#include "base/Format.h"
#include "base/Localization.h"
#include "cards/CardMerge.h"
#include "records/FieldCatalogue.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"

namespace {

using P = PelluxFileObject;
constexpr int kImageWidth = 260;

// Field values are stored under the type number written as text, so type 3 is looked up as "3".
QString fieldOf(const Record& card, int type) {
  return card.valueIn(P::key_localDigitizedAttributes(), QString::number(type)).toString();
}

// The first card with a name gives the title, otherwise the first card's file name does, so the
// list must not be empty.
QString titleOf(const RecordList& cards) {
  for (const RecordRef& card : cards)
    if (const QString name = fieldOf(*card, FieldCatalogue::Name); !name.isEmpty()) return name;
  return cards.first()->string(P::key_localFilename());
}

}  // namespace

DuplicateReview::DuplicateReview(PelluxClientAppDelegate& app, QWidget* parent)
    : QDialog(parent),
      app_(app),
      summary_(new QLabel(this)),
      groupList_(new QListWidget(this)),
      grid_(new QGridLayout),
      gridHolder_(new QWidget(this)),
      merge_(new QPushButton(localized("Merge"), this)) {
  setObjectName(QStringLiteral("duplicateReview"));
  setWindowTitle(localized("Duplicate Cards"));
  resize(1100, 700);
  gridHolder_->setLayout(grid_);
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(gridHolder_);
  scroll->setWidgetResizable(true);
  groupList_->setMaximumWidth(280);
  auto* panes = new QHBoxLayout;
  panes->addWidget(groupList_);
  panes->addWidget(scroll, 1);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* skip = buttons->addButton(localized("Not the Same Person"), QDialogButtonBox::ActionRole);
  buttons->addButton(merge_, QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary_);
  layout->addLayout(panes, 1);
  layout->addWidget(buttons);

  connect(groupList_, &QListWidget::currentRowChanged, this, &DuplicateReview::showGroup);
  connect(merge_, &QPushButton::clicked, this, &DuplicateReview::mergeShownGroup);
  connect(skip, &QPushButton::clicked, this, &DuplicateReview::skipShownGroup);
  // Only Close ends the dialog: the accepted signal that Merge also raises is left unconnected, so
  // the review stays open for further groups.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void DuplicateReview::findGroups() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::vector<DuplicateFinder::Card> cards = DuplicateFinder::cardsOf(app_.cardList().records());
  groups_.clear();
  for (const DuplicateFinder::Group& found : DuplicateFinder::findGroups(cards)) {
    Group group{{}, found.reasons};
    // The finder returns indexes into cards, so that vector must stay unchanged until every group
    // has been turned into records.
    for (const int card : found.cards) group.cards.append(cards[size_t(card)].record);
    groups_.push_back(group);
  }
  QApplication::restoreOverrideCursor();
  groupList_->clear();
  for (const Group& group : groups_)
    groupList_->addItem(formatted(localized("%@ — %d cards"), titleOf(group.cards), int(group.cards.size())));
  // Selecting a row calls showGroup through the signal, so groups_ has to be filled before this.
  groupList_->setCurrentRow(groups_.empty() ? -1 : 0);
  // Without a row to select the list may have no change to signal, so the empty state is set
  // directly.
  if (groups_.empty()) showGroup(-1);
}

void DuplicateReview::showGroup(int row) {
  // Deleting a layout item does not delete its widget, so both go; the button groups do not own
  // their buttons either and are deleted separately below.
  while (QLayoutItem* item = grid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  delete keep_;
  keep_ = nullptr;
  for (const auto& [type, buttons] : fieldChoices_) delete buttons;
  fieldChoices_.clear();
  merge_->setEnabled(row >= 0);
  if (row < 0 || row >= int(groups_.size())) {
    summary_->setText(localized("No two cards seem to be of one person."));
    return;
  }
  const Group& group = groups_[size_t(row)];
  QStringList reasons;
  for (const QString& reason : group.reasons) reasons << localized(reason);
  summary_->setText(formatted(localized("These cards seem to be one person's: %@."), reasons.join(localized(", "))));
  keep_ = new QButtonGroup(this);
  for (int column = 0; column < int(group.cards.size()); ++column) addCardColumn(column + 1, group.cards[column]);
  const CardMerge::Choice defaults = CardMerge::defaultChoice(group.cards);
  // The suggested card must be one of the group's, since button() returns null for an unknown id.
  keep_->button(int(group.cards.indexOf(defaults.kept)) + 1)->setChecked(true);
  addFieldRows(group.cards, defaults.valueFrom, defaults.kept);
}

void DuplicateReview::addCardColumn(int column, const RecordRef& card) {
  auto* image = new QLabel(gridHolder_);
  if (const std::optional<QByteArray> jpeg = app_.cardList().store().jpegDataWithRecord(*card))
    image->setPixmap(QPixmap::fromImage(QImage::fromData(*jpeg).scaledToWidth(kImageWidth, Qt::SmoothTransformation)));
  grid_->addWidget(image, 0, column);
  auto* keep = new QRadioButton(formatted(localized("Keep %@"), card->string(P::key_localFilename())), gridHolder_);
  keep_->addButton(keep, column);
  grid_->addWidget(keep, 1, column);
}

void DuplicateReview::addFieldRows(const RecordList& cards, const QMap<int, RecordRef>& defaults,
                                   const RecordRef& kept) {
  int row = 2;
  for (int type = 1; type <= FieldCatalogue::kFieldCount; ++type) {
    // A field empty on every card gets no row, so grid rows and types drift apart: with types 1
    // and 3 filled and 2 empty, type 3 sits in row 3. That is why fieldChoices_ records the type.
    if (std::all_of(cards.begin(), cards.end(), [type](const RecordRef& c) { return fieldOf(*c, type).isEmpty(); }))
      continue;
    grid_->addWidget(new QLabel(localized(FieldCatalogue::fieldName(type)), gridHolder_), row, 0);
    // All the radio buttons share one parent, so a group per field keeps a choice in one row from
    // clearing another row's.
    auto* buttons = new QButtonGroup(this);
    const RecordRef chosen = defaults.value(type, kept);
    for (int column = 0; column < int(cards.size()); ++column) {
      auto* value = new QRadioButton(fieldOf(*cards[column], type), gridHolder_);
      value->setChecked(cards[column] == chosen);
      buttons->addButton(value, column + 1);
      grid_->addWidget(value, row, column + 1);
    }
    fieldChoices_.emplace_back(type, buttons);
    ++row;
  }
  grid_->setRowStretch(row, 1);
}

void DuplicateReview::mergeShownGroup() {
  const int row = groupList_->currentRow();
  if (row < 0 || !keep_) return;
  const RecordList& cards = groups_[size_t(row)].cards;
  const RecordRef kept = cards[keep_->checkedId() - 1];
  RecordList others;
  for (const RecordRef& card : cards)
    if (card != kept) others.append(card);
  QMap<int, RecordRef> valueFrom;
  // Only values taken from another card are passed on. With the second of three cards kept, a
  // field checked in column 3 maps to cards[2], while one checked in column 2 is left out.
  for (const auto& [type, buttons] : fieldChoices_)
    if (const RecordRef from = cards[buttons->checkedId() - 1]; from != kept) valueFrom.insert(type, from);
  // If the merge reports false, the group and the choices made stay on screen.
  if (app_.collaborators().cards->mergeCardsHit(kept, others, valueFrom)) skipShownGroup();
}

void DuplicateReview::skipShownGroup() {
  const int row = groupList_->currentRow();
  if (row < 0) return;
  groups_.erase(groups_.begin() + row);
  delete groupList_->takeItem(row);
  if (groups_.empty()) showGroup(-1);
}
