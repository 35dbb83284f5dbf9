#include "ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

#include "app/CardListController.h"
#include "app/PelluxClientAppDelegate.h"
#include "app/WorkProgress.h"
#include "base/Format.h"
#include "base/Localization.h"
#include "imagefile/ImageFile.h"
#include "prefs/PreferenceStore.h"
#include "records/ArrayCountTransformer.h"
#include "records/FieldCatalogue.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"
#include "ui/CardImageView.h"
#include "ui/HelpViewer.h"
#include "ui/PlainMessageBox.h"
#include "ui/RecordSearch.h"
#include "ui/RecordTableModel.h"
#include "ui/TestScanView.h"

namespace {

// The card image is shown scaled down to the view; a photo of many megapixels is decoded no larger.
constexpr int kShownImageSide = 2400;

// The image files among the dropped or copied ones.
QStringList acceptableFiles(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && CardListController::acceptsImageFile(url.toLocalFile())) paths << url.toLocalFile();
  return paths;
}

}  // namespace

MainWindow::MainWindow(PelluxClientAppDelegate& app, QWidget* parent)
    : QMainWindow(parent),
      app_(app),
      model_(new RecordTableModel(app, this)),
      table_(new QTableView(this)),
      imageView_(new CardImageView(this)) {
  setObjectName(QStringLiteral("mainWindow"));
  setAcceptDrops(true);
  table_->setObjectName(QStringLiteral("recordTable"));
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(true);
  // Clicking the name, company or scan time header sorts by it; the list starts in its own order.
  table_->horizontalHeader()->setSortIndicatorShown(true);
  table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  table_->setSortingEnabled(true);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 10);
  table_->setWordWrap(false);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setColumnWidth(RecordTableModel::Name, 170);
  table_->setColumnWidth(RecordTableModel::Company, 200);
  table_->setColumnWidth(RecordTableModel::Scanned, 140);
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    imageRotatingNotice_->hide();
    scannerHint_->hide();
    app_.selectionDidChange();
    showSelection();
  });
  // A list filled again (another program's change, a search, a classification) keeps the selection
  // on the cards it still shows.
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { heldSelection_ = selectedRecords(); });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    reselect(heldSelection_);
    heldSelection_.clear();
    showSelection();
  });
  connect(model_, &QAbstractItemModel::dataChanged, this, &MainWindow::showSelection);

  // When the window is resized the panes with the field form keep their size; the card list and
  // the image take the change.
  detail_ = new QSplitter(Qt::Vertical, this);
  detail_->addWidget(imageView_);
  detail_->addWidget(buildFieldForm());
  detail_->setStretchFactor(0, 1);
  detail_->setStretchFactor(1, 0);
  split_ = new QSplitter(Qt::Horizontal, this);
  split_->addWidget(buildListPane());
  split_->addWidget(detail_);
  split_->setStretchFactor(0, 1);
  split_->setStretchFactor(1, 0);
  setCentralWidget(split_);

  buildMenus();
  buildToolbar();
  buildStatusLine();
  enableSelectionCommands({});
  resize(1180, 760);
  split_->setSizes({700, 480});
  restoreLayout();
}

// The card list, with a bar above it while a classification or a search hides cards: how many show
// of how many, what hides the others, and a button that shows them all.
QWidget* MainWindow::buildListPane() {
  auto* pane = new QWidget(this);
  auto* filterBar = new QWidget(pane);
  filterBar->setObjectName(QStringLiteral("filterBar"));
  auto* summary = new QLabel(filterBar);
  summary->setObjectName(QStringLiteral("filterSummary"));
  summary->setTextFormat(Qt::PlainText);
  auto* showAll = new QPushButton(localized("Show All"), filterBar);
  showAll->setObjectName(QStringLiteral("showAllCards"));
  connect(showAll, &QPushButton::clicked, this, [this] {
    search_->clear();
    app_.resetClassification();
  });
  auto* barLayout = new QHBoxLayout(filterBar);
  barLayout->setContentsMargins(6, 2, 6, 2);
  barLayout->addWidget(summary, 1);
  barLayout->addWidget(showAll);
  auto* layout = new QVBoxLayout(pane);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(filterBar);
  layout->addWidget(table_);
  const auto update = [this, filterBar, summary] {
    const QString text = app_.cardList().hiddenCardsSummary(search_ ? search_->text() : QString());
    summary->setText(text);
    filterBar->setVisible(!text.isEmpty());
  };
  connect(&app_.cardList(), &CardListController::recordsChanged, filterBar, update);
  update();
  return pane;
}

