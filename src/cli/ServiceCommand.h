#pragma once

#include <QStringList>

// quillory-cli service upload [CARD...] | list [--filter F] | download [CARD...] | delete CARD... |
// report CARD --wrong N,N | rework CARD --wrong N,N
int runServiceCommand(const QStringList& arguments);
