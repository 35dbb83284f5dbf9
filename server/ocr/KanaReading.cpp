#include "KanaReading.h"

#include <mecab.h>

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <memory>

namespace {

MeCab::Tagger* tagger() {
  thread_local std::unique_ptr<MeCab::Tagger> made(MeCab::createTagger("-l 1"));
  return made.get();
}

bool isKana(QChar c) { return (c >= u'\u3041' && c <= u'\u30FF') || c == u'ー'; }

// The reading of one parse of a word or run of words, empty when any part of it cannot be read;
// whether each part is a person's name of the kind asked for (姓 or 名).
QString readingOf(const MeCab::Node* node, const char* nameKind = nullptr, bool* isName = nullptr) {
  QString reading;
  if (isName) *isName = true;
  for (; node; node = node->next) {
    if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) continue;
    const QString surface = QString::fromUtf8(node->surface, node->length);
    const QStringList features = QString::fromUtf8(node->feature).split(u',');
    if (isName &&
        (features.size() < 4 || features[2] != QStringLiteral("人名") || features[3] != QString::fromUtf8(nameKind)))
      *isName = false;
    if (features.size() > 7 && features[7] != QLatin1String("*"))
      reading += features[7];
    else if (std::all_of(surface.cbegin(), surface.cend(), isKana))
      reading += KanaReading::katakana(surface);
    else
      return {};
  }
  return reading;
}

QString readingOf(const QString& text) {
  MeCab::Tagger* reader = tagger();
  if (!reader || text.isEmpty()) return {};
  const QByteArray utf8 = text.toUtf8();
  return readingOf(reader->parseToNode(utf8.constData(), size_t(utf8.size())));
}

// The reading of a family or given name: among the likeliest parses the first that reads it as a
// person's name of that kind (陽子 is a proton, ヨウシ, before it is a woman, ヨウコ), else the
// likeliest (or nothing, when only a name will do).
QString readingOfName(const QString& text, const char* nameKind, bool onlyAsName = false) {
  MeCab::Tagger* reader = tagger();
  if (!reader || text.isEmpty()) return {};
  const QByteArray utf8 = text.toUtf8();
  if (!reader->parseNBestInit(utf8.constData(), size_t(utf8.size()))) return onlyAsName ? QString() : readingOf(text);
  QString likeliest;
  for (int parse = 0; parse < 5; ++parse) {
    const MeCab::Node* node = reader->nextNode();
    if (!node) break;
    bool isName = false;
    const QString reading = readingOf(node, nameKind, &isName);
    if (isName && !reading.isEmpty()) return reading;
    if (parse == 0) likeliest = reading;
  }
  return onlyAsName ? QString() : likeliest;
}

// Given names are also written in kana, often as a word (さくら, ひかり): two to four kana that the
// dictionary takes for one known word. A misread kana name falls apart into pieces (さくぐら).
bool isKanaGivenName(const QString& text) {
  MeCab::Tagger* reader = tagger();
  if (!reader || text.size() < 2 || text.size() > 4 || !std::all_of(text.cbegin(), text.cend(), isKana)) return false;
  const QByteArray utf8 = text.toUtf8();
  const MeCab::Node* node = reader->parseToNode(utf8.constData(), size_t(utf8.size()));
  int words = 0;
  for (; node; node = node->next)
    if (node->stat != MECAB_BOS_NODE && node->stat != MECAB_EOS_NODE) {
      if (node->stat != MECAB_NOR_NODE) return false;
      ++words;
    }
  return words == 1;
}

// Kana brought to one form with those the reader takes them for: voiced and plain kana, シ ン ツ ソ,
// and the kanji and marks that look like katakana (力 カ, 口 ロ, 一 ー).
QString lookAlike(const QString& kana) {
  QString plain = kana.normalized(QString::NormalizationForm_D);
  plain.remove(QChar(0x3099)).remove(QChar(0x309A));
  static const QHash<QChar, QChar> same = {{u'ン', u'シ'}, {u'ツ', u'シ'}, {u'ソ', u'シ'}, {u'力', u'カ'},
                                           {u'口', u'ロ'}, {u'工', u'エ'}, {u'二', u'ニ'}, {u'八', u'ハ'},
                                           {u'卜', u'ト'}, {u'夕', u'タ'}, {u'一', u'ー'}};
  for (QChar& c : plain) c = same.value(c, c);
  return plain;
}

// What the dictionary's likeliest parse of the text costs: the less, the likelier the text.
long costOf(const QString& text) {
  MeCab::Tagger* reader = tagger();
  const QByteArray utf8 = text.toUtf8();
  for (const MeCab::Node* node = reader->parseToNode(utf8.constData(), size_t(utf8.size())); node; node = node->next)
    if (node->stat == MECAB_EOS_NODE) return node->cost;
  return 0;
}

}  // namespace

