#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>

#include "CardStore.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "WaitFor.h"
#include "app/PelluxClientAppDelegate.h"
#include "base/Localization.h"
#include "cards/CardListCommands.h"
#include "prefs/PreferenceStore.h"
#include "records/ClassificationTags.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"
#include "ui/ClassificationManager.h"
#include "ui/MainWindow.h"
#include "ui/RecordTableModel.h"
#include "ui/StatusIcons.h"
#include "ui/WidgetsInterface.h"

namespace {

using P = PelluxFileObject;

// The names the table shows, top to bottom.
QStringList shownNames(const QTableView& table) {
  QStringList shown;
  for (int row = 0; row < table.model()->rowCount(); ++row)
    shown << table.model()->index(row, RecordTableModel::Name).data().toString();
  return shown;
}

// Holds the whole program for one test: GoogleTest builds a new fixture for each TEST_F, so
// changes to cards, preferences or selection do not reach the next one.
class MainWindowTest : public testing::Test {
 protected:
  MainWindowTest() {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quillory"));
    // The lookups in action() and trigger() compare English texts, so the language is fixed here,
    // before the windows are attached.
    Localization::useLanguages({QStringLiteral("en")});
    const char* const people[][2] = {
        {"山田 太郎", "株式会社タルボ"}, {"佐藤 花子", "東京印刷株式会社"}, {"Jane Smith", "Example Ltd."}};
    RecordList cards;
    for (const auto& person : people) {
      RecordRef card = P::pelluxFileObject();
      card->setValue(P::key_localDigitizedAttributes(),
                     QVariantMap{{QStringLiteral("1"), QString::fromUtf8(person[0])},
                                 {QStringLiteral("3"), QString::fromUtf8(person[1])},
                                 {QStringLiteral("13"), QStringLiteral("someone@example.jp")}});
      card->setValue(P::key_localDigitizedAttributesSearchTag(), QString::fromUtf8(person[0]) + u'\n');
      card->setStatusFlags(StatusFlagScanned | StatusFlagUploaded | StatusFlagDigitized | StatusFlagDownloaded);
      // The flags come first, as the status is worked out from them: these four give the status
      // Downloaded that a test below expects in column 0.
      P::updateRecordStatus(*card);
      cards << card;
    }
    // The cards must be in the store before openRecordStore() reads it, and the windows are
    // attached to the app before awakeFromNib() starts it.
    storeCards(store, cards);
    windows.attach(app);
    app.awakeFromNib();
    app.cardList().openRecordStore();
    windows.mainWindow()->show();
  }

  // Goes through the actions below the main window and gives the first whose text matches exactly,
  // ellipsis included, or null when there is none.
  QAction* action(const char* text) const {
    for (QAction* candidate : windows.mainWindow()->findChildren<QAction*>())
      if (candidate->text() == QString::fromUtf8(text)) return candidate;
    return nullptr;
  }
  void trigger(const char* text) const {
    QAction* found = action(text);
    // ASSERT leaves only this helper: the failure is recorded, but the calling test runs on.
    ASSERT_TRUE(found) << text;
    found->trigger();
  }

