#pragma once

#include <QStringList>

// quillory-cli export --format vcard|csv|contactxml --output FILE [--encoding NAME] [--selected CARD...]
// [--only-new]: the window's export, the file and the cards named on the command line.
int runExportCommand(const QStringList& arguments);
