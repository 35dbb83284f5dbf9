/*
 * Checks the translated interface by opening the program's windows under Japanese and comparing
 * what they show with the translation table itself. japaneseTable() reads the table from the file
 * named at build time, shownTexts() gathers the texts of the live widgets, and the test reports
 * each text that is still a source text of the table. The language is set before the first window
 * exists, and the windows must be open before their texts are gathered.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTableView>
#include <QXmlStreamReader>

#include "TestEnvironment.h"
#include "app/PelluxClientAppDelegate.h"
#include "base/Localization.h"
#include "prefs/PreferenceStore.h"
#include "records/RecordStore.h"
#include "ui/MainWindow.h"
#include "ui/WidgetsInterface.h"

namespace {

// The Japanese table: each English text with its translation.
QMap<QString, QString> japaneseTable() {
  QFile file(QStringLiteral(QUILLORY_JA_TABLE));
  // A function that returns a value cannot use ASSERT, so a file that does not open fails here and
  // reading goes on to an empty table.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  QMap<QString, QString> table;
  QString source;
  while (xml.readNextStartElement() || !xml.atEnd()) {
    // readElementText() stops on the closing tag, so the next condition is false in the same round
    // and source waits for its translation in a later one.
    if (xml.isStartElement() && xml.name() == QLatin1String("source")) source = xml.readElementText();
    if (xml.isStartElement() && xml.name() == QLatin1String("translation")) table.insert(source, xml.readElementText());
    if (xml.isEndElement() || xml.isCharacters()) xml.readNext();
  }
  return table;
}

// What the open windows show: titles, labels, buttons, menu items, hints and column headers.
QStringList shownTexts() {
  QStringList texts;
  for (QWidget* widget : QApplication::allWidgets()) {
    // A closed menu is not visible, but its items count as shown.
    if (!widget->isVisible() && !qobject_cast<QMenu*>(widget)) continue;
    texts << widget->windowTitle();
    if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) texts << edit->placeholderText();
    if (auto* table = qobject_cast<QTableView*>(widget))
      for (int column = 0; column < table->model()->columnCount(); ++column)
        texts << table->model()->headerData(column, Qt::Horizontal).toString();
    for (QAction* action : widget->actions()) texts << action->text() << action->toolTip();
  }
  texts.removeAll(QString());
  texts.removeDuplicates();
  return texts;
}

// Under a Japanese locale every text of the program's own table that the windows show is shown
// in Japanese, and Qt's own texts (its dialogs' buttons, context menus) are Japanese too.
TEST(JapaneseInterfaceTest, TheWindowsShowNoUntranslatedText) {
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  Localization::useLanguages({QStringLiteral("ja")});
  Localization::installQtTranslations();
  const QString folder = TestEnvironment::freshFolder();
  PreferenceStore preferences{folder + QStringLiteral("/Quillory.plist")};
  RecordStore store{folder + QStringLiteral("/data")};
  WidgetsInterface windows;
  PelluxClientAppDelegate app{windows, preferences, store};
  windows.attach(app);
  app.awakeFromNib();
  app.cardList().openRecordStore();
  windows.mainWindow()->show();
  app.showPreference();
  app.showAdvancedPreference();
  app.showClassificationPreference();

  const QMap<QString, QString> table = japaneseTable();
  // A table read only in part would let the comparison below pass with little or nothing to
  // compare.
  ASSERT_GT(table.size(), 200);
  QStringList untranslated;
  // Texts outside the table, such as card data, are passed over, and so are entries whose
  // translation equals the source.
  for (const QString& text : shownTexts())
    if (table.contains(text) && table.value(text) != text) untranslated << text;
  EXPECT_TRUE(untranslated.isEmpty()) << untranslated.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
}

}  // namespace
