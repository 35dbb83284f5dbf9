/*
 * Checks how default settings are layered from the scanner's own values and resource files, how a
 * reset brings scanner settings back, and how service addresses follow from a base address. Tests
 * that need resource files of their own swap the shared resource root through a scope guard and
 * write property lists below it. The test of the shipped defaults uses no guard and so reads the
 * root the test program started with. Reset and address tests work on a PreferenceStore with a
 * fresh file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "base/PropertyList.h"
#include "base/Resources.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "scanner/ScanParameterDefaults.h"

namespace {

// Serves twice: as the values expected when no resource file exists, and as the defaults
// registered before a reset. QVariantMap keeps its keys sorted, so key lists can be compared
// directly.
const QVariantMap kScannerDefaults{
    {QStringLiteral("ts860_dpi"), 400},        {QStringLiteral("ts860_width"), 2.17},
    {QStringLiteral("ts860_height"), 3.7},     {QStringLiteral("ts860_xoffset"), 101},
    {QStringLiteral("ts860_yoffset"), 0},      {QStringLiteral("ts860_brightness"), 51396},
    {QStringLiteral("ts860_contrast"), 27728}, {QStringLiteral("ts860_highlight"), 255},
    {QStringLiteral("ts860_shadow"), 0},       {QStringLiteral("ts860_gamma"), 1.0},
};

// Points the resource lookup at a folder of the test's own for as long as it lives.
class ResourceFolder {
 public:
  // Members are initialised in the order they are declared, so previous_ takes the old root before
  // the body replaces it. Swapping the two steps would lose the root to go back to.
  ResourceFolder() : previous_(Resources::root()), root_(TestEnvironment::freshFolder()) { Resources::setRoot(root_); }
  // Runs even when an ASSERT leaves the test early, so later tests in the process get their root
  // back.
  ~ResourceFolder() { Resources::setRoot(previous_); }

  // The path may name a language folder, such as ja/, which is made first. ASSERT_TRUE needs a
  // function returning void, and on failure it leaves only this helper, not the test that called
  // it.
  void write(const QString& relativePath, const QVariantMap& entries) {
    const QString path = root_ + u'/' + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(PropertyList::write(entries).document);
  }

 private:
  QString previous_, root_;
};

TEST(PelluxClientPreferenceTest, WithoutResourcesOnlyTheScannerDefaultsExist) {
  ResourceFolder resources;
  const QVariantMap defaults = PelluxClientPreference::defaultValues({QStringLiteral("en")}, scanParameterDefaults());
  // Equal key lists show that no setting beyond the scanner's ten turns up; the loop below then
  // compares the values.
  EXPECT_EQ(defaults.keys(), kScannerDefaults.keys());
  for (auto it = kScannerDefaults.cbegin(); it != kScannerDefaults.cend(); ++it)
    EXPECT_EQ(defaults.value(it.key()).toDouble(), it.value().toDouble()) << it.key().toStdString();
  // The comparison through doubles above does not see the type. Whole numbers must arrive as
  // 64-bit integers and fractions as doubles, although the table here holds plain ints.
  EXPECT_EQ(defaults.value(QStringLiteral("ts860_dpi")).metaType().id(), QMetaType::LongLong);
  EXPECT_EQ(defaults.value(QStringLiteral("ts860_width")).metaType().id(), QMetaType::Double);
}

TEST(PelluxClientPreferenceTest, ResourcesOverrideInOrderAndTheUsersLanguageWins) {
  ResourceFolder resources;
  resources.write(QStringLiteral("UserDefaults.plist"),
                  {{QStringLiteral("ts860_dpi"), 300}, {QStringLiteral("cropBitmap"), true}});
  resources.write(QStringLiteral("LocalizedUserDefaults.plist"), {{QStringLiteral("ts860_dpi"), 200}});
  // The resolution now stands at 300, 200 and 600 in three files, so the number that comes out
  // tells which file was applied last.
  resources.write(QStringLiteral("ja/LocalizedUserDefaults.plist"), {{QStringLiteral("ts860_dpi"), 600}});

  // No fr folder exists, so the general localized file has the last word: its 200 replaces the 300
  // of UserDefaults.plist.
  EXPECT_EQ(PelluxClientPreference::defaultValues({QStringLiteral("fr")}, scanParameterDefaults())
                .value(QStringLiteral("ts860_dpi")),
            200);
  // The region is dropped to find the ja folder, so ja-JP gets 600. The layers are merged key by
  // key: cropBitmap still comes from UserDefaults.plist and the gamma from the scanner defaults.
  const QVariantMap japanese =
      PelluxClientPreference::defaultValues({QStringLiteral("ja-JP")}, scanParameterDefaults());
  EXPECT_EQ(japanese.value(QStringLiteral("ts860_dpi")), 600);
  EXPECT_EQ(japanese.value(QStringLiteral("cropBitmap")), true);
  EXPECT_EQ(japanese.value(QStringLiteral("ts860_gamma")), 1.0);
}

TEST(PelluxClientPreferenceTest, ADamagedResourceIsSkipped) {
  ResourceFolder resources;
  resources.write(QStringLiteral("LocalizedUserDefaults.plist"), {{QStringLiteral("ts860_dpi"), 200}});
  QFile file(Resources::root() + QStringLiteral("/UserDefaults.plist"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<plist><dict><key>x</key>");
  // QFile buffers what it writes, so without closing it here the broken text might not be on disk
  // when the defaults are read.
  file.close();
  const QVariantMap defaults = PelluxClientPreference::defaultValues({QStringLiteral("en")}, scanParameterDefaults());
  EXPECT_EQ(defaults.value(QStringLiteral("ts860_dpi")), 200);
}

TEST(PelluxClientPreferenceTest, ShippedDefaultsPointAtTheLocalServiceAndAreReadable) {
  const QVariantMap defaults = PelluxClientPreference::defaultValues({QStringLiteral("ja")}, scanParameterDefaults());
  EXPECT_TRUE(
      defaults.value(QStringLiteral("PelluxServerBaseUrl")).toString().startsWith(QStringLiteral("http://127.0.0.1:")));
  EXPECT_TRUE(defaults.value(QStringLiteral("PelluxServerBaseUrl")).toString().endsWith(u'/'));
  EXPECT_EQ(defaults.value(QStringLiteral("ExportFileEncoding_csv")), QStringLiteral("CP932"));
  // An invalid QVariant is what value() gives for a missing key, so the CSV encoding is set for
  // Japanese and absent for English.
  EXPECT_EQ(PelluxClientPreference::defaultValues({QStringLiteral("en")}, scanParameterDefaults())
                .value(QStringLiteral("ExportFileEncoding_csv")),
            QVariant());
}

TEST(PelluxClientPreferenceTest, ResetRestoresScannerDefaultsAndKeepsCalibration) {
  PreferenceStore store(TestEnvironment::freshFolder() + QStringLiteral("/Quillory.plist"));
  store.registerDefaults(kScannerDefaults);
  const QByteArray calibration(6152, '\x10');
  // The value 7 differs from the defaults checked below, so those checks can pass only if the
  // reset did its work. setValue returns an error or nothing, and ASSERT_FALSE therefore means
  // success.
  for (const QString& key : PelluxClientPreference::scannerPropertyKeys()) ASSERT_FALSE(store.setValue(key, 7));
  ASSERT_FALSE(store.setValue(QStringLiteral("ts860_calibrationData"), calibration));

  ASSERT_FALSE(PelluxClientPreference::resetScannerProperties(store));
  EXPECT_EQ(store.integerValue(QStringLiteral("ts860_dpi")), 400);
  EXPECT_EQ(store.doubleValue(QStringLiteral("ts860_width")), 2.17);
  // No default is registered for this key, so after the reset it has no value at all, where the
  // resolution falls back to 400.
  EXPECT_FALSE(store.hasUserValue(QStringLiteral("ts860_scanwait")));
  EXPECT_FALSE(store.hasUserValue(QStringLiteral("jpegCompressionFactor")));
  EXPECT_EQ(store.dataValue(QStringLiteral("ts860_calibrationData")), calibration);
  // Adding a key to the reset list or taking one out makes this fail.
  EXPECT_EQ(PelluxClientPreference::scannerPropertyKeys().size(), 12);
}

}  // namespace

namespace {

TEST(PelluxClientPreferenceTest, ServiceEndpointsFollowTheBaseUnlessNamed) {
  PreferenceStore store(TestEnvironment::freshFolder() + QStringLiteral("/Quillory.plist"));
  // Nothing has been set or registered in this store, so the local address does not come from it.
  ServiceEndpoints endpoints = PelluxClientPreference::serviceEndpoints(store);
  EXPECT_EQ(endpoints.app, QStringLiteral("http://127.0.0.1:8860/Halvern/app/"));
  store.setValue(QStringLiteral("PelluxServerBaseUrl"), QStringLiteral("https://ocr.example/Halvern/"));
  endpoints = PelluxClientPreference::serviceEndpoints(store);
  EXPECT_EQ(endpoints.app, QStringLiteral("https://ocr.example/Halvern/app/"));
  EXPECT_EQ(endpoints.userPage, QStringLiteral("https://ocr.example/Halvern/meishi/"));
  // A named address is used as it stands and affects its own endpoint only; the app address goes
  // on following the base.
  store.setValue(QStringLiteral("PelluxServerUrlForUserpage"), QStringLiteral("https://pages.example/"));
  EXPECT_EQ(PelluxClientPreference::serviceEndpoints(store).userPage, QStringLiteral("https://pages.example/"));
  EXPECT_EQ(PelluxClientPreference::serviceEndpoints(store).app, QStringLiteral("https://ocr.example/Halvern/app/"));
}

}  // namespace
