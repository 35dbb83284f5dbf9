/*
 * Name text becomes comparison keys in two ways. The kanji and reading keys fold a whole name into
 * one string without spaces, through compact and then a character-by-character mapping. The
 * romanised forms turn either kana or Latin letters into a crude a-z spelling, and both routes end
 * in loosened, so the two scripts can meet there. The lookup tables are built on first use and
 * afterwards only read.
 */
#include "duplicates/NameForms.h"

#include <QHash>
#include <QRegularExpression>
#include <utility>

namespace NameForms {

namespace {

// Old and variant forms of kanji common in family and given names, each with the form most cards
// print; a person's later card may use either.
const QHash<QChar, QChar>& variantKanji() {
  // A pair is read as two single UTF-16 units, so both kanji must lie in the basic plane. Lookups
  // are not repeated, so the right-hand form must not itself be a left-hand one.
  static const QHash<QChar, QChar> variants = [] {
    QHash<QChar, QChar> map;
    const char16_t* pairs[] = {u"髙高", u"﨑崎", u"嵜崎", u"邊辺", u"邉辺", u"齋斎", u"齊斎", u"斉斎", u"澤沢", u"國国",
                               u"濱浜", u"櫻桜", u"廣広", u"嶋島", u"嶌島", u"冨富", u"惠恵", u"實実", u"德徳", u"眞真",
                               u"藏蔵", u"瀨瀬", u"槇槙", u"舘館", u"峯峰", u"條条", u"增増", u"淺浅", u"榮栄", u"壽寿",
                               u"與与", u"萬万", u"學学", u"彌弥", u"龍竜", u"﨟臈", u"渕淵"};
    for (const char16_t* pair : pairs) map.insert(QChar(pair[0]), QChar(pair[1]));
    return map;
  }();
  return variants;
}

QString compact(const QString& text) {
  QString out;
  // Normalising comes first, so half-width ﾀﾞ is already one letter ダ and a full-width dot is
  // already '.' when the filter looks at them.
  for (const QChar c : text.normalized(QString::NormalizationForm_KC).toCaseFolded())
    if (!c.isSpace() && c != u'・' && c != u'.' && c != u',') out += c;
  return out;
}

QChar hiragana(QChar c) {
  // Katakana letters sit 0x60 above their hiragana.
  return c.unicode() >= 0x30A1 && c.unicode() <= 0x30F6 ? QChar(c.unicode() - 0x60) : c;
}

// Each hiragana letter in Kunrei-style romanisation (し si, ち ti, つ tu, ふ hu, じ zi).
const QHash<QChar, QString>& kanaSounds() {
  static const QHash<QChar, QString> sounds = [] {
    QHash<QChar, QString> map;
    const char16_t* kana =
        u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわゐゑをん"
        u"がぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽぁぃぅぇぉゔ";
    const char* romaji[] = {"a",  "i",  "u",  "e",  "o",  "ka", "ki", "ku", "ke", "ko", "sa", "si", "su", "se",
                            "so", "ta", "ti", "tu", "te", "to", "na", "ni", "nu", "ne", "no", "ha", "hi", "hu",
                            "he", "ho", "ma", "mi", "mu", "me", "mo", "ya", "yu", "yo", "ra", "ri", "ru", "re",
                            "ro", "wa", "i",  "e",  "o",  "n",  "ga", "gi", "gu", "ge", "go", "za", "zi", "zu",
                            "ze", "zo", "da", "zi", "zu", "de", "do", "ba", "bi", "bu", "be", "bo", "pa", "pi",
                            "pu", "pe", "po", "a",  "i",  "u",  "e",  "o",  "bu"};
    // The two arrays run in parallel: a letter added to one needs its sound at the same position
    // in the other. っ, ゃ, ゅ and ょ are left out because romanisedKana handles them by context.
    for (int i = 0; kana[i]; ++i) map.insert(QChar(kana[i]), QString::fromLatin1(romaji[i]));
    return map;
  }();
  return sounds;
}

// Spellings that say the same sound, rewritten to one; long vowels shortened, as passports and
// most cards write them.
QString loosened(QString s) {
  // Order matters: "shi" must go before "sh", or "shi" would end as "syi" and miss し "si". The
  // same holds for "chi" before "ch", "fu" before "f" and "ji" before "j".
  static const std::pair<const char*, const char*> rewrites[] = {
      {"shi", "si"}, {"sh", "sy"}, {"chi", "ti"}, {"tch", "tt"}, {"ch", "ty"},  {"tsu", "tu"},
      {"fu", "hu"},  {"f", "h"},   {"ji", "zi"},  {"j", "zy"},   {"dzu", "zu"}, {"wo", "o"},
      {"mb", "nb"},  {"mp", "np"}, {"mm", "nm"},  {"nn", "n"}};
  for (const auto& [from, to] : rewrites) s.replace(QLatin1String(from), QLatin1String(to));
  // "oh" before a consonant or at the end is a long o (Ohno, Satoh).
  static const QRegularExpression longO(QStringLiteral("oh(?![aiueoy])"));
  s.replace(longO, QStringLiteral("o"));
  // One pass can leave a new pair behind: "ouu" becomes "ou" and only the next pass makes it "o".
  // Every replacement shortens the text, so the loop ends.
  for (QString before; before != s;) {
    before = s;
    for (const char* vowels : {"ou", "oo", "uu", "aa", "ii", "ee"})
      s.replace(QLatin1String(vowels), QString(QLatin1Char(vowels[0])));
  }
  return s;
}

}  // namespace

QString kanjiKey(const QString& name) {
  QString key = compact(name);
  const QHash<QChar, QChar>& variants = variantKanji();
  // A character without an entry maps to itself, so 渡邊 gives 渡辺 and 渡辺 stays as it is.
  for (QChar& c : key) c = variants.value(c, c);
  return key;
}

QString readingKey(const QString& reading) {
  QString key = compact(reading);
  for (QChar& c : key) c = hiragana(c);
  return key;
}

bool isLatin(const QString& text) {
  bool letters = false;
  for (const QChar c : text.normalized(QString::NormalizationForm_KC)) {
    // Full-width letters lie above this limit too, but normalising has already made them ASCII.
    // Kanji outside the basic plane are caught through their surrogates. Text with no letters,
    // such as digits alone, is not Latin either.
    if (c.unicode() >= 0x3000) return false;
    letters = letters || c.isLetter();
  }
  return letters;
}

QString looseLatin(const QString& latin) {
  QString plain;
  // Decomposing splits "ō" into "o" and a combining mark, and the a-z filter then drops the mark,
  // along with apostrophes and hyphens.
  for (const QChar c : latin.normalized(QString::NormalizationForm_KD).toLower())
    if (c >= u'a' && c <= u'z') plain += c;
  return loosened(plain);
}

QString romanisedKana(const QString& kana) {
  const QHash<QChar, QString>& sounds = kanaSounds();
  QString out;
  bool doubleNext = false;
  for (const QChar k : kana.normalized(QString::NormalizationForm_KC)) {
    const QChar c = hiragana(k);
    // The small っ has no sound of its own; it doubles the consonant of the next sound, so はっとり
    // gives "hattori".
    if (c == u'っ') {
      doubleNext = true;
      continue;
    }
    if (c == u'ー') {
      // The long mark repeats the last letter, which loosened shortens again: ゆーこ goes through
      // "yuuko" to "yuko".
      if (!out.isEmpty()) out += out.back();
      continue;
    }
    // A small ya, yu or yo replaces the "i" before it: きょ is "ki", then "k", then "kyo". After any
    // other sound it finds no table entry below and is dropped.
    if ((c == u'ゃ' || c == u'ゅ' || c == u'ょ') && out.endsWith(u'i')) {
      out.chop(1);
      out += c == u'ゃ' ? QStringLiteral("ya") : c == u'ゅ' ? QStringLiteral("yu") : QStringLiteral("yo");
      continue;
    }
    const auto sound = sounds.find(c);
    if (sound == sounds.end()) continue;
    if (doubleNext && !sound->isEmpty() && !QStringLiteral("aiueon").contains(sound->front())) out += sound->front();
    doubleNext = false;
    out += *sound;
  }
  return loosened(out);
}

QStringList romanisedParts(const QString& text) {
  QStringList parts;
  const bool latin = isLatin(text);
  for (const QString& part : text.normalized(QString::NormalizationForm_KC).split(u' ', Qt::SkipEmptyParts)) {
    const QString romanised = latin ? looseLatin(part) : romanisedKana(part);
    if (!romanised.isEmpty()) parts.append(romanised);
  }
  return parts;
}

}  // namespace NameForms
