#pragma once

#include <sane/sane.h>

#include <QString>
#include <QStringList>
#include <optional>

#include "sane/SaneScanner.h"

namespace Sane {

// A device's options, as SANE describes them at this moment (setting one may change the others):
// found by name, set from text with the value checked against what the device accepts, and the
// refusals said in words that name what it does accept.
class Options {
 public:
  Options(SANE_Handle device, const QString& deviceName) : device_(device), deviceName_(deviceName) {}

  // Sets the source, the mode, the resolution and then the other options; why not, when one of
  // them cannot be set.
  std::optional<QString> apply(const Settings& settings);
  bool sourceIsFeeder() const;
  std::optional<bool> paperSensor() const;

 private:
  struct Option {
    SANE_Int index;
    const SANE_Option_Descriptor* descriptor;
  };
  std::optional<Option> find(const QString& name) const;
  QStringList settableNames() const;
  std::optional<QString> currentText(const Option& option) const;
  std::optional<QString> set(const QString& name, const QString& value);
  std::optional<QString> set(const Option& option, const QString& value);
  std::optional<QString> setWord(const Option& option, SANE_Word word, const QString& asText);
  std::optional<QString> setSource(const QString& wanted);
  std::optional<QString> setMode(std::optional<bool> colour, bool prefersColour);
  std::optional<QString> setResolution(std::optional<int> dpi, int preferred);
  // What the option takes, in words ("Gray or Color", "a number from 1 to 1200").
  static QString accepted(const SANE_Option_Descriptor& descriptor);
  QString notTaken(const QString& value, const SANE_Option_Descriptor& descriptor) const;

  SANE_Handle device_;
  QString deviceName_;
};

}  // namespace Sane
