/*
 * Turns a scan's wanted settings into option calls on an open SANE device, and says in words why
 * one was refused. Options::apply runs the setters; each finds its option by name among the
 * device's descriptors, picks or checks a value, and ends in sane_control_option. The setters
 * share one convention: no value means success, a text is the refusal to show the user.
 * Descriptors are looked up anew for each setting, because under SANE setting one option may
 * change what the others accept. The helpers in the unnamed namespace translate between SANE's raw
 * values and Qt types.
 */
#include "sane/SaneOptions.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/Format.h"
#include "base/Localization.h"

namespace Sane {

namespace {

QString text(SANE_String_Const value) { return value ? QString::fromUtf8(value) : QString(); }

// Empty for an option without a string list, which set() reads as free text. SANE ends the list
// with a null pointer.
QStringList stringList(const SANE_Option_Descriptor& descriptor) {
  QStringList values;
  if (descriptor.constraint_type != SANE_CONSTRAINT_STRING_LIST) return values;
  for (const SANE_String_Const* value = descriptor.constraint.string_list; value && *value; ++value)
    values.append(text(*value));
  return values;
}

bool isFixed(const SANE_Option_Descriptor& descriptor) { return descriptor.type == SANE_TYPE_FIXED; }

// A SANE_Word holds either a plain integer or a 16.16 fixed-point number, and only the
// descriptor's type tells which. Range limits and list entries use the same encoding, so they pass
// through here too.
double numberOf(const SANE_Option_Descriptor& descriptor, SANE_Word word) {
  return isFixed(descriptor) ? SANE_UNFIX(word) : double(word);
}

// The reverse of numberOf: 1.5 becomes 98304 (1.5 × 65536) for a fixed option, while 149.6 becomes
// 150 for an integer one.
SANE_Word wordOf(const SANE_Option_Descriptor& descriptor, double number) {
  return isFixed(descriptor) ? SANE_FIX(number) : SANE_Word(std::lround(number));
}

// Up to eight significant digits without trailing zeros, so 300 reads "300" rather than
// "300.000000".
QString numberText(double number) { return QString::number(number, 'g', 8); }

std::vector<double> wordList(const SANE_Option_Descriptor& descriptor) {
  std::vector<double> values;
  if (descriptor.constraint_type != SANE_CONSTRAINT_WORD_LIST) return values;
  const SANE_Word* list = descriptor.constraint.word_list;
  // The first word is the count, not a value: {3, 75, 150, 300} gives 75, 150 and 300.
  for (SANE_Word i = 1; list && i <= list[0]; ++i) values.push_back(numberOf(descriptor, list[i]));
  return values;
}

// The value within what the option takes; false when it takes no such value.
bool takes(const SANE_Option_Descriptor& descriptor, double number) {
  if (descriptor.constraint_type == SANE_CONSTRAINT_RANGE) {
    const SANE_Range& range = *descriptor.constraint.range;
    return number >= numberOf(descriptor, range.min) - 1e-6 && number <= numberOf(descriptor, range.max) + 1e-6;
  }
  if (descriptor.constraint_type == SANE_CONSTRAINT_WORD_LIST) {
    for (const double value : wordList(descriptor))
      if (std::abs(value - number) < 1e-3) return true;
    return false;
  }
  return true;
}

// The value the option takes that is nearest the wanted one.
double nearest(const SANE_Option_Descriptor& descriptor, double wanted) {
  if (descriptor.constraint_type == SANE_CONSTRAINT_RANGE) {
    const SANE_Range& range = *descriptor.constraint.range;
    return std::clamp(wanted, numberOf(descriptor, range.min), numberOf(descriptor, range.max));
  }
  // With a list of 75, 150 and 300 and 200 wanted, the distances are 125, 50 and 100, so 150 wins.
  // On a tie the earlier entry stays. Without a list the loop does not run and the wanted number
  // is returned unchanged.
  double best = wanted;
  double distance = INFINITY;
  for (const double value : wordList(descriptor))
    if (std::abs(value - wanted) < distance) {
      distance = std::abs(value - wanted);
      best = value;
    }
  return best;
}

// Ignores case and surrounding blanks, so " On " is true. Anything else, such as "2" or an empty
// text, gives none, and set() then refuses it instead of taking it for false.
std::optional<SANE_Bool> truthOf(const QString& value) {
  const QString v = value.trimmed().toLower();
  if (v == QLatin1String("yes") || v == QLatin1String("true") || v == QLatin1String("on") || v == QLatin1String("1"))
    return SANE_TRUE;
  if (v == QLatin1String("no") || v == QLatin1String("false") || v == QLatin1String("off") || v == QLatin1String("0"))
    return SANE_FALSE;
  return std::nullopt;
}

// Source names are free text chosen by each backend, so a feeder is recognised by words found in
// them, for example "Automatic Document Feeder" or "ADF Duplex".
bool isFeederSource(const QString& source) {
  const QString s = source.toLower();
  return s.contains(QLatin1String("adf")) || s.contains(QLatin1String("feeder")) ||
         s.contains(QLatin1String("automatic")) || s.contains(QLatin1String("duplex"));
}

// The first of the values that passes the test, preferring one without the word (a feeder's
// one-sided source before its two-sided one).
std::optional<QString> firstOf(const QStringList& values, bool (*test)(const QString&), const char* avoided) {
  std::optional<QString> found;
  for (const QString& value : values)
    if (test(value) && (!found || (found->contains(QLatin1String(avoided), Qt::CaseInsensitive) &&
                                   !value.contains(QLatin1String(avoided), Qt::CaseInsensitive))))
      found = value;
  return found;
}

}  // namespace

// Starts at 1 because SANE's option 0 holds the number of options, and stops at the null
// descriptor past the last one. Groups are only headings, so they are skipped. Inactive options
// are found as well, which lets set() tell "cannot be set now" from "no such option".
std::optional<Options::Option> Options::find(const QString& name) const {
  const QByteArray wanted = name.toUtf8();
  for (SANE_Int index = 1;; ++index) {
    const SANE_Option_Descriptor* descriptor = sane_get_option_descriptor(device_, index);
    if (!descriptor) return std::nullopt;
    if (descriptor->type != SANE_TYPE_GROUP && descriptor->name && wanted == descriptor->name)
      return Option{index, descriptor};
  }
}

QStringList Options::settableNames() const {
  QStringList names;
  for (SANE_Int index = 1;; ++index) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(device_, index);
    if (!d) return names;
    if (d->type != SANE_TYPE_GROUP && d->name && *d->name && SANE_OPTION_IS_ACTIVE(d->cap) &&
        SANE_OPTION_IS_SETTABLE(d->cap))
      names.append(text(d->name));
  }
}

