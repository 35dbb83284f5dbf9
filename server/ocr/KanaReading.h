#pragma once

#include <QString>

// Katakana readings of names, from MeCab with its IPA dictionary (one tagger per thread). Kana in
// the text is kept as katakana; a word the dictionary cannot read leaves the reading empty rather
// than half made.
namespace KanaReading {
// "山田 太郎" → "ヤマダ タロウ": each space-separated part read on its own.
QString ofName(const QString& name);
// Whether the dictionary knows the name as a family name and a given name ("山田 太郎", "山田太郎").
bool isPersonName(const QString& name);
// "株式会社東都商事" → "トウトショウジ": the legal form is no part of the reading (it would sort every
// company under カ).
QString ofCompany(const QString& company);
// "吉田拓也" → "吉田 拓也": a name read without its space is split after the family name, when the
// dictionary knows it as one; other text is given back as it is.
QString withNameSpace(const QString& name);
// A name as the reader spaced it, put right: broken in more than two parts ("坂本 奈 々"), joined and
// split after the family name; one space where the dictionary splits it otherwise is the gap a
// narrow character leaves ("坂本奈 々", "田 中浩二"), not the print's, and closed up. A name spaced
// as the dictionary splits it, or one it does not know, keeps its space as printed.
QString nameSpaced(const QString& name);
// A printed reading as the reader spaced it, put right: its space (or spaces) moved to after the
// family name's reading when it begins with it ("タ ナカコウジ" → "タナカ コウジ"); a reading broken
// in more than two parts otherwise joined.
QString readingSpaced(const QString& reading, const QString& familyReading);
// A reading printed on the card as the reader found it, with each part (family, given name) that
// differs from the dictionary's reading of the name only in kana the reader confuses in small print
// (シ ン ツ, ト ド, ハ パ) taken from the dictionary, and split after the family name when the reader
// lost the space: "ンミズ ケンイチ" of "清水 健一" → "シミズ ケンイチ". Other readings are kept as
// printed (a given name has many readings, and the card knows its own).
QString mended(const QString& reading, const QString& name);
// Whether kana printed on a card is the reading of the name: it begins with the family name's
// reading (the kana the reader confuses in small print taken as one) and goes on with more (a given
// name has many readings, and the card prints its own). Spaces do not count.
bool isReadingOfName(const QString& kana, const QString& name);
// Whether kana printed on a card is the company's reading, the kana the reader confuses taken as one.
bool isReadingOfCompany(const QString& kana, const QString& company);
// The text with each kanji that the reader takes for a look-alike (土 士 圭) made the one the
// dictionary finds likelier there: "宅地建物取引土" → "宅地建物取引士"; "土日祝" stays.
QString likelierSpelling(const QString& text);
// Hiragana made katakana; other characters kept.
QString katakana(const QString& text);
// Whether the dictionary is installed.
bool available();
}  // namespace KanaReading
