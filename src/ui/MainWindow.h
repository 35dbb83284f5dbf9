#pragma once

#include <QMainWindow>
#include <functional>
#include <optional>

#include "app/UserInterface.h"
#include "errors/PelluxError.h"
#include "records/Record.h"

class CardImageView;
class HelpViewer;
class PelluxClientAppDelegate;
class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QLineEdit;
class QMessageBox;
class QTableView;
class QToolButton;
class TestScanView;
class RecordTableModel;

// The main window: the record table, the selected card's image and fields, the search field, the
// status line with the account links, and the menus and toolbar of the commands that exist.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(PelluxClientAppDelegate& app, QWidget* parent = nullptr);

  RecordList selectedRecords() const;
  // Selects the rows of these cards that the list shows.
  void reselect(const RecordList& records);
  void clearSelection();
  void setLink(int which, const QUrl& url);
  CardImageView* imageView() const { return imageView_; }
  QTableView* tableView() const { return table_; }

  // The scanner's part of the window.
  void showProgressSheet(const QString& title, const QString& message, std::function<void()> cancelled);
  void closeProgressSheet();
  QMessageBox* progressSheet() const { return progressSheet_; }
  void showTestImage(const QByteArray& jpeg);
  void setScannerInfoItem(const UserInterface::ItemLook& look);
  void setPollingItem(const UserInterface::ItemLook& look);
  void setSyncPollingItem(const UserInterface::ItemLook& look);
  void flashScannerHint();
  void flashImageRotatingNotice();

  // Keeps the window's size, panes and columns in the settings (at close), and takes them back.
  void saveLayout();
  void restoreLayout();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void enableSelectionCommands(const RecordList& selected);
  // Whether Find can work: the toolbar shows, with its search field.
  bool findEnable() const;
  QWidget* buildListPane();
  void buildMenus();
  void buildExportMenu(QMenu* file);
  void buildScannerMenu();
  void buildScannerDeviceMenu(QMenu* devices);
  // Opens the review of the cards that seem to be one person's.
  void reviewDuplicates();
  void buildServiceMenu();
  void buildToolbar();
  QWidget* buildFieldForm();
  void buildStatusLine();
  void showSelection();
  void importFiles(const QStringList& paths);
  void noticeImport(const std::optional<PelluxError>& error);
  void showHelpPage();
  void pasteImage();
  void chooseImageFiles();

  PelluxClientAppDelegate& app_;
  RecordTableModel* model_;
  RecordList heldSelection_;  // the selection while the list is filled again
  QTableView* table_;
  CardImageView* imageView_;
  QList<QLineEdit*> fields_;
  QLineEdit* search_ = nullptr;
  QLabel* links_[2] = {nullptr, nullptr};
  QLabel* scannerHint_ = nullptr;
  QLabel* imageRotatingNotice_ = nullptr;
  QSplitter* split_ = nullptr;
  QAction* copyAction_ = nullptr;
  QAction* findAction_ = nullptr;
  class QToolBar* toolbar_ = nullptr;
  QList<QAction*> oneCardActions_;    // enabled with exactly one card selected
  QList<QAction*> someCardsActions_;  // enabled with a card or more selected
  QAction* selectAllAction_ = nullptr;
  QAction* deselectAllAction_ = nullptr;
  QSplitter* detail_ = nullptr;
  // The setting that keeps the window's layout between runs.
  static constexpr char kWindowLayoutKey[] = "MainWindowLayout";
  QAction* pollingAction_ = nullptr;
  QAction* syncPollingAction_ = nullptr;
  QToolButton* scannerInfo_ = nullptr;
  QMessageBox* progressSheet_ = nullptr;
  HelpViewer* helpViewer_ = nullptr;
  TestScanView* testScanView_ = nullptr;
  QString linkTexts_[2];
};