  // Members are built in this order and destroyed in reverse: the folder gives preferences and
  // store their paths, and app, built from the other three, goes first.
  QString folder = TestEnvironment::freshFolder();
  PreferenceStore preferences{folder + QStringLiteral("/Quillory.plist")};
  RecordStore store{folder + QStringLiteral("/data")};
  WidgetsInterface windows;
  PelluxClientAppDelegate app{windows, preferences, store};
};

// Copy needs a selected card with text; deselect all, a selection; select all, a card in the list.
TEST_F(MainWindowTest, CommandsFollowTheSelection) {
  const auto action = [this](const char* text) {
    for (QAction* candidate : windows.mainWindow()->findChildren<QAction*>())
      if (candidate->text() == QString::fromUtf8(text)) return candidate;
    // The cast gives both return statements the same type, which a lambda without a declared
    // return type needs.
    return static_cast<QAction*>(nullptr);
  };
  QAction* copy = action("Copy Cards as Text");
  QAction* deselect = action("Deselect All");
  QAction* report = action("Report Wrong Fields…");
  QAction* rework = action("Have the Card Read Again…");
  QAction* remove = action("Delete Cards");
  ASSERT_TRUE(copy && deselect && action("Select All") && report && rework && remove);
  EXPECT_FALSE(copy->isEnabled());
  EXPECT_FALSE(deselect->isEnabled());
  EXPECT_TRUE(action("Select All")->isEnabled());
  EXPECT_FALSE(report->isEnabled() || rework->isEnabled() || remove->isEnabled()) << "no card selected";
  app.cardList().records()[2]->setStatusFlags(StatusFlagScanned);  // a card without text
  windows.mainWindow()->tableView()->selectRow(2);
  EXPECT_FALSE(copy->isEnabled());
  EXPECT_TRUE(deselect->isEnabled());
  EXPECT_TRUE(report->isEnabled() && rework->isEnabled() && remove->isEnabled()) << "one card selected";
  // One card with text is enough: card 0 has it and card 2 does not, yet Copy is enabled for all
  // three.
  app.cardList().records()[0]->setStatusFlags(app.cardList().records()[0]->statusFlags() | StatusFlagHasDigitizedText);
  windows.mainWindow()->tableView()->selectAll();
  EXPECT_TRUE(copy->isEnabled());
  // These two commands take exactly one card, while Delete takes one or more.
  EXPECT_FALSE(report->isEnabled() || rework->isEnabled()) << "three cards selected";
  EXPECT_TRUE(remove->isEnabled());

  // Find works through the toolbar's search field: not while the toolbar is hidden.
  QAction* find = action("Find");
  EXPECT_TRUE(find->isEnabled());
  windows.mainWindow()->findChild<QToolBar*>(QStringLiteral("toolbar"))->hide();
  EXPECT_FALSE(find->isEnabled());
}

// A new selection clears the status line and the notices; with nothing selected the status line
// tells the account. A scanned card clears the search, field and all, so that it shows. The
// service menu logs in.
TEST_F(MainWindowTest, SelectionScanAndLogInKeepTheWindowInStep) {
  QTableView* table = windows.mainWindow()->tableView();
  app.progress().setStatusMessage(QStringLiteral("Synchronizing Completed."));
  auto* rotating = windows.mainWindow()->findChild<QLabel*>(QStringLiteral("imageRotatingNotice"));
  ASSERT_TRUE(rotating);
  // Both the message and the notice are set first, so their absence after selectRow() comes from
  // the selection.
  windows.flashImageRotatingNotice();
  table->selectRow(0);
  EXPECT_EQ(app.progress().statusMessage(), QString());
  EXPECT_FALSE(rotating->isVisible());
  table->clearSelection();
  EXPECT_EQ(app.progress().statusMessage(), app.collaborators().account->accountDescription());

  auto* search = windows.mainWindow()->findChild<QLineEdit*>(QStringLiteral("searchField"));
  // With the search on, one row of three is left; the scanned card has no such name and would stay
  // hidden if the search were not cleared.
  search->setText(QStringLiteral("山田"));
  ASSERT_EQ(table->model()->rowCount(), 1);
  QImage card(400, 240, QImage::Format_RGB32);
  card.fill(Qt::white);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  card.save(&buffer, "JPEG");
  ASSERT_TRUE(app.cardList().addScannedCard(jpeg, NoticeTarget::StatusLine));
  EXPECT_EQ(search->text(), QString());
  EXPECT_EQ(table->model()->rowCount(), 4);

  trigger("Log In…");
  QDialog* sheet = nullptr;
  // The log-in sheet is known by its visible password field. It is still open after trigger()
  // returns, so the action does not block.
  for (QDialog* dialog : windows.mainWindow()->findChildren<QDialog*>())
    if (dialog->isVisible() && dialog->findChild<QLineEdit*>(QStringLiteral("password"))) sheet = dialog;
  ASSERT_TRUE(sheet) << "the log-in sheet opens";
  sheet->reject();
  ASSERT_TRUE(action("Check Account"));
}

// Fields that come in re-sort a sorted list, the selection staying on its card.
TEST_F(MainWindowTest, ArrivingFieldsResortTheList) {
  QTableView* table = windows.mainWindow()->tableView();
  table->sortByColumn(RecordTableModel::Name, Qt::AscendingOrder);
  const auto names = [table] { return shownNames(*table); };
  ASSERT_EQ(names().first(), QStringLiteral("Jane Smith"));
  table->selectRow(0);
  const RecordRef jane = app.cardList().arrangedRecords().value(2);
  ASSERT_EQ(jane->value(P::key_localDigitizedAttributes()).toMap().value(QStringLiteral("1")).toString(),
            QStringLiteral("Jane Smith"));
  QVariantMap fields = jane->value(P::key_localDigitizedAttributes()).toMap();
  fields.insert(QStringLiteral("1"), QStringLiteral("鈴木 一郎"));
  jane->setValue(P::key_localDigitizedAttributes(), fields);
  emit app.cardList().recordsUpdated({jane});
  EXPECT_EQ(names().last(), QStringLiteral("鈴木 一郎")) << names().join(u',').toStdString();
  EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), int(names().size()) - 1);
}