// The window's size and place, the panes and the columns, as the user left them.
void MainWindow::restoreLayout() {
  const QVariantMap layout = app_.preferences().dictionaryValue(QLatin1String(kWindowLayoutKey));
  restoreGeometry(layout.value(QStringLiteral("geometry")).toByteArray());
  split_->restoreState(layout.value(QStringLiteral("split")).toByteArray());
  detail_->restoreState(layout.value(QStringLiteral("detail")).toByteArray());
  table_->horizontalHeader()->restoreState(layout.value(QStringLiteral("columns")).toByteArray());
  // The status column is wide enough for the words of each status, in the user's language (which
  // may not be the one the layout was left in), beside the icon.
  int statusWidth = 0;
  for (const QString& text : PelluxFileObject::statusTexts())
    statusWidth = std::max(statusWidth, table_->fontMetrics().horizontalAdvance(text) + 48);
  table_->setColumnWidth(RecordTableModel::Status,
                         std::max(statusWidth, table_->columnWidth(RecordTableModel::Status)));
}

void MainWindow::saveLayout() {
  app_.preferences().setValue(QLatin1String(kWindowLayoutKey),
                              QVariantMap{{QStringLiteral("geometry"), saveGeometry()},
                                          {QStringLiteral("split"), split_->saveState()},
                                          {QStringLiteral("detail"), detail_->saveState()},
                                          {QStringLiteral("columns"), table_->horizontalHeader()->saveState()}});
}

QWidget* MainWindow::buildFieldForm() {
  auto* form = new QWidget(this);
  form->setObjectName(QStringLiteral("fieldForm"));
  auto* layout = new QFormLayout(form);
  for (int type = 1; type <= 15; ++type) {
    auto* field = new QLineEdit(form);
    field->setObjectName(QStringLiteral("field%1").arg(type));
    field->setReadOnly(true);  // editable while one card is selected
    // An edit is stored when the field loses focus or Return is pressed; refused (a card in use by
    // another command), the field shows the card's text again.
    connect(field, &QLineEdit::editingFinished, this, [this, field, type] {
      if (!field->isModified()) return;
      field->setModified(false);
      if (!app_.collaborators().cards->editSelectedField(type, field->text())) showSelection();
    });
    layout->addRow(localized(FieldCatalogue::fieldName(type)), field);
    fields_ << field;
  }
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(form);
  scroll->setWidgetResizable(true);
  return scroll;
}

void MainWindow::buildStatusLine() {
  auto* message = new QLabel(this);
  message->setObjectName(QStringLiteral("statusMessage"));
  message->setTextFormat(Qt::PlainText);
  message->setText(app_.progress().statusMessage());
  connect(&app_.progress(), &WorkProgress::statusMessageChanged, message, &QLabel::setText);
  statusBar()->addWidget(message, 1);

  scannerHint_ = new QLabel(localized("Insert cards face down, top edge first."), this);
  scannerHint_->setObjectName(QStringLiteral("scannerHint"));
  scannerHint_->hide();
  statusBar()->addPermanentWidget(scannerHint_);
  imageRotatingNotice_ =
      new QLabel(localized("The card is still with the service: its answer may turn the image again."), this);
  imageRotatingNotice_->setObjectName(QStringLiteral("imageRotatingNotice"));
  imageRotatingNotice_->hide();
  statusBar()->addPermanentWidget(imageRotatingNotice_);

  const char* const texts[] = {"Create an account", "Forgot your password?"};
  for (int i = 0; i < 2; ++i) {
    linkTexts_[i] = localized(texts[i]);
    links_[i] = new QLabel(linkTexts_[i], this);
    links_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusBar()->addPermanentWidget(links_[i]);
  }
}

void MainWindow::setLink(int which, const QUrl& url) {
  // The label's own words, underlined in the link colour, opening the address in the browser.
  links_[which]->setText(
      QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toString().toHtmlEscaped(), linkTexts_[which].toHtmlEscaped()));
  links_[which]->setTextFormat(Qt::RichText);
  links_[which]->setOpenExternalLinks(true);
}

