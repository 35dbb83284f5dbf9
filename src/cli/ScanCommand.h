#pragma once

#include <QStringList>

// quillory-cli scan [--continuous] [--count N] [--no-black-check] | scan --test OUT.jpg
//   | scan --device NAME [--source ADF|Flatbed] [--resolution DPI] [--colour|--grey] [--option KEY=VALUE]...
int runScanCommand(const QStringList& arguments);
// quillory-cli scanners [--json]
int runScannersCommand(const QStringList& arguments);