// Reads strings and booleans only; other types, inactive options and failed reads give none.
// Booleans come back as "yes" or "no", the wording paperSensor() compares with.
std::optional<QString> Options::currentText(const Option& option) const {
  const SANE_Option_Descriptor& d = *option.descriptor;
  if (!SANE_OPTION_IS_ACTIVE(d.cap) || d.size <= 0) return std::nullopt;
  // One zero byte beyond the option's size, so a string that fills the whole buffer is still
  // terminated.
  std::vector<char> value(size_t(d.size) + 1, '\0');
  if (sane_control_option(device_, option.index, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD)
    return std::nullopt;
  if (d.type == SANE_TYPE_STRING) return QString::fromUtf8(value.data());
  if (d.type == SANE_TYPE_BOOL)
    return *reinterpret_cast<SANE_Word*>(value.data()) ? QStringLiteral("yes") : QStringLiteral("no");
  return std::nullopt;
}

// The order matters: the source goes first, since it may change which modes and resolutions the
// device offers, and the named options go last, so they override what was chosen before them. The
// first refusal ends the run; settings already made stay on the device.
std::optional<QString> Options::apply(const Settings& settings) {
  if (settings.source)
    if (std::optional<QString> refused = setSource(*settings.source)) return refused;
  if (std::optional<QString> refused = setMode(settings.colour, settings.prefersColour)) return refused;
  if (std::optional<QString> refused = setResolution(settings.resolution, settings.preferredResolution)) return refused;
  for (const auto& [name, value] : settings.options)
    if (std::optional<QString> refused = set(name, value)) return refused;
  return std::nullopt;
}

// Asks the device for its current source instead of relying on the one requested, so it also
// answers when no source was set. False when there is no readable source.
bool Options::sourceIsFeeder() const {
  const std::optional<Option> source = find(QStringLiteral(SANE_NAME_SCAN_SOURCE));
  const std::optional<QString> value = source ? currentText(*source) : std::nullopt;
  return value && isFeederSource(*value);
}

// Three answers: paper, no paper, or none when the device has no boolean "page-loaded" option or
// it cannot be read. Callers must not take none for an empty feeder.
std::optional<bool> Options::paperSensor() const {
  const std::optional<Option> sensor = find(QStringLiteral("page-loaded"));
  if (!sensor || sensor->descriptor->type != SANE_TYPE_BOOL) return std::nullopt;
  const std::optional<QString> value = currentText(*sensor);
  if (!value) return std::nullopt;
  return *value == QLatin1String("yes");
}

// Accepts a device's own source name or the general words ADF and Flatbed. The device's own names
// are compared first, so a source really called "ADF" is taken as such before any guess by words.
std::optional<QString> Options::setSource(const QString& wanted) {
  const std::optional<Option> source = find(QStringLiteral(SANE_NAME_SCAN_SOURCE));
  const bool feeder = wanted.compare(QLatin1String("ADF"), Qt::CaseInsensitive) == 0;
  const bool flatbed = wanted.compare(QLatin1String("Flatbed"), Qt::CaseInsensitive) == 0;
  if (!source) {
    // A device with one source: a flatbed, unless its kind says otherwise.
    if (flatbed) return std::nullopt;
    return formatted(localized("%@ has no choice of source; leave out --source to scan with it."), deviceName_);
  }
  const QStringList values = stringList(*source->descriptor);
  std::optional<QString> chosen;
  for (const QString& value : values)
    if (value.compare(wanted, Qt::CaseInsensitive) == 0) chosen = value;
  if (!chosen && feeder) chosen = firstOf(values, isFeederSource, "duplex");
  if (!chosen && flatbed)
    chosen = firstOf(
        values, [](const QString& v) { return v.contains(QLatin1String("flatbed"), Qt::CaseInsensitive); }, "duplex");
  if (!chosen)
    return formatted(localized("%@ has no source “%@”; it takes ADF or Flatbed, or its own names: %@."), deviceName_,
                     wanted, values.join(QLatin1String(", ")));
  return set(*source, *chosen);
}

// A colour given explicitly must be met, or the refusal lists the device's modes; without one,
// prefersColour picks a mode only if a fitting one exists. The first fitting mode in the device's
// order wins.
std::optional<QString> Options::setMode(std::optional<bool> colour, bool prefersColour) {
  const std::optional<Option> mode = find(QStringLiteral(SANE_NAME_SCAN_MODE));
  const bool wantsColour = colour.value_or(prefersColour);
  const QStringList values = mode ? stringList(*mode->descriptor) : QStringList();
  std::optional<QString> chosen;
  for (const QString& value : values) {
    const QString v = value.toLower();
    const bool isColour = v.contains(QLatin1String("color")) || v.contains(QLatin1String("colour"));
    const bool isGrey = v.contains(QLatin1String("gray")) || v.contains(QLatin1String("grey"));
    if (!chosen && (wantsColour ? isColour : isGrey)) chosen = value;
  }
  // A mode is chosen only from the option's own list, so mode is known to hold an option here.
  if (chosen) return set(*mode, *chosen);
  if (!colour) return std::nullopt;  // only a preference: the device's own mode stays
  return formatted(localized("%@ does not scan in %@; its modes are: %@."), deviceName_,
                   localized(*colour ? "colour" : "grey"),
                   values.isEmpty() ? localized("none to choose from") : values.join(QLatin1String(", ")));
}

// An explicit resolution goes through the strict set() and is refused when the device does not
// take it. A preferred one is moved to the nearest value instead: 2400 on a range of 50 to 1200
// becomes 1200.
std::optional<QString> Options::setResolution(std::optional<int> dpi, int preferred) {
  const std::optional<Option> resolution = find(QStringLiteral(SANE_NAME_SCAN_RESOLUTION));
  if (dpi) {
    if (!resolution)
      return formatted(localized("%@ has no choice of resolution; leave out --resolution to scan with it."),
                       deviceName_);
    return set(*resolution, QString::number(*dpi));
  }
  const SANE_Option_Descriptor* d = resolution ? resolution->descriptor : nullptr;
  // A preference must not fail the scan over an option that cannot be set, so such an option is
  // passed over. The size check ensures a single word, as setWord() hands over just one.
  if (!d || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size != sizeof(SANE_Word) ||
      !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap))
    return std::nullopt;
  const double value = nearest(*d, preferred);
  return setWord(*resolution, wordOf(*d, value), numberText(value));
}