RecordList MainWindow::selectedRecords() const {
  QModelIndexList rows = table_->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  RecordList records;
  records.reserve(rows.size());
  for (const QModelIndex& index : rows) records << model_->recordAt(index.row());
  return records;
}

void MainWindow::clearSelection() { table_->clearSelection(); }

void MainWindow::reselect(const RecordList& records) {
  if (records.isEmpty()) return;
  // One pass over the rows, so that a selection of every card of a long list costs no more.
  std::unordered_set<const Record*> wanted;
  for (const RecordRef& record : records) wanted.insert(record.get());
  QItemSelection rows;
  for (int row = 0; row < model_->rowCount(); ++row)
    if (wanted.count(model_->recordAt(row).get()))
      rows.select(model_->index(row, 0), model_->index(row, RecordTableModel::ColumnCount - 1));
  if (rows.isEmpty()) return;
  table_->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
  table_->selectionModel()->setCurrentIndex(rows.first().topLeft(), QItemSelectionModel::NoUpdate);
}

void MainWindow::enableSelectionCommands(const RecordList& selected) {
  if (!copyAction_) return;  // the menus are not made yet
  copyAction_->setEnabled(std::any_of(selected.cbegin(), selected.cend(), [](const RecordRef& record) {
    return record->statusFlags() & StatusFlagHasDigitizedText;
  }));
  selectAllAction_->setEnabled(model_->rowCount() > 0);
  deselectAllAction_->setEnabled(!selected.isEmpty());
  for (QAction* action : std::as_const(oneCardActions_))
    action->setEnabled(kArrayCountIsOne.transformedValue(selected.size()));
  for (QAction* action : std::as_const(someCardsActions_))
    action->setEnabled(kArrayCountIsNotZero.transformedValue(selected.size()));
  findAction_->setEnabled(findEnable());
}

bool MainWindow::findEnable() const { return toolbar_ && toolbar_->isVisibleTo(this) && search_->isVisibleTo(this); }

void MainWindow::showSelection() {
  const RecordList selected = selectedRecords();
  enableSelectionCommands(selected);
  const RecordRef record = selected.size() == 1 ? selected.first() : RecordRef();
  const QVariantMap fields =
      record ? record->value(PelluxFileObject::key_localDigitizedAttributes()).toMap() : QVariantMap();
  for (int type = 1; type <= 15; ++type) {
    fields_[type - 1]->setText(fields.value(QString::number(type)).toString());
    fields_[type - 1]->setReadOnly(!record);
  }
  QImage image;
  if (record) {
    if (const std::optional<QByteArray> bytes = app_.cardList().store().jpegDataWithRecord(*record))
      image = ImageFile::decode(*bytes, kShownImageSide).image;
    app_.cardList().setImageViewRotation(record->value(PelluxFileObject::key_localImageRotation()).toInt());
  }
  imageView_->setImage(image);
  app_.setStatusMessageForSelection();
}

// Each card found in the files becomes a card; each failure is told, and once all are in the last
// new card is selected and the status line tells how many cards the files gave.
void MainWindow::importFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  struct Tally {
    QString lastFile;
    int files = 0, cards = 0;
  };
  auto tally = std::make_shared<Tally>();
  const QPointer<MainWindow> window(this);  // the search may outlive the window at quit
  app_.cardList().importImageFiles(
      paths,
      [this, window, tally](const QString& path, int cards, const std::optional<PelluxError>& error) {
        if (!window) return;
        *tally = {QFileInfo(path).fileName(), tally->files + 1, tally->cards + cards};
        noticeImport(error);
      },
      [this, window, tally] {
        if (!window) return;
        if (tally->cards > 0) table_->selectRow(model_->rowOf(app_.cardList().records().last()));
        // Said after the selection, whose own status would replace it.
        app_.progress().setStatusMessage(
            tally->files > 1 ? formatted(localized("%1$d cards imported from %2$d files."), tally->cards, tally->files)
            : tally->cards == 1 ? formatted(localized("%@: 1 card imported."), tally->lastFile)
                                : formatted(localized("%@: %d cards imported."), tally->lastFile, tally->cards));
      });
}

