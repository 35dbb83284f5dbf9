// The name, its reading and the memo: what is left of a card's lines once the fields with marks of
// their own (numbers, addresses, the company, department and title) are taken.
#include <QRegularExpression>
#include <algorithm>
#include <functional>

#include "FieldClassifierSupport.h"
#include "KanaReading.h"

namespace FieldClassifier::Support {
namespace {

constexpr float kLeastReadingConfidence = 85;

// A line of small print taken as a reading: marks the reader made of specks between its words are
// spaces, and a kanji it made of a speck just before the kana is dropped ("人ムラカミ, トモコ"),
// unless it may be a misread katakana (二 for ニ; a dash may be one too).
QString asReading(const QString& text) {
  QString reading = squeezed(QString(text).replace(pattern("[,、。.]"), QStringLiteral(" ")));
  return reading.remove(pattern("^(?![二力口工八卜夕一])\\p{Han}\\s*(?=\\p{Katakana}{2})"));
}

// A name the dictionary knows once a kana before it is dropped: a piece of the furigana above it that
// the page reading ran into its row ("る加藤 真理子").
QString withoutKanaBefore(const QString& name) {
  if (name.size() < 3 || !name.left(1).contains(pattern("[\\p{Hiragana}\\p{Katakana}]")) ||
      KanaReading::isPersonName(name))
    return name;
  const QString rest = name.mid(1).trimmed();
  return rest.contains(pattern("^[\\p{Han}々]")) && KanaReading::isPersonName(QString(rest).remove(u' ')) ? rest : name;
}

// Below this a line left over is taken for the reader's guess at a logo, a rule or a picture.
constexpr float kLeastMemoConfidence = 75;

}  // namespace

// The reading printed small beside a name or a company, above it or in the column to its right,
// taken out of what is left: one line, or one over each part of the name (furigana over the family
// and the given name), joined in their order. Small print is often misread: an unsure reading is
// left for the dictionary to make.
void takeReadingBeside(QList<Left>& left, const TextLine& of, int type, Fields& fields) {
  QList<qsizetype> beside;
  for (qsizetype i = 0; i < left.size(); ++i) {
    const TextLine& line = *left[i].line;
    if (&line == &of || !isKana(asReading(left[i].text)) || line.charSize >= of.charSize * 0.7) continue;
    const int distance = of.vertical ? line.box.left() - of.box.right() : of.box.top() - line.box.bottom();
    const QRect along = of.box.adjusted(-of.charSize, -of.charSize, of.charSize, of.charSize);
    const bool alongside = of.vertical ? line.box.top() <= along.bottom() && line.box.bottom() >= along.top()
                                       : line.box.left() <= along.right() && line.box.right() >= along.left();
    if (alongside && distance >= -of.charSize / 4 && distance < of.charSize * 1.5) beside << i;
  }
  if (beside.isEmpty()) return;
  auto position = [&](qsizetype i) { return of.vertical ? left[i].line->box.top() : left[i].line->box.left(); };
  std::sort(beside.begin(), beside.end(), [&](qsizetype a, qsizetype b) { return position(a) < position(b); });
  QStringList parts;
  bool sure = true;
  for (const qsizetype i : beside) {
    parts << asReading(left[i].text);
    sure = sure && left[i].line->confidence >= kLeastReadingConfidence;
  }
  if (sure) put(fields, type, parts.join(u' '));
  std::sort(beside.begin(), beside.end(), std::greater<>());
  for (const qsizetype i : beside) left.removeAt(i);
}

// A reading printed away from its name or company (at the card's foot, beside the name's family
// half only) is known by what it reads: taken when the field is still empty.
void takeReadingElsewhere(QList<Left>& left, int of, int type, Fields& fields) {
  if (!fields.contains(of) || fields.contains(type)) return;
  for (qsizetype i = 0; i < left.size(); ++i) {
    const QString reading = asReading(left[i].text);
    if (isKana(reading) && left[i].line->confidence >= kLeastReadingConfidence &&
        (type == kNameReading ? KanaReading::isReadingOfName(reading, fields[of])
                              : KanaReading::isReadingOfCompany(reading, fields[of]))) {
      put(fields, type, reading);
      left.removeAt(i);
      return;
    }
  }
}

void takeNameAndReading(QList<Left>& left, Fields& fields) {
  qsizetype best = -1;
  for (qsizetype i = 0; i < left.size(); ++i)
    if (looksLikeName(left[i].text) && !isKana(left[i].text) &&
        (best < 0 || left[i].line->charSize > left[best].line->charSize))
      best = i;
  if (best < 0) return;
  const TextLine& name = *left[best].line;
  // The page reading may run a name and the reading printed level with it into one line.
  const QRegularExpressionMatch withReading =
      pattern("^([\\p{Han}々][\\p{Han}々 ]*[\\p{Han}々])\\s*"
              "([\\p{Katakana}\\p{Hiragana}][\\p{Katakana}\\p{Hiragana}ー ]+)$")
          .match(left[best].text);
  if (withReading.hasMatch() && KanaReading::isReadingOfName(withReading.captured(2), withReading.captured(1))) {
    put(fields, kName, withReading.captured(1));
    put(fields, kNameReading, withReading.captured(2));
  } else {
    put(fields, kName, withoutKanaBefore(left[best].text));
  }
  left.removeAt(best);
  takeReadingBeside(left, name, kNameReading, fields);
}

// What is left for the memo: words read with confidence; not a name of two words in Latin letters
// beside a Japanese one, nor a company's name in Latin letters beside a Japanese one (their
// translations: Tomoko YAMAMOTO, Aoba Realty Ltd.); not the name's or the company's reading printed
// a second time; not a label left without its value (F A X); nor a word in capitals alone (a
// logo's letters, MINATO).
bool isMemo(const Left& rest, const Fields& fields) {
  // Words, not letters and marks the reader made of a picture (PF. M., +P HK): a word of three
  // Latin letters or more, or two Japanese characters.
  const bool words = rest.text.contains(pattern("[A-Za-z]{3}|[\\p{Han}\\p{Hiragana}\\p{Katakana}ー々]{2}"));
  if (!isText(rest.text) || !words || rest.line->confidence < kLeastMemoConfidence) return false;
  const bool translatedName = isJapanese(fields.value(kName)) && !isJapanese(rest.text) &&
                              looksLikeName(rest.text) && rest.text.count(u' ') == 1;
  const bool translatedCompany =
      isJapanese(fields.value(kCompany)) && !isJapanese(rest.text) && rest.text.contains(pattern(kCompanyMark));
  const QString reading = asReading(rest.text);
  const bool aReading = isKana(reading) && (KanaReading::isReadingOfName(reading, fields.value(kName)) ||
                                            KanaReading::isReadingOfCompany(reading, fields.value(kCompany)));
  const bool aLabel = withoutLeftovers(QString(rest.text).remove(u' ')).isEmpty();
  if (translatedName || translatedCompany || aReading || aLabel) return false;
  return !rest.text.contains(pattern("^[A-Z]{3,12}$"));
}

}  // namespace FieldClassifier::Support
