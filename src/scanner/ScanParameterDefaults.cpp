/*
 * Builds the default scan settings, by preference key, from what ts860_initparam() fills in, so
 * that no default value is repeated here. Width, height and gamma go through decimalValue(); the
 * others are stored as qlonglong.
 */
#include "scanner/ScanParameterDefaults.h"

#include <charconv>

#include "prefs/PelluxClientPreference.h"
#include "ts860/ts860_param.h"

namespace {

// A float field as the decimal number it was written as (2.17, not 2.1700000762939453).
double decimalValue(float value) {
  // Without a precision, to_chars writes the shortest text that reads back as the same float,
  // which fits easily in 32 characters. Parsing "2.17" as a double then gives the double nearest
  // 2.17, where plain widening would keep the float's rounding error.
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  // The widened value stands if the parse fails, as from_chars then leaves its target alone.
  double decimal = value;
  std::from_chars(buffer, written.ptr, decimal);
  return decimal;
}

}  // namespace

QVariantMap scanParameterDefaults() {
  ts860_param param;
  ts860_initparam(nullptr, &param);
  return {
      {QLatin1String(kPelluxClientPreference_key_ts860_dpi), qlonglong(param.dpi)},
      {QLatin1String(kPelluxClientPreference_key_ts860_width), decimalValue(param.width)},
      {QLatin1String(kPelluxClientPreference_key_ts860_height), decimalValue(param.height)},
      {QLatin1String(kPelluxClientPreference_key_ts860_xoffset), qlonglong(param.xoffset)},
      {QLatin1String(kPelluxClientPreference_key_ts860_yoffset), qlonglong(param.yoffset)},
      {QLatin1String(kPelluxClientPreference_key_ts860_brightness), qlonglong(param.brightness)},
      {QLatin1String(kPelluxClientPreference_key_ts860_contrast), qlonglong(param.contrast)},
      {QLatin1String(kPelluxClientPreference_key_ts860_highlight), qlonglong(param.highlight)},
      {QLatin1String(kPelluxClientPreference_key_ts860_shadow), qlonglong(param.shadow)},
      {QLatin1String(kPelluxClientPreference_key_ts860_gamma), decimalValue(param.gamma)},
  };
}
