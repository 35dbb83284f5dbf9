#pragma once

#include <QStringList>

// quillory-cli export --format vcard|csv|contactxml --output FILE [--encoding NAME] [--selected CARD...]
// [--only-new], and quillory-cli export --address-book [--selected CARD...] [--only-new]: the
// window's exports, the file and the cards named on the command line.
int runExportCommand(const QStringList& arguments);