// A field edited in the form (typed, then Return) shows in the card's own row at once, in every
// column the list shows, and moves the card when the list is sorted by that field; the selection
// stays on the card.
TEST_F(MainWindowTest, AnEditedFieldShowsInItsRowAtOnce) {
  QTableView* table = windows.mainWindow()->tableView();
  auto* model = qobject_cast<RecordTableModel*>(table->model());
  ASSERT_TRUE(model);
  CardListCommands commands{app.roles()};
  app.setCollaborators({nullptr, nullptr, nullptr, nullptr, &commands});
  // The cards and columns whose rows the model said changed.
  QList<std::pair<RecordRef, int>> refreshed;
  QObject::connect(model, &QAbstractItemModel::dataChanged, model,
                   [&refreshed, model](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                     for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                       for (int column = topLeft.column(); column <= bottomRight.column(); ++column)
                         refreshed.append({model->recordAt(row), column});
                   });
  const struct {
    int sortColumn;  // -1: the list as it was read
    const char* selected;
    int field;
    RecordTableModel::Column column;
    const char* text;
    int rowAfter;
  } cases[] = {
      {-1, "佐藤 花子", 1, RecordTableModel::Name, "Hanako Sato", 1},
      {-1, "山田 太郎", 3, RecordTableModel::Company, "Talbo Inc.", 0},
      // By company Example Ltd., Talbo Inc., 東京印刷株式会社, whose card goes to the top.
      {RecordTableModel::Company, "Hanako Sato", 3, RecordTableModel::Company, "Acme Printing", 0},
      // By name Hanako Sato, Jane Smith, 山田 太郎.
      {RecordTableModel::Name, "Jane Smith", 1, RecordTableModel::Name, "Aaron Smith", 0},
  };
  for (const auto& edit : cases) {
    SCOPED_TRACE(edit.text);
    if (edit.sortColumn >= 0) table->sortByColumn(edit.sortColumn, Qt::AscendingOrder);
    const int row = int(shownNames(*table).indexOf(QString::fromUtf8(edit.selected)));
    ASSERT_GE(row, 0);
    table->selectRow(row);
    const RecordRef card = model->recordAt(row);
    auto* field = windows.mainWindow()->findChild<QLineEdit*>(QStringLiteral("field%1").arg(edit.field));
    ASSERT_TRUE(field && !field->isReadOnly());
    field->setFocus();
    field->selectAll();
    field->insert(QString::fromUtf8(edit.text));
    refreshed.clear();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &enter);

    EXPECT_TRUE(refreshed.contains(std::pair{card, int(edit.column)})) << "the row is told to show the new text";
    EXPECT_EQ(model->rowOf(card), edit.rowAfter) << shownNames(*table).join(u',').toStdString();
    EXPECT_EQ(model->index(edit.rowAfter, edit.column).data().toString().toStdString(), edit.text);
    EXPECT_EQ(windows.selectedRecords(), RecordList{card});
  }
}

