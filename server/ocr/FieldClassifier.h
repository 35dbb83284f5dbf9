#pragma once

#include <QMap>
#include <QString>

#include "CardText.h"

// Sorts the lines read off a card into the fifteen field types: e-mail and web addresses, phone,
// fax and mobile numbers by their labels (TEL, FAX, 携帯, Mobile, ...) and by the number (090,
// 080 and 070 are mobiles), the postal code (〒 and NNN-NNNN) with the address and building after
// it, the company by its legal form (株式会社, Inc., Co., Ltd., ...), department and title by
// their words (部, 課, 部長, Manager, ...), the name as the largest remaining text, a kana line
// printed by the name as its reading (2), and whatever is left as the memo. The readings the card
// does not print are not made here.
namespace FieldClassifier {
QMap<int, QString> classify(const CardText& card);
// The text as the fields hold it: compatibility forms folded (full-width letters and digits to
// ASCII), dashes between digits made hyphens, runs of spaces made one.
QString normalized(const QString& text);
}  // namespace FieldClassifier
