#pragma once

#include <QStringList>

// quillory-cli scan [--continuous] [--count N] [--no-black-check] | scan --test OUT.jpg
int runScanCommand(const QStringList& arguments);