// Follows one card from the table to the form. The form's fields are found by the word field and
// the attribute's key, so the value under key 13 is shown in field13.
TEST_F(MainWindowTest, SelectingACardShowsItsFieldsAndStatus) {
  QTableView* table = windows.mainWindow()->tableView();
  ASSERT_EQ(table->model()->rowCount(), 3);
  EXPECT_EQ(table->model()->index(1, 0).data().toString(), QStringLiteral("Downloaded"));
  EXPECT_EQ(table->model()->index(1, 2).data().toString(), QStringLiteral("東京印刷株式会社"));
  table->selectRow(1);
  EXPECT_EQ(windows.selectedRecords(), RecordList{app.cardList().records()[1]});
  auto* name = windows.mainWindow()->findChild<QLineEdit*>(QStringLiteral("field1"));
  auto* mail = windows.mainWindow()->findChild<QLineEdit*>(QStringLiteral("field13"));
  ASSERT_TRUE(name && mail);
  EXPECT_EQ(name->text(), QStringLiteral("佐藤 花子"));
  EXPECT_EQ(mail->text(), QStringLiteral("someone@example.jp"));

  // Each status has its icon from the bundled files; the tool tip says the status in full.
  EXPECT_FALSE(table->model()->index(1, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_EQ(table->model()->index(1, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("Downloaded"));
  for (const char* status :
       {"Created", "Scanned", "Uploading", "Uploaded", "Digitizing", "Digitized", "Downloaded", "Rejected", "Deleted"})
    EXPECT_FALSE(StatusIcons::icon(QLatin1String(status) + QStringLiteral("_icon.png")).isNull()) << status;
  EXPECT_TRUE(StatusIcons::icon(QStringLiteral("Unknown_icon.png")).isNull());
  // The file Created_icon.png exists, but a name that leads through another folder gives no icon.
  EXPECT_TRUE(StatusIcons::icon(QStringLiteral("../Created_icon.png")).isNull());

  auto* search = windows.mainWindow()->findChild<QLineEdit*>(QStringLiteral("searchField"));
  // Full-width capitals find Jane Smith, so the search must ignore both letter width and case.
  search->setText(QStringLiteral("ＪＡＮＥ"));
  ASSERT_EQ(table->model()->rowCount(), 1);
  EXPECT_EQ(table->model()->index(0, 1).data().toString(), QStringLiteral("Jane Smith"));
  search->clear();
  EXPECT_EQ(table->model()->rowCount(), 3);
}

// Sorting by a column keeps the selection on its card, and the form shows that card.
TEST_F(MainWindowTest, SortingKeepsTheSelectedCard) {
  QTableView* table = windows.mainWindow()->tableView();
  table->selectRow(0);                         // 山田 太郎
  // Example Ltd. comes first, so the selected card goes from row 0 to row 1, while records() keeps
  // its order and still has it at 0.
  table->sortByColumn(2, Qt::AscendingOrder);  // the companies: Example Ltd., 株式会社タルボ, 東京印刷株式会社
  EXPECT_EQ(table->model()->index(0, 1).data().toString(), QStringLiteral("Jane Smith"));
  EXPECT_EQ(windows.selectedRecords(), RecordList{app.cardList().records()[0]});
  EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 1);
  auto* name = windows.mainWindow()->findChild<QLineEdit*>(QStringLiteral("field1"));
  EXPECT_EQ(name->text(), QStringLiteral("山田 太郎"));
}

// A list filled again (here by a search, as by another program's change) keeps the selection on the
// cards it still shows.
TEST_F(MainWindowTest, FillingTheListAgainKeepsTheSelectedCard) {
  QTableView* table = windows.mainWindow()->tableView();
  table->selectRow(1);
  const RecordRef selected = app.cardList().records()[1];
  // Sending the signal by hand has the list filled again with the same cards, so a lost selection
  // could only come from the filling.
  emit app.cardList().recordsChanged();
  EXPECT_EQ(windows.selectedRecords(), RecordList{selected});
  auto* name = windows.mainWindow()->findChild<QLineEdit*>(QStringLiteral("field1"));
  EXPECT_EQ(name->text(), QStringLiteral("佐藤 花子"));
  auto* search = windows.mainWindow()->findChild<QLineEdit*>(QStringLiteral("searchField"));
  search->setText(QStringLiteral("ＪＡＮＥ"));
  // The search leaves only Jane Smith, so the selected card is out of the list and drops from the
  // selection.
  EXPECT_TRUE(windows.selectedRecords().isEmpty());
  search->clear();
  EXPECT_TRUE(windows.selectedRecords().isEmpty()) << "a card hidden meanwhile is not selected again";
}

// A window that reads its list in the background shows at once; the list comes in in the order
// chosen meanwhile, and follows what another program saves, the selection kept on its card.
TEST_F(MainWindowTest, AListReadInTheBackgroundComesInSortedAndFollowsOtherPrograms) {
  RecordStore nextStore{folder + QStringLiteral("/data")};
  WidgetsInterface nextWindows;
  PelluxClientAppDelegate next{nextWindows, preferences, nextStore};
  next.cardList().readInBackground();
  nextWindows.attach(next);
  next.cardList().openRecordStore();
  nextWindows.mainWindow()->show();
  QTableView* table = nextWindows.mainWindow()->tableView();
  EXPECT_EQ(table->model()->rowCount(), 0);
  table->sortByColumn(RecordTableModel::Name, Qt::AscendingOrder);
  const auto names = [table] { return shownNames(*table); };
  ASSERT_TRUE(waitFor([&] { return table->model()->rowCount() == 3; }));
  EXPECT_EQ(names(),
            (QStringList{QStringLiteral("Jane Smith"), QStringLiteral("佐藤 花子"), QStringLiteral("山田 太郎")}));
  table->selectRow(2);

  RecordStore other{folder + QStringLiteral("/data")};
  RecordList cards;
  other.loadRecords(cards);
  RecordRef added = P::pelluxFileObject();
  added->setValue(P::key_localDigitizedAttributes(), QVariantMap{{QStringLiteral("1"), QStringLiteral("Zoe Adams")}});
  cards.prepend(added);
  ASSERT_TRUE(other.saveRecords(cards));
  ASSERT_TRUE(waitFor([&] { return table->model()->rowCount() == 4; }));
  EXPECT_EQ(names().value(1), QStringLiteral("Zoe Adams"));
  EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 3);
  EXPECT_EQ(nextWindows.selectedRecords()
                .value(0)
                ->value(P::key_localDigitizedAttributes())
                .toMap()
                .value(QStringLiteral("1")),
            QStringLiteral("山田 太郎"));
}

// The next window opens with the size and the column widths this one was left with.
TEST_F(MainWindowTest, TheLayoutIsKeptForTheNextWindow) {
  windows.mainWindow()->resize(900, 640);
  windows.mainWindow()->tableView()->setColumnWidth(1, 210);
  // The layout is saved by a direct call; the second window gets it through the preferences and
  // store that both apps share.
  windows.mainWindow()->saveLayout();
  WidgetsInterface next;
  PelluxClientAppDelegate nextApp{next, preferences, store};
  next.attach(nextApp);
  // The next window is not shown before this check: attach() alone has to restore the size and the
  // widths.
  EXPECT_EQ(next.mainWindow()->size(), QSize(900, 640));
  EXPECT_EQ(next.mainWindow()->tableView()->columnWidth(1), 210);
}

// Takes a tag through its life: added and named in the editor, used to filter the list, then given
// to a card. The tag is known by its uuid in the preferences and the record, and by its name in
// the title and the table.
TEST_F(MainWindowTest, TheClassificationEditorAddsNamesAndConfirmsATag) {
  app.showClassificationPreference();
  ClassificationManager* editor = windows.classificationManager();
  ASSERT_TRUE(editor->isVisible());
  editor->findChild<QPushButton*>(QStringLiteral("Add"))->click();
  auto* tags = editor->findChild<QTableWidget*>(QStringLiteral("tagTable"));
  ASSERT_EQ(tags->rowCount(), 1);
  // Editing the cell is enough to store the name, as the preferences are read before Done is
  // clicked.
  tags->item(0, 0)->setText(QStringLiteral("顧客"));
  const QVariantList stored = ClassificationTags::tags(preferences);
  ASSERT_EQ(stored.size(), 1);
  const QString uuid = stored[0].toMap().value(QStringLiteral("uuid")).toString();
  EXPECT_EQ(stored[0].toMap().value(QStringLiteral("name")), QStringLiteral("顧客"));

  // With no card waiting for a tag, Done chooses the tag as the list's classification.
  editor->findChild<QPushButton*>(QStringLiteral("Done"))->click();
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(preferences.stringValue(QStringLiteral("ClassificationSelection")), uuid);
  // The window system adds the program's name to the title: it is not given twice.
  EXPECT_EQ(windows.mainWindow()->windowTitle(), QStringLiteral("顧客"));
  EXPECT_EQ(windows.mainWindow()->tableView()->model()->rowCount(), 0);
  // The bar above the list says that cards are hidden, and why, and shows them all again.
  auto* filterBar = windows.mainWindow()->findChild<QWidget*>(QStringLiteral("filterBar"));
  EXPECT_TRUE(filterBar->isVisible());
  EXPECT_EQ(filterBar->findChild<QLabel*>(QStringLiteral("filterSummary"))->text(),
            QStringLiteral("0 of 3 cards — 顧客"));
  windows.mainWindow()->findChild<QLineEdit*>(QStringLiteral("searchField"))->setText(QStringLiteral("山田"));
  EXPECT_EQ(filterBar->findChild<QLabel*>(QStringLiteral("filterSummary"))->text(),
            QStringLiteral("0 of 3 cards — 顧客, search “山田”"));
  // One click has to undo both filters: the three rows are back and the title is empty again.
  filterBar->findChild<QPushButton*>(QStringLiteral("showAllCards"))->click();
  EXPECT_FALSE(filterBar->isVisible());
  EXPECT_EQ(windows.mainWindow()->tableView()->model()->rowCount(), 3);
  EXPECT_EQ(windows.mainWindow()->windowTitle(), QString());
  app.cardList().setClassificationTag(uuid, false);

  // Classify one card under the tag; the list of the classification then shows it.
  app.resetClassification();
  windows.mainWindow()->tableView()->selectRow(0);
  // After this call, Done gives the tag to the selected card instead of filtering the list by it.
  app.selectClassificationHit();
  tags->selectRow(0);
  editor->findChild<QPushButton*>(QStringLiteral("Done"))->click();
  EXPECT_EQ(app.cardList().records()[0]->string(P::key_localClassificationTag()), uuid);
  EXPECT_EQ(windows.mainWindow()->tableView()->model()->index(0, 4).data().toString(), QStringLiteral("顧客"));
}

// An alert shows its texts as they are, even when they look like HTML (a quoted damaged file).
TEST_F(MainWindowTest, AlertTextsArePlain) {
  const QString quoted = QStringLiteral("<plist><i>damaged</i>");
  QString shown;
  // runAlert() returns only when the alert is closed, so the timer is set first and fires inside
  // the alert's event loop, where it can read and close the box.
  QTimer::singleShot(100, [&shown] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    // Both text and format must match: Qt's default format, AutoText, would show this text as
    // HTML. Without a match shown stays null and the last check fails.
    for (QLabel* label : box->findChildren<QLabel*>())
      if (label->text() == QStringLiteral("<plist><i>damaged</i>") && label->textFormat() == Qt::PlainText)
        shown = label->text();
    box->accept();
  });
  windows.runAlert({QStringLiteral("The card list cannot be read"), quoted, QStringLiteral("OK"), {}, {}});
  EXPECT_EQ(shown, quoted);
}