namespace KanaReading {

QString katakana(const QString& text) {
  QString made = text;
  for (QChar& c : made)
    if (c >= u'\u3041' && c <= u'\u3096') c = QChar(c.unicode() + 0x60);
  return made;
}

bool available() { return tagger() != nullptr; }

QString withNameSpace(const QString& name) {
  MeCab::Tagger* reader = tagger();
  if (!reader || name.contains(u' ') || name.size() < 2) return name;
  const QByteArray utf8 = name.toUtf8();
  const MeCab::Node* first = reader->parseToNode(utf8.constData(), size_t(utf8.size()));
  if (first && first->stat == MECAB_BOS_NODE) first = first->next;
  if (!first || first->stat == MECAB_EOS_NODE || !first->next || first->next->stat == MECAB_EOS_NODE) return name;
  const QStringList features = QString::fromUtf8(first->feature).split(u',');
  if (features.size() < 4 || features[2] != QStringLiteral("人名") || features[3] != QStringLiteral("姓")) return name;
  const qsizetype familyLength = QString::fromUtf8(first->surface, first->length).size();
  return name.left(familyLength) + u' ' + name.mid(familyLength);
}

QString ofName(const QString& name) {
  QStringList parts;
  for (const QString& part : name.split(u' ', Qt::SkipEmptyParts)) {
    const QString reading = readingOfName(part, parts.isEmpty() ? "姓" : "名");
    if (reading.isEmpty()) return {};
    parts << reading;
  }
  return parts.join(u' ');
}

bool isPersonName(const QString& name) {
  const QStringList parts =
      (name.count(u' ') == 1 ? name : withNameSpace(QString(name).remove(u' '))).split(u' ', Qt::SkipEmptyParts);
  return parts.size() == 2 && !readingOfName(parts[0], "姓", true).isEmpty() &&
         (!readingOfName(parts[1], "名", true).isEmpty() || isKanaGivenName(parts[1]));
}

QString nameSpaced(const QString& name) {
  const qsizetype spaces = name.count(u' ');
  const QString joined = QString(name).remove(u' ');
  if (spaces >= 2) return withNameSpace(joined);
  const bool splitOtherwise = spaces == 1 && !isPersonName(name) && isPersonName(withNameSpace(joined));
  return splitOtherwise ? joined : name;
}

QString readingSpaced(const QString& reading, const QString& familyReading) {
  const qsizetype spaces = reading.count(u' ');
  const QString joined = QString(reading).remove(u' ');
  if (spaces == 0) return reading;
  if (!familyReading.isEmpty() && joined.startsWith(familyReading))
    return familyReading + u' ' + joined.mid(familyReading.size());
  return spaces >= 2 ? joined : reading;
}

QString mended(const QString& reading, const QString& name) {
  const QStringList nameParts = name.split(u' ', Qt::SkipEmptyParts);
  if (nameParts.size() != 2) return reading;
  const QStringList known = {readingOfName(nameParts[0], "姓"), readingOfName(nameParts[1], "名")};
  QStringList parts = reading.split(u' ', Qt::SkipEmptyParts);
  if (parts.size() == 1 && !known[0].isEmpty() && lookAlike(reading).startsWith(lookAlike(known[0])) &&
      reading.size() > known[0].size())
    parts = QStringList{reading.left(known[0].size()), reading.mid(known[0].size())};
  if (parts.size() != 2) return reading;
  for (qsizetype i = 0; i < 2; ++i)
    if (!known[i].isEmpty() && lookAlike(parts[i]) == lookAlike(known[i])) parts[i] = known[i];
  return parts.join(u' ');
}

bool isReadingOfName(const QString& kana, const QString& name) {
  const QString family = withNameSpace(QString(name).remove(u' ')).section(u' ', 0, 0);
  const QString familyReading = readingOfName(family, "姓", true);
  const QString printed = lookAlike(katakana(QString(kana).remove(u' ')));
  return !familyReading.isEmpty() && family.size() < name.size() - name.count(u' ') &&
         printed.size() > familyReading.size() && printed.startsWith(lookAlike(familyReading));
}

bool isReadingOfCompany(const QString& kana, const QString& company) {
  const QString reading = ofCompany(company);
  return !reading.isEmpty() && lookAlike(katakana(QString(kana).remove(u' '))) == lookAlike(reading);
}

QString likelierSpelling(const QString& text) {
  static const QString alike = QStringLiteral("土士圭");
  // Less than this is no clear difference: the costs of one word's parses differ by a few hundred.
  constexpr long kClearlyLikelier = 500;
  if (!tagger() || std::none_of(text.cbegin(), text.cend(), [](QChar c) { return alike.contains(c); })) return text;
  QString best = text;
  long bestCost = costOf(text);
  for (qsizetype i = 0; i < best.size(); ++i) {
    if (!alike.contains(best[i])) continue;
    const QChar printed = best[i];
    QChar chosen = printed;
    for (const QChar other : alike) {
      best[i] = other;
      if (const long cost = costOf(best); other != printed && cost < bestCost - kClearlyLikelier)
        bestCost = cost, chosen = other;
    }
    best[i] = chosen;
  }
  return best;
}

QString ofCompany(const QString& company) {
  static const QRegularExpression legalForm(QStringLiteral("株式会社|有限会社|合同会社|合資会社|\\(株\\)|（株）|㈱"));
  QString name = company;
  name.remove(legalForm);
  name.remove(u' ');
  return readingOf(name);
}

}  // namespace KanaReading