std::optional<QString> Options::set(const QString& name, const QString& value) {
  const std::optional<Option> option = find(name);
  if (!option)
    return formatted(localized("%@ has no option “%@”. Its options are: %@."), deviceName_, name,
                     settableNames().join(QLatin1String(", ")));
  return set(*option, value);
}

// Checks the value against the descriptor before the device sees it, so that most mistakes get a
// message naming the accepted values; what the device still refuses is reported with SANE's own
// status text.
std::optional<QString> Options::set(const Option& option, const QString& value) {
  const SANE_Option_Descriptor& d = *option.descriptor;
  const QString name = text(d.name);
  if (!SANE_OPTION_IS_ACTIVE(d.cap) || !SANE_OPTION_IS_SETTABLE(d.cap))
    return formatted(localized("The option “%@” of %@ cannot be set now. The options that can: %@."), name, deviceName_,
                     settableNames().join(QLatin1String(", ")));
  switch (d.type) {
    case SANE_TYPE_BOOL:
      if (const std::optional<SANE_Bool> truth = truthOf(value)) return setWord(option, *truth, value);
      return notTaken(value, d);
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: {
      bool isNumber = false;
      const double number = value.trimmed().toDouble(&isNumber);
      // A larger size means an array, and the backend would read past the single word that
      // setWord() passes.
      if (d.size != sizeof(SANE_Word))
        return formatted(localized("The option “%@” of %@ holds a list of numbers, which Quillory does not set."), name,
                         deviceName_);
      // A whole-number option takes "300" and "300.0" but not "300.5", which wordOf() would
      // otherwise round silently.
      if (!isNumber || !takes(d, number) || (d.type == SANE_TYPE_INT && number != std::round(number)))
        return notTaken(value, d);
      return setWord(option, wordOf(d, number), value);
    }
    case SANE_TYPE_STRING: {
      QString chosen = value;
      const QStringList values = stringList(d);
      if (!values.isEmpty()) {
        const auto match = std::find_if(values.begin(), values.end(), [&value](const QString& v) {
          return v.compare(value, Qt::CaseInsensitive) == 0;
        });
        if (match == values.end()) return notTaken(value, d);
        // Sends the device's own spelling, so "color" typed by the user goes out as "Color" if
        // that is how the list has it.
        chosen = *match;
      }
      QByteArray bytes = chosen.toUtf8();
      // The size counts the terminating zero: with size 8, seven bytes fit and eight are refused.
      // Bytes are counted after the UTF-8 conversion, so an accented letter takes more than one.
      if (bytes.size() >= d.size) return notTaken(value, d);
      // Padded to the full size because a backend may write the value it actually used back into
      // this buffer.
      bytes.resize(d.size, '\0');
      SANE_Int info = 0;
      const SANE_Status status = sane_control_option(device_, option.index, SANE_ACTION_SET_VALUE, bytes.data(), &info);
      if (status == SANE_STATUS_GOOD) return std::nullopt;
      return formatted(localized("%@ refused “%@” for its option “%@”: %@."), deviceName_, value, name,
                       text(sane_strstatus(status)));
    }
    case SANE_TYPE_BUTTON: {
      SANE_Int info = 0;
      // A button carries no value; setting it triggers its action, and the text given for it is
      // ignored.
      const SANE_Status status = sane_control_option(device_, option.index, SANE_ACTION_SET_VALUE, nullptr, &info);
      if (status == SANE_STATUS_GOOD) return std::nullopt;
      return formatted(localized("%@ refused its option “%@”: %@."), deviceName_, name, text(sane_strstatus(status)));
    }
    default:
      return formatted(localized("The option “%@” of %@ cannot be set."), name, deviceName_);
  }
}

