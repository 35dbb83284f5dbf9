#pragma once

#include <QString>
#include <QStringList>

#include "duplicates/DuplicateFinder.h"

namespace DuplicateFinder {

// A card's values in the forms that compare: what two cards of one person have in common.
struct CardKeys {
  QString name;            // kanji (or Latin) name, see NameForms::kanjiKey
  QString reading;         // hiragana reading
  QStringList spelling;    // the name romanised (from a Latin name, else from the reading), its parts run
                           // together in their order and the other way round
  bool latinName = false;  // the name itself is in Latin letters
  QString company;         // without its legal form ((株), Co., Ltd.) and punctuation
  QString email;           // a person's own address
  QString roleEmail;       // an address colleagues share (info@, sales@)
  QString emailDomain;     // of a company's own mail server (not a free mail service)
  QString mobile;          // digits, national form
  QString phone;           // digits, national form
  QString fax;
  QString address;  // postal code and address, compact
  QString web;      // host name

  static CardKeys of(const Card& card);
};

// Digits of a phone number in national form: +81 and a trunk "(0)" become the leading 0.
QString phoneDigits(const QString& number);
// How many characters must be inserted, dropped or replaced to make one text the other; limit + 1
// for any number beyond the limit.
int editDistance(const QString& a, const QString& b, int limit);
// Whether the two texts differ by at most one character inserted, dropped or replaced.
bool withinOneEdit(const QString& a, const QString& b);

}  // namespace DuplicateFinder
