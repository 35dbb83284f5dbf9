#pragma once

#include <QIcon>
#include <QString>

// The status icons of the card list, by the name a card keeps ("Uploaded_icon.png"): the image
// files of that name in the bundled folder status_icon (a PNG, its double-size form for sharp
// screens, and the SVG where the SVG reader is installed), read once and kept. A null icon for a
// name without a file.
namespace StatusIcons {
QIcon icon(const QString& name);
}
