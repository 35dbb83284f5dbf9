#pragma once

#include <QStringList>

// quillory-cli show, edit, delete, rotate and copy: the card list commands of the window on the
// cards named by their image names.
int runShowCommand(const QStringList& arguments);
int runEditCommand(const QStringList& arguments);
int runDeleteCommand(const QStringList& arguments);
int runRotateCommand(const QStringList& arguments);
int runCopyCommand(const QStringList& arguments);
// quillory-cli duplicates [--json]: the groups of cards that are one person's; changes nothing.
int runDuplicatesCommand(const QStringList& arguments);
// quillory-cli merge [--keep CARD] [--take FIELD=CARD]... CARD CARD... | merge --undo
int runMergeCommand(const QStringList& arguments);
