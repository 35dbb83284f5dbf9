#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "records/Record.h"

// Finding the cards that are one person's: the same card scanned twice, a newer card after a
// promotion or a move, the English card of a Japanese name, a card from a new company. Pairs of
// cards are weighed as record linkage does: a shared personal e-mail or mobile number is strong
// evidence, a shared company address, main number or role address (info@, sales@) is weak, since
// colleagues share them, and a name alone is not enough (namesakes exist). Values are compared
// after normalising their forms (full and half width, case, spaces, phone punctuation and +81,
// (株) and 株式会社, variant kanji, readings against Latin spellings), and an e-mail or phone number
// may differ by one misread character when the name agrees. Only cards that share a key (a name,
// a reading, a spelling, an e-mail or a mobile number, or all but one character of these) are
// compared, so that tens of thousands of cards take about a second.
namespace DuplicateFinder {

struct Card {
  QString name;                    // the card's image name, which quillory-cli and the window show
  QDateTime scanned;               // newer cards come first in a group
  std::array<QString, 16> fields;  // by field type, 1 to 15
  RecordRef record;                // the card's record, for cards taken from a card list
};

struct Group {
  std::vector<int> cards;  // indexes into the cards given, newest first
  double score = 0;        // the strongest evidence that joined two of them
  QStringList reasons;     // why, in English words that are keys of the localized table, strongest first
};

// The cards of a card list that can take part: every card not merged into another.
std::vector<Card> cardsOf(const RecordList& records);
// The groups of cards that are one person's, the most certain first.
std::vector<Group> findGroups(const std::vector<Card>& cards);

}  // namespace DuplicateFinder
