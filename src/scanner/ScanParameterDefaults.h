#pragma once

#include <QVariantMap>

// The driver's defaults of the ten scan parameters, under their setting keys, as the settings
// register them.
QVariantMap scanParameterDefaults();
