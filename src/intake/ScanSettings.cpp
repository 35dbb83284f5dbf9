/*
 * Checks the stored scanner settings and hands them to a scan's parameters, both from one table
 * that pairs a preference key with the setter it belongs to. problem() walks the table to find a
 * reason not to start a scan; apply() walks it again and passes on what is in range. Both read
 * through settingValue(), so they judge a value alike. No state is kept here: a changed preference
 * counts from the next call.
 */
#include "intake/ScanSettings.h"

#include "base/Format.h"
#include "base/Localization.h"
#include "base/SystemLog.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "prefs/SettingChecks.h"
#include "ts860/TS860ScanParamWrapper.h"

namespace {

// The scan settings and how each is handed to the driver. Values outside the scanner's limits
// (SettingChecks) are refused before a scan starts, and never handed to the driver (a window too
// large would overflow the bitmap's size).
struct ScanSetting {
  const char* key;
  // Gets the number only after SettingChecks has accepted it: converting a double that does not
  // fit the integer type is undefined, as 300.0 would be for uint8_t.
  void (*apply)(TS860ScanParamWrapper&, double);
};

// The integer casts drop a fraction, so an offset of 12.7 is handed on as 12, while width, height
// and gamma keep theirs. The order of the rows decides which setting problem() names first.
const ScanSetting kScanSettings[] = {
    {kPelluxClientPreference_key_ts860_dpi, [](TS860ScanParamWrapper& p, double v) { p.setDpi(int(v)); }},
    {kPelluxClientPreference_key_ts860_width, [](TS860ScanParamWrapper& p, double v) { p.setWidth(float(v)); }},
    {kPelluxClientPreference_key_ts860_height, [](TS860ScanParamWrapper& p, double v) { p.setHeight(float(v)); }},
    {kPelluxClientPreference_key_ts860_xoffset, [](TS860ScanParamWrapper& p, double v) { p.setXoffset(int32_t(v)); }},
    {kPelluxClientPreference_key_ts860_yoffset, [](TS860ScanParamWrapper& p, double v) { p.setYoffset(int32_t(v)); }},
    {kPelluxClientPreference_key_ts860_brightness,
     [](TS860ScanParamWrapper& p, double v) { p.setBrightness(uint16_t(v)); }},
    {kPelluxClientPreference_key_ts860_contrast,
     [](TS860ScanParamWrapper& p, double v) { p.setContrast(uint16_t(v)); }},
    {kPelluxClientPreference_key_ts860_highlight,
     [](TS860ScanParamWrapper& p, double v) { p.setHighlight(uint8_t(v)); }},
    {kPelluxClientPreference_key_ts860_shadow, [](TS860ScanParamWrapper& p, double v) { p.setShadow(uint8_t(v)); }},
    {kPelluxClientPreference_key_ts860_gamma, [](TS860ScanParamWrapper& p, double v) { p.setGamma(float(v)); }},
};

// The setting's number when it has one; why it may not be used, when it may not.
std::optional<double> settingValue(const PreferenceStore& preferences, const ScanSetting& setting,
                                   std::optional<QString>* refused) {
  // An unset preference gives no number and no refusal. A refused one still gives its number, so a
  // caller has to look at refused before using it.
  const QVariant value = preferences.value(QLatin1String(setting.key));
  *refused = std::nullopt;
  if (!value.isValid()) return std::nullopt;
  *refused = SettingChecks::refusal(QLatin1String(setting.key), value);
  return value.toDouble();
}

}  // namespace

namespace ScanSettings {

std::optional<PelluxError> problem(const PreferenceStore& preferences) {
  for (const ScanSetting& setting : kScanSettings) {
    std::optional<QString> refused;
    settingValue(preferences, setting, &refused);
    if (!refused) continue;
    const QString key = QLatin1String(setting.key);
    // Dereferenced unchecked: a key in the table that can be refused needs a range in
    // SettingChecks as well.
    const SettingChecks::Range limits = *SettingChecks::range(key);
    const QString range = key == QLatin1String(kPelluxClientPreference_key_ts860_dpi)
                              ? localized(QStringLiteral("200, 300, 400 or 600"))
                              : formatted(localized(QStringLiteral("%@ to %@")), limits.lowest, limits.highest);
    return PelluxError::pelluxErrorWithCode(
        kPelluxError_Code_Ts860,
        formatted(localized(QStringLiteral(
                      "The scanner setting %@ is %@, which the scanner cannot do (it takes %@). Change it in the "
                      "settings (quillory-cli config %@ VALUE, or --unset for the default).")),
                  key, preferences.value(key).toString(), range, key));
  }
  return std::nullopt;
}

void apply(const PreferenceStore& preferences, TS860ScanParamWrapper& parameters) {
  for (const ScanSetting& setting : kScanSettings) {
    std::optional<QString> refused;
    const std::optional<double> value = settingValue(preferences, setting, &refused);
    if (value && !refused)
      setting.apply(parameters, *value);
    else if (value)
      systemLog(formatted(QStringLiteral("The scanner setting %@ is out of range; the driver's default is used."),
                          QLatin1String(setting.key)));
  }
  // The calibration is bytes, not a number, so it goes round the table and its range check.
  // Without a stored one the parameters keep what they hold.
  const QVariant calibration = preferences.value(QLatin1String(kPelluxClientPreference_key_ts860_calibrationData));
  if (calibration.isValid()) parameters.setCalibrationData(calibration.toByteArray());
}

}  // namespace ScanSettings
