#pragma once

#include <QStringList>

// quillory-cli sync [--full] [--watch]
int runSyncCommand(const QStringList& arguments);
