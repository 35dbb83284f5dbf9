#include "intake/ScanSettings.h"

#include <cmath>
#include <string_view>

#include "base/Format.h"
#include "base/Localization.h"
#include "base/SystemLog.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "ts860/TS860ScanParamWrapper.h"

namespace {

// What the scanner can do with each scan setting: the settings outside these ranges are refused
// before a scan starts, and never handed to the driver (a window too large would overflow the
// bitmap's size).
struct SettingRange {
  const char* key;
  double lowest, highest;
  void (*apply)(TS860ScanParamWrapper&, double);
};

const SettingRange kScanSettings[] = {
    {kPelluxClientPreference_key_ts860_dpi, 200, 600, [](TS860ScanParamWrapper& p, double v) { p.setDpi(int(v)); }},
    {kPelluxClientPreference_key_ts860_width, 0.1, 2.56,
     [](TS860ScanParamWrapper& p, double v) { p.setWidth(float(v)); }},
    {kPelluxClientPreference_key_ts860_height, 0.1, 12,
     [](TS860ScanParamWrapper& p, double v) { p.setHeight(float(v)); }},
    {kPelluxClientPreference_key_ts860_xoffset, 0, 1536,
     [](TS860ScanParamWrapper& p, double v) { p.setXoffset(int32_t(v)); }},
    {kPelluxClientPreference_key_ts860_yoffset, 0, 7200,
     [](TS860ScanParamWrapper& p, double v) { p.setYoffset(int32_t(v)); }},
    {kPelluxClientPreference_key_ts860_brightness, 0, 65535,
     [](TS860ScanParamWrapper& p, double v) { p.setBrightness(uint16_t(v)); }},
    {kPelluxClientPreference_key_ts860_contrast, 0, 65535,
     [](TS860ScanParamWrapper& p, double v) { p.setContrast(uint16_t(v)); }},
    {kPelluxClientPreference_key_ts860_highlight, 0, 255,
     [](TS860ScanParamWrapper& p, double v) { p.setHighlight(uint8_t(v)); }},
    {kPelluxClientPreference_key_ts860_shadow, 0, 255,
     [](TS860ScanParamWrapper& p, double v) { p.setShadow(uint8_t(v)); }},
    {kPelluxClientPreference_key_ts860_gamma, 0.1, 10,
     [](TS860ScanParamWrapper& p, double v) { p.setGamma(float(v)); }},
};

// The resolution takes only the scanner's four values, not the range between them.
bool isDpi(const SettingRange& setting) {
  return std::string_view(setting.key) == kPelluxClientPreference_key_ts860_dpi;
}

// The setting's number when it has one in range; none when it has no value.
std::optional<double> settingValue(const PreferenceStore& preferences, const SettingRange& setting, bool* valid) {
  const QVariant value = preferences.value(QLatin1String(setting.key));
  *valid = true;
  if (!value.isValid()) return std::nullopt;
  bool number = false;
  const double read = value.toDouble(&number);
  const bool dpiKnown = !isDpi(setting) || read == 200 || read == 300 || read == 400 || read == 600;
  *valid = number && std::isfinite(read) && read >= setting.lowest && read <= setting.highest && dpiKnown;
  return read;
}

}  // namespace

namespace ScanSettings {

std::optional<PelluxError> problem(const PreferenceStore& preferences) {
  for (const SettingRange& setting : kScanSettings) {
    bool valid = true;
    const std::optional<double> value = settingValue(preferences, setting, &valid);
    if (valid) continue;
    const QString shown = value ? QString::number(*value) : preferences.value(QLatin1String(setting.key)).toString();
    const QString range = isDpi(setting)
                              ? localized(QStringLiteral("200, 300, 400 or 600"))
                              : formatted(localized(QStringLiteral("%@ to %@")), setting.lowest, setting.highest);
    return PelluxError::pelluxErrorWithCode(
        kPelluxError_Code_Ts860,
        formatted(localized(QStringLiteral(
                      "The scanner setting %@ is %@, which the scanner cannot do (it takes %@). Change it in the "
                      "settings (quillory-cli config %@ VALUE, or --unset for the default).")),
                  QLatin1String(setting.key), shown, range, QLatin1String(setting.key)));
  }
  return std::nullopt;
}

void apply(const PreferenceStore& preferences, TS860ScanParamWrapper& parameters) {
  for (const SettingRange& setting : kScanSettings) {
    bool valid = true;
    const std::optional<double> value = settingValue(preferences, setting, &valid);
    if (value && valid)
      setting.apply(parameters, *value);
    else if (value)
      systemLog(formatted(QStringLiteral("The scanner setting %@ is out of range; the driver's default is used."),
                          QLatin1String(setting.key)));
  }
  const QVariant calibration = preferences.value(QLatin1String(kPelluxClientPreference_key_ts860_calibrationData));
  if (calibration.isValid()) parameters.setCalibrationData(calibration.toByteArray());
}

}  // namespace ScanSettings