void MainWindow::noticeImport(const std::optional<PelluxError>& error) {
  app_.notices().noticeErrors(error ? QVariant::fromValue(*error) : QVariant(), localized("Import"),
                              kPelluxError_Code_FileAccess, NoticeTarget::Window);
}

void MainWindow::chooseImageFiles() {
  importFiles(
      QFileDialog::getOpenFileNames(this, localized("Import Card Image"), QString(),
                                    localized("Images (*.jpg *.jpeg *.png *.gif *.bmp *.tiff *.tif *.heic *.heif)")));
}

// Copied image files, or else a copied picture (from a browser or a screenshot tool).
void MainWindow::pasteImage() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  const QStringList paths = acceptableFiles(data);
  if (!paths.isEmpty()) {
    importFiles(paths);
    return;
  }
  if (!data || !data->hasImage()) return;
  const std::optional<PelluxError> error = app_.cardList().importPastedImage(qvariant_cast<QImage>(data->imageData()));
  noticeImport(error);
  if (!error) table_->selectRow(model_->rowOf(app_.cardList().records().last()));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!acceptableFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QStringList paths = acceptableFiles(event->mimeData());
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  importFiles(paths);
}

void MainWindow::showHelpPage() {
  if (!helpViewer_) helpViewer_ = new HelpViewer(this);
  helpViewer_->show();
  helpViewer_->raise();
}

void MainWindow::showProgressSheet(const QString& title, const QString& message, std::function<void()> cancelled) {
  closeProgressSheet();
  progressSheet_ = new QMessageBox(QMessageBox::Information, title, title, QMessageBox::NoButton, this);
  progressSheet_->setObjectName(QStringLiteral("progressSheet"));
  setPlainTexts(*progressSheet_, title, message);
  progressSheet_->setWindowModality(Qt::WindowModal);
  QPushButton* cancel = progressSheet_->addButton(localized("Cancel"), QMessageBox::RejectRole);
  progressSheet_->setEscapeButton(cancel);
  connect(progressSheet_, &QMessageBox::finished, this, [this, cancelled = std::move(cancelled)] {
    progressSheet_->deleteLater();
    progressSheet_ = nullptr;
    cancelled();
  });
  progressSheet_->open();
}

void MainWindow::closeProgressSheet() {
  if (!progressSheet_) return;
  QMessageBox* sheet = std::exchange(progressSheet_, nullptr);
  sheet->disconnect(this);  // closed by the program: not a "Cancel"
  sheet->close();
  sheet->deleteLater();
}

void MainWindow::showTestImage(const QByteArray& jpeg) {
  if (!testScanView_) testScanView_ = new TestScanView(this);
  testScanView_->addImage(jpeg);
  testScanView_->show();
  testScanView_->raise();
}

void MainWindow::setScannerInfoItem(const UserInterface::ItemLook& look) {
  scannerInfo_->setIcon(QIcon::fromTheme(look.image, QIcon::fromTheme(QStringLiteral("scanner"))));
  scannerInfo_->setText(look.label);
  scannerInfo_->setToolTip(look.toolTip);
}

void MainWindow::setSyncPollingItem(const UserInterface::ItemLook& look) {
  syncPollingAction_->setIcon(QIcon::fromTheme(look.image));
  syncPollingAction_->setText(look.label);
  syncPollingAction_->setToolTip(look.toolTip);
  syncPollingAction_->setChecked(app_.collaborators().service->pelluxPolling());
}

void MainWindow::setPollingItem(const UserInterface::ItemLook& look) {
  pollingAction_->setIcon(QIcon::fromTheme(look.image));
  pollingAction_->setText(look.label);
  pollingAction_->setToolTip(look.toolTip);
}

void MainWindow::flashImageRotatingNotice() {
  if (imageRotatingNotice_->isVisible()) return;
  imageRotatingNotice_->show();
  QTimer::singleShot(2000, imageRotatingNotice_, &QWidget::hide);
}

void MainWindow::flashScannerHint() {
  scannerHint_->show();
  QTimer::singleShot(5000, scannerHint_, &QWidget::hide);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  saveLayout();
  // On Linux a program whose main window closes has ended: quit the normal way, with its saving.
  event->accept();
  QApplication::quit();
}
