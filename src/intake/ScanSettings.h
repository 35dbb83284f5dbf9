#pragma once

#include <optional>

#include "errors/PelluxError.h"

class PreferenceStore;
class TS860ScanParamWrapper;

// The scan settings of the preferences (resolution, window, tone, the stored calibration) as a
// scan takes them: checked against what the scanner can do, and handed to a scan's parameters.
namespace ScanSettings {

// The first setting the scanner cannot do, said for the user; none when all are in range.
std::optional<PelluxError> problem(const PreferenceStore& preferences);
// Puts the settings in range and the stored calibration into the parameters; a setting out of
// range is left at the driver's default (and logged), never handed on.
void apply(const PreferenceStore& preferences, TS860ScanParamWrapper& parameters);

}  // namespace ScanSettings
