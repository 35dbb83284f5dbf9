/*
 * Checks setting values against a fixed table of numeric rules and finds setting names in a list
 * gathered from the store. range and refusal both go through ruleFor, so a key without a row has
 * no range and takes any value. isKnown and closestKey both go through knownKeys, which reads the
 * store afresh on each call, so a default registered or a value stored between two calls counts in
 * the second. Nothing here changes a setting; the caller asks refusal first and does the storing
 * itself.
 */
#include "prefs/SettingChecks.h"

#include <cmath>

#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"

namespace {

// One row per numeric setting. The bounds are inclusive and stay filled in even when values is
// set, because range reports them: for the dpi row it gives 200 to 600, although refusal turns
// down 500.
struct NumberRule {
  const char* key;
  double lowest, highest;
  QList<int> values;  // when not empty, the only values taken
};

// The scanner's own limits (a window too large would overflow its bitmap), and the other numbers'
// meaningful ranges.
const NumberRule kNumbers[] = {
    {kPelluxClientPreference_key_ts860_dpi, 200, 600, {200, 300, 400, 600}},
    {kPelluxClientPreference_key_ts860_width, 0.1, 2.56, {}},
    {kPelluxClientPreference_key_ts860_height, 0.1, 12, {}},
    {kPelluxClientPreference_key_ts860_xoffset, 0, 1536, {}},
    {kPelluxClientPreference_key_ts860_yoffset, 0, 7200, {}},
    {kPelluxClientPreference_key_ts860_brightness, 0, 65535, {}},
    {kPelluxClientPreference_key_ts860_contrast, 0, 65535, {}},
    {kPelluxClientPreference_key_ts860_highlight, 0, 255, {}},
    {kPelluxClientPreference_key_ts860_shadow, 0, 255, {}},
    {kPelluxClientPreference_key_ts860_gamma, 0.1, 10, {}},
    {kPelluxClientPreference_key_ts860_scanwait, 0, 10000, {}},
    {kPelluxClientPreference_key_jpegCompressionFactor, 0, 1, {}},
    {kPelluxClientPreference_key_ImageRotationDegrees, 0, 270, {0, 90, 180, 270}},
    {kPelluxClientPreference_key_AutoCheckOnPelluxInterval, 1, 1440, {}},
};

// Keys the program keeps values under without a default.
const char* const kKeptKeys[] = {
    kPelluxClientPreference_key_AutoCheckOnPellux,
    kPelluxClientPreference_key_AutoCheckOnPelluxInterval,
    kPelluxClientPreference_key_AutoExportToAdressbook,
    kPelluxClientPreference_key_AutoStartScannerReading,
    kPelluxClientPreference_key_AutoUploadToPellux,
    kPelluxClientPreference_key_AutoVersionCheck,
    kPelluxClientPreference_key_ClassificationSelection,
    kPelluxClientPreference_key_ClassificationTags,
    kPelluxClientPreference_key_ExportFileEncoding,
    kPelluxClientPreference_key_ExportWithImage,
    kPelluxClientPreference_key_IgnoreItemOnOnlyPellux,
    kPelluxClientPreference_key_ImageRotationDegrees,
    kPelluxClientPreference_key_PreferHalfWidth,
    kPelluxClientPreference_key_SavePelluxPassword,
    kPelluxClientPreference_key_ShowBackgroundError,
    kPelluxClientPreference_key_SortWithKana,
    kPelluxClientPreference_key_VersionCheckUrl,
    kPelluxClientPreference_key_chopStrings,
    kPelluxClientPreference_key_cropBitmap,
    kPelluxClientPreference_key_exportToAdressbookEvenIfHasClassificationTag,
    kPelluxClientPreference_key_exportToAdressbookGroupName,
    kPelluxClientPreference_key_exportToAdressbookGroupNameWithClassificationTag,
    kPelluxClientPreference_key_jpegCompressionFactor,
    kPelluxClientPreference_key_pelluxAllowPlainHttpToRemoteHost,
    kPelluxClientPreference_key_pelluxServerUrlBase,
    kPelluxClientPreference_key_pelluxServerUrlForApp,
    kPelluxClientPreference_key_pelluxServerUrlForUserpage,
    kPelluxClientPreference_key_pelluxUrlIgnoreSSLCertificateError,
    kPelluxClientPreference_key_pelluxUsername,
    kPelluxClientPreference_key_ts860_brightness,
    kPelluxClientPreference_key_ts860_calibrationData,
    kPelluxClientPreference_key_ts860_contrast,
    kPelluxClientPreference_key_ts860_dpi,
    kPelluxClientPreference_key_ts860_gamma,
    kPelluxClientPreference_key_ts860_height,
    kPelluxClientPreference_key_ts860_highlight,
    kPelluxClientPreference_key_ts860_scanwait,
    kPelluxClientPreference_key_ts860_shadow,
    kPelluxClientPreference_key_ts860_supports_shiro,
    kPelluxClientPreference_key_ts860_width,
    kPelluxClientPreference_key_ts860_xoffset,
    kPelluxClientPreference_key_ts860_yoffset,
    "AddressBookPath",
    "MainWindowLayout",
    "PelluxUploadCreator",
    "PelluxUploadPriority",
    "PelluxUploadSelector",
};

// Scans the table for an exact, case-sensitive match. The pointer leads into the constant table,
// so it stays valid and is not the caller's to free; null means that the key has no numeric rule.
const NumberRule* ruleFor(const QString& key) {
  for (const NumberRule& rule : kNumbers)
    if (key == QLatin1String(rule.key)) return &rule;
  return nullptr;
}

// Counts the fewest single-letter insertions, deletions and replacements that turn a into b,
// keeping one row of the usual table instead of all of it. For "ab" and "b" the row starts as 0 1,
// becomes 1 1 after the letter a and 2 1 after the letter b, so the result is 1.
int editDistance(const QString& a, const QString& b) {
  QList<int> row(b.size() + 1);
  // Reaching the first j letters of b from an empty text takes j insertions. This also covers an
  // empty a, where the outer loop never runs and the length of b is the answer.
  for (qsizetype j = 0; j <= b.size(); ++j) row[j] = int(j);
  for (qsizetype i = 1; i <= a.size(); ++i) {
    // The cell up and to the left must be saved before column 0 is overwritten, since the first
    // replacement cost is built on it.
    int diagonal = row[0];
    row[0] = int(i);
    for (qsizetype j = 1; j <= b.size(); ++j) {
      // Holds the previous row's value, which the next line overwrites; it becomes the diagonal of
      // the next column.
      const int above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

QStringList knownKeys(const PreferenceStore& store) {
  // Keys the user already has a value for count as known, so a name needs neither a default nor a
  // place in kKeptKeys once something is stored under it.
  QStringList keys = store.registeredDefaults().keys() + store.userValues().keys();
  for (const char* key : kKeptKeys) keys << QLatin1String(key);
  keys.removeDuplicates();
  return keys;
}

}  // namespace

namespace SettingChecks {

std::optional<Range> range(const QString& key) {
  const NumberRule* rule = ruleFor(key);
  if (!rule) return std::nullopt;
  return Range{rule->lowest, rule->highest};
}

// The value is judged by what it converts to, so the text "300" passes for dpi just as the number
// does, while a value that does not convert is refused.
std::optional<QString> refusal(const QString& key, const QVariant& value) {
  const NumberRule* rule = ruleFor(key);
  if (!rule) return std::nullopt;
  bool number = false;
  const double read = value.toDouble(&number);
  if (!rule->values.isEmpty()) {
    QStringList shown;
    for (int allowed : rule->values) shown << QString::number(allowed);
    // The cast to int drops a fraction, so 300.5 would be found in the list as 300; the comparison
    // with floor is what turns it down.
    if (number && rule->values.contains(int(read)) && read == std::floor(read)) return std::nullopt;
    return QStringLiteral("%1 takes one of %2.").arg(key, shown.join(QStringLiteral(", ")));
  }
  // Both ends are allowed: a width of 2.56 passes and 2.57 does not.
  if (number && std::isfinite(read) && read >= rule->lowest && read <= rule->highest) return std::nullopt;
  return QStringLiteral("%1 takes a number from %2 to %3.")
      .arg(key, QString::number(rule->lowest), QString::number(rule->highest));
}

bool isKnown(const PreferenceStore& store, const QString& key) { return knownKeys(store).contains(key); }

QString closestKey(const PreferenceStore& store, const QString& key) {
  QString best;
  // One more than the largest distance accepted, because the test in the loop is strict. A key of
  // 6 letters starts at 4 and allows 3 edits; one of 15 letters starts at 6 and allows 5.
  int bestDistance = std::max<int>(3, int(key.size()) / 3) + 1;
  for (const QString& known : knownKeys(store)) {
    const int distance = editDistance(key.toLower(), known.toLower());
    // On equal distances the earlier key stays, so the order of knownKeys decides: registered
    // defaults first, then the user's keys, then the kept ones.
    if (distance < bestDistance) best = known, bestDistance = distance;
  }
  return best;
}

}  // namespace SettingChecks
