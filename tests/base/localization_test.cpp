/*
 * Checks how texts and resource files are chosen by the user's language. The chosen language and
 * the resource root are both process-wide, so each test sets what it needs first, and a test that
 * moves the root puts it back for those that follow.
 */
#include "base/Localization.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "base/Resources.h"

namespace {

TEST(LocalizationTest, MissingEntriesStandForThemselvesAndEnglishMendsSpelling) {
  // A regional code uses the table of its base language. That table maps the misspelt key to the
  // right spelling, so the key in the code must keep its typo to be found.
  Localization::useLanguages({QStringLiteral("en-GB")});
  EXPECT_EQ(localized(QStringLiteral("No item for command.")), QStringLiteral("No item for command."));
  EXPECT_EQ(localized(QStringLiteral("Scanner polling stoppted.")), QStringLiteral("Scanner polling stopped."));
}

TEST(LocalizationTest, UnknownLanguageFallsBackToEnglish) {
  Localization::useLanguages({QStringLiteral("xx-YY")});
  EXPECT_EQ(localized(QStringLiteral("Scanner polling stoppted.")), QStringLiteral("Scanner polling stopped."));
}

// An empty file is enough, because the lookup tests compare only paths. A failed ASSERT leaves
// just this helper, not the test that called it.
void writeFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(ResourcesTest, PrefersTheCopyForTheUsersLanguage) {
  const QString root = TestEnvironment::freshFolder();
  const QString previous = Resources::root();
  Resources::setRoot(root);
  writeFile(root + QStringLiteral("/Thing.plist"));
  writeFile(root + QStringLiteral("/ja/Thing.plist"));
  // "ja-JP" has to find the folder "ja"; French has no folder and falls back to the copy in the
  // root, and a name found nowhere gives an empty path.
  EXPECT_EQ(Resources::find(QStringLiteral("Thing"), QStringLiteral("plist"), {QStringLiteral("ja-JP")}),
            root + QStringLiteral("/ja/Thing.plist"));
  EXPECT_EQ(Resources::find(QStringLiteral("Thing"), QStringLiteral("plist"), {QStringLiteral("fr")}),
            root + QStringLiteral("/Thing.plist"));
  EXPECT_EQ(Resources::find(QStringLiteral("Other"), QStringLiteral("plist"), {QStringLiteral("ja")}), QString());
  Resources::setRoot(previous);
}

}  // namespace

namespace {

TEST(LocalizationTest, JapaneseHasItsOwnTable) {
  Localization::useLanguages({QStringLiteral("ja-JP")});
  EXPECT_EQ(localized(QStringLiteral("Scanner polling stoppted.")), QStringLiteral("連続読み取りを停止しました。"));
  EXPECT_EQ(
      localized(QStringLiteral("The application may not work correctly.\nWould you terminate the application now?")),
      QStringLiteral("アプリケーションが正しく動作しない可能性があります。\n今すぐ終了しますか?"));
  // This key is a date pattern and must come back unchanged, or names and dates built with it
  // would change.
  EXPECT_EQ(localized(QStringLiteral("yyyyMMdd-HHmmss-SSS")), QStringLiteral("yyyyMMdd-HHmmss-SSS"));
  // Returns to English so that later tests in the same process don't get Japanese texts.
  Localization::useLanguages({QStringLiteral("en")});
}

}  // namespace
