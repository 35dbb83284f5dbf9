#pragma once

#include <QString>
#include <QStringList>

// The forms a person's name takes on cards, brought to keys that compare equal when they are the
// same name: kanji in one form of each variant (髙 → 高, 邊 → 辺), readings in hiragana, and
// Latin letters and kana readings in one loose romanisation that Hepburn, Kunrei and
// passport spellings all reach ("Ohno", "Oono" and おおの are one; "Shun'ichi" and しゅんいち too).
namespace NameForms {

// NFKC, case folded, without spaces, every variant kanji in its common form.
QString kanjiKey(const QString& name);
// The reading in hiragana, without spaces.
QString readingKey(const QString& reading);
// The parts of a name (split at spaces), each loosely romanised: from kana, or from Latin letters.
QStringList romanisedParts(const QString& text);
// The loose romanisation of a Latin text (a-z only).
QString looseLatin(const QString& latin);
// The loose romanisation of kana (hiragana or katakana); other characters are dropped.
QString romanisedKana(const QString& kana);
// Whether the text holds Latin letters and no kana or kanji.
bool isLatin(const QString& text);

}  // namespace NameForms