// Pasting makes cards of copied image files, or else of a copied picture.
TEST_F(MainWindowTest, PastingMakesCardsOfFilesOrOfAPicture) {
  const qsizetype before = app.cardList().records().size();
  QImage picture(320, 200, QImage::Format_RGB32);
  picture.fill(Qt::white);
  // The clipboard takes ownership of the data object, so it is not deleted here.
  auto* data = new QMimeData;
  data->setImageData(picture);
  QApplication::clipboard()->setMimeData(data);
  trigger("Paste Card Image");
  ASSERT_EQ(app.cardList().records().size(), before + 1);
  // The stored JPEG must decode to the pasted 320 by 200 pixels; without stored data the image is
  // null and the sizes differ.
  EXPECT_EQ(QImage::fromData(store.jpegDataWithRecord(*app.cardList().records().last()).value_or(QByteArray())).size(),
            picture.size());

  const QString folder = TestEnvironment::freshFolder();
  auto* files = new QMimeData;
  files->setUrls({QUrl::fromLocalFile(TestEnvironment::writeImageFile(folder + QStringLiteral("/a.png"))),
                  QUrl::fromLocalFile(TestEnvironment::writeImageFile(folder + QStringLiteral("/b.jpg")))});
  QApplication::clipboard()->setMimeData(files);
  trigger("Paste Card Image");  // the files are searched for cards away from the window
  // One card from the picture and two from the files make three; the last two may arrive after
  // trigger() has returned, so the test waits.
  EXPECT_TRUE(waitFor([&] { return app.cardList().records().size() == before + 3; }));
}

