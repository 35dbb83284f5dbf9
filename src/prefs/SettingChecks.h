#pragma once

#include <QString>
#include <QVariant>
#include <optional>

class PreferenceStore;

// What each setting may hold: numbers in their range (or among their values), and which keys the
// program knows at all. The terminal's config command and the scanner check their values here.
namespace SettingChecks {

struct Range {
  double lowest, highest;
};

// The range of a numeric setting, none for the others.
std::optional<Range> range(const QString& key);

// Why the value may not be stored under the key, in one sentence; none when it may.
std::optional<QString> refusal(const QString& key, const QVariant& value);

// Whether the program reads the key (it has a default, the user has a value, or the program
// keeps one there).
bool isKnown(const PreferenceStore& store, const QString& key);

// The known key closest to a misspelt one (a few letters apart, case ignored); empty when none is.
QString closestKey(const PreferenceStore& store, const QString& key);

}  // namespace SettingChecks
