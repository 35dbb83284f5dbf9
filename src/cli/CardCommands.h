#pragma once

#include <QStringList>

// quillory-cli show, edit, delete, rotate and copy: the card list commands of the window on the
// cards named by their image names.
int runShowCommand(const QStringList& arguments);
int runEditCommand(const QStringList& arguments);
int runDeleteCommand(const QStringList& arguments);
int runRotateCommand(const QStringList& arguments);
int runCopyCommand(const QStringList& arguments);