// Preferences on Ctrl+, and this program's own help page on F1, with the diagnostic in a submenu.
TEST_F(MainWindowTest, KeysOpenPreferencesAndTheBundledHelp) {
  EXPECT_EQ(action("Preferences…")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
  EXPECT_EQ(action("Quillory Help")->shortcut(), QKeySequence(Qt::Key_F1));
  trigger("Quillory Help");
  auto* help = windows.mainWindow()->findChild<QDialog*>(QStringLiteral("helpViewer"));
  ASSERT_TRUE(help && help->isVisible());
  EXPECT_TRUE(help->findChild<QTextBrowser*>()->toPlainText().contains(QStringLiteral("Getting cards in")));
  help->close();
  // The parent is asked for its title by property name, which a QMenu has; a parent without one
  // gives an empty string and fails.
  EXPECT_EQ(action("Show Selected Cards as Text")->parent()->property("title").toString(), QStringLiteral("Debug"));
}

}  // namespace

namespace {

// Escape on an alert clicks the alert's safe answer, whichever button has the reject role.
TEST_F(MainWindowTest, EscapeOnAnAlertGivesItsSafeAnswer) {
  using Button = UserInterface::Button;
  // Both buttons take a turn as the safe one, so a fixed meaning of Escape would fail one round:
  // Keep It is expected first, then Set Aside.
  for (const Button safe : {Button::Default, Button::Alternate}) {
    QTimer::singleShot(100, [] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent() delivers at once and does not take the event, so it can live on the stack.
        QCoreApplication::sendEvent(box, &escape);
      }
    });
    EXPECT_EQ(windows.runAlert({QStringLiteral("The card list cannot be read"),
                                QStringLiteral("Set it aside?"),
                                QStringLiteral("Keep It"),
                                QStringLiteral("Set Aside"),
                                {},
                                safe}),
              safe);
  }
}

}  // namespace