// Passes the address of a local copy, since SANE may write an adjusted value back. asText is used
// only in the refusal, to quote the value as the user knows it rather than as a raw word.
std::optional<QString> Options::setWord(const Option& option, SANE_Word word, const QString& asText) {
  SANE_Int info = 0;
  const SANE_Status status = sane_control_option(device_, option.index, SANE_ACTION_SET_VALUE, &word, &info);
  if (status == SANE_STATUS_GOOD) return std::nullopt;
  return formatted(localized("%@ refused “%@” for its option “%@”: %@."), deviceName_, asText,
                   text(option.descriptor->name), text(sane_strstatus(status)));
}

// Completes the sentence in notTaken(). Constraints come before the bare type, as they say more: a
// range of 50 to 1200 reads "a number from 50 to 1200".
QString Options::accepted(const SANE_Option_Descriptor& d) {
  if (d.type == SANE_TYPE_BOOL) return localized("yes or no");
  if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST) return stringList(d).join(QLatin1String(", "));
  if (d.constraint_type == SANE_CONSTRAINT_RANGE)
    return formatted(localized("a number from %@ to %@"), numberText(numberOf(d, d.constraint.range->min)),
                     numberText(numberOf(d, d.constraint.range->max)));
  if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST) {
    QStringList values;
    for (const double value : wordList(d)) values.append(numberText(value));
    return formatted(localized("one of %@"), values.join(QLatin1String(", ")));
  }
  // One less than the size, matching the check in set() that leaves room for the terminating zero.
  if (d.type == SANE_TYPE_STRING) return formatted(localized("a text of at most %d bytes"), int(d.size) - 1);
  return d.type == SANE_TYPE_FIXED ? localized("a number") : localized("a whole number");
}

QString Options::notTaken(const QString& value, const SANE_Option_Descriptor& descriptor) const {
  return formatted(localized("“%@” is not a value of the option “%@” of %@; it takes %@."), value,
                   text(descriptor.name), deviceName_, accepted(descriptor));
}

}  // namespace Sane
