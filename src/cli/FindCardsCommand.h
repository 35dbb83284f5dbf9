#pragma once

#include <QStringList>

// quillory-cli find-cards: finds the cards in photos, pages and scans and writes each straightened.
int runFindCardsCommand(const QStringList& arguments);