// A second card of one person is found, merged in the review (the list shows one card for the
// person), and Edit ▸ Undo Merge gives both back.
TEST(DuplicateReviewTest, MergesInTheReviewAndUndoes) {
  Localization::useLanguages({QStringLiteral("en")});
  const QString folder = TestEnvironment::freshFolder();
  PreferenceStore preferences{folder + QStringLiteral("/Quillory.plist")};
  RecordStore store{folder + QStringLiteral("/data")};
  RecordList cards;
  // An empty title marks the other person. The two cards of 山田 太郎 share name, company and mail
  // address and differ in title, while 佐藤 花子 shares only the company with them.
  for (const char* const title : {"課長", "部長", ""}) {
    RecordRef card = P::pelluxFileObject();
    const bool other = !*title;
    card->setValue(P::key_localDigitizedAttributes(),
                   QVariantMap{{QStringLiteral("1"), other ? QStringLiteral("佐藤 花子") : QStringLiteral("山田 太郎")},
                               {QStringLiteral("3"), QStringLiteral("株式会社タルボ")},
                               {QStringLiteral("6"), QString::fromUtf8(title)},
                               {QStringLiteral("13"),
                                other ? QStringLiteral("hanako@tarvo.jp") : QStringLiteral("taro@tarvo.jp")}});
    // The list size is still 0, 1 or 2 here, so the cards date from 2020, 2021 and 2022, and 部長 is
    // on the newer card of 山田 太郎.
    card->setValue(P::key_localScannedTime(), QDateTime(QDate(2020 + int(cards.size()), 1, 1), QTime(9, 0), Qt::UTC));
    P::setImagePath(QStringLiteral("card-%1.jpeg").arg(cards.size()), *card);
    cards << card;
  }
  storeCards(store, cards);
  WidgetsInterface windows;
  PelluxClientAppDelegate app{windows, preferences, store};
  CardListCommands commands{app.roles()};
  // The app gets the commands before attach() and awakeFromNib(); the other four collaborators are
  // left null.
  app.setCollaborators({nullptr, nullptr, nullptr, nullptr, &commands});
  windows.attach(app);
  app.awakeFromNib();
  app.cardList().openRecordStore();
  windows.mainWindow()->show();
  // Both the returned trigger() and FAIL() give void, as FAIL() requires; a missing action ends
  // only this lambda.
  const auto trigger = [&windows](const char* text) {
    for (QAction* action : windows.mainWindow()->findChildren<QAction*>())
      if (action->text() == QString::fromUtf8(text)) return action->trigger();
    FAIL() << text;
  };
  QTableView* table = windows.mainWindow()->tableView();
  ASSERT_EQ(table->model()->rowCount(), 3);

  trigger("Find Duplicates…");
  auto* review = windows.mainWindow()->findChild<QDialog*>(QStringLiteral("duplicateReview"));
  ASSERT_TRUE(review && review->isVisible());
  QPushButton* merge = nullptr;
  for (QPushButton* button : review->findChildren<QPushButton*>())
    if (button->text() == QStringLiteral("Merge")) merge = button;
  ASSERT_TRUE(merge && merge->isEnabled());
  merge->click();
  EXPECT_FALSE(merge->isEnabled()) << "the only group is merged";
  EXPECT_EQ(table->model()->rowCount(), 2);
  // The newest card is kept with its title; the older title goes into the memo.
  const QVariantMap kept = app.cardList().arrangedRecords().first()->value(P::key_localDigitizedAttributes()).toMap();
  EXPECT_EQ(kept.value(QStringLiteral("6")).toString(), QStringLiteral("部長"));
  EXPECT_EQ(kept.value(QStringLiteral("15")).toString(), QStringLiteral("Title: 課長"));
  review->close();

  // Undo has to work after the review is closed, and the row count goes from 2 back to 3.
  trigger("Undo Merge");
  EXPECT_EQ(table->model()->rowCount(), 3);
}
