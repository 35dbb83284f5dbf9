#include "FieldClassifier.h"

#include <QRegularExpression>
#include <utility>

#include "FieldClassifierSupport.h"
#include "KanaReading.h"

namespace FieldClassifier::Support {

using Pattern = QRegularExpression;

// Each pattern is compiled once per thread.
const Pattern& pattern(const QString& text) {
  thread_local QHash<QString, Pattern> made;
  auto found = made.find(text);
  if (found == made.end()) found = made.insert(text, Pattern(text, Pattern::UseUnicodePropertiesOption));
  return *found;
}
const Pattern& pattern(const char* text) { return pattern(QString::fromUtf8(text)); }

QString squeezed(QString text) { return text.replace(pattern("\\s+"), QStringLiteral(" ")).trimmed(); }

// Takes the first match of the pattern out of the text, leaving a space where it was.
QString take(QString& text, const Pattern& what, int group = 0) {
  const QRegularExpressionMatch match = what.match(text);
  if (!match.hasMatch()) return {};
  const QString found = match.captured(group);
  text.replace(match.capturedStart(), match.capturedLength(), QStringLiteral(" "));
  text = squeezed(text);
  return found;
}

// Spaces the reader puts between Japanese characters, or between them and digits, are no part of
// the text ("梅田センタービル 6 階").
QString closedUp(const QString& text) {
  return QString(text).remove(
      pattern("(?<=[\\p{Han}\\p{Hiragana}\\p{Katakana}ー々]) (?=[\\p{Han}\\p{Hiragana}\\p{Katakana}ー々\\d])|"
              "(?<=\\d) (?=[\\p{Han}\\p{Hiragana}\\p{Katakana}])"));
}

// Japanese print sets a space only where a part of a field ends: between a company's name and its
// legal form, after a department or a title held with another, before a building's floor. Any other
// space next to a Japanese character in these fields is taken for the wide gap a narrow character
// leaves (ト, い), and closed up; an address has none. (A name's space is the print's own.)
QString withSpacesWhereTheyBelong(int type, const QString& value) {
  const char* kept = nullptr;
  switch (type) {
    case kCompany:
      kept =
          "(?<=株式会社|有限会社|合同会社|合資会社|\\(株\\)|（株）|㈱) | "
          "(?=株式会社|有限会社|合同会社|合資会社|\\(株\\)|（株）|㈱)";
      break;
    case kDepartment:
      kept = "(?<=部|課|室|センター|グループ|支店|営業所|チーム|事業部) ";
      break;
    case kTitle:
      kept = "(?<=取締役|社長|会長|部長|課長|次長|役員|代表|専務|常務|室長|所長|理事|顧問) ";
      break;
    case kBuilding:
      kept = " (?=(\\d+|[一二三四五六七八九十]+)\\s*(F|階)$)";
      break;
    case kAddress:
    case kCompanyReading:  // one word; kana leave wide gaps of their own
      kept = "(?!)";
      break;
    default:
      return value;
  }
  auto wide = [](QChar c) { return c.unicode() >= 0x2E80; };
  QString closed;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const bool closedUp =
        value[i] == u' ' && i > 0 && i + 1 < value.size() && (wide(value[i - 1]) || wide(value[i + 1])) &&
        !pattern(kept).match(value, i, Pattern::NormalMatch, Pattern::AnchorAtOffsetMatchOption).hasMatch();
    if (!closedUp) closed += value[i];
  }
  return closed;
}

bool isJapanese(const QString& text) { return text.contains(pattern("[\\p{Han}\\p{Hiragana}\\p{Katakana}]")); }

// Whether the field is still open to a value: the first value found takes it, but on a card printed
// in both languages a company, a department or a title in Japanese takes the place of one in English
// (the Japanese is the card's own; the English its translation).
bool isOpen(const Fields& fields, int type, const QString& value) {
  const bool bilingual = type == kCompany || type == kDepartment || type == kTitle;
  return !fields.contains(type) || (bilingual && !isJapanese(fields.value(type)) && isJapanese(value));
}

// A value without a letter or a digit ("|", "。") is the reader's specks, not a field.
void put(Fields& fields, int type, const QString& value) {
  const QString clean = withSpacesWhereTheyBelong(type, squeezed(value));
  if (clean.contains(pattern("[\\p{L}\\p{N}]")) && isOpen(fields, type, clean)) fields.insert(type, clean);
}

// Labels left without their value, and separators, are no part of any field.
QString withoutLeftovers(QString text) {
  text.remove(pattern(
      "(?i)(\\b(e-?mail|mail|url|web(site)?|hp|t ?el|phone|f ?ax|mob(ile)?|cell)\\b|電話|携帯|ファックス|直通|メール|ホームページ)\\s*[.:]?"));
  // Separators, but not the colon of a time (9:00).
  text.remove(pattern("[〒|｜/]|(?<!\\d)[:：]|[:：](?!\\d)"));
  // Specks the reader made into marks standing apart, or at either end of the line.
  text.remove(pattern("(?<![\\w.])[_~〜=*'`・]+|[_~〜=*'`・]+(?![\\w])"));
  return squeezed(text);
}

// What is left of a line when it is worth keeping: letters or characters, not the reader's specks.
bool isText(const QString& text) {
  const qsizetype letters = text.count(pattern("[\\p{L}\\p{N}]"));
  return letters >= 3 && letters * 2 >= text.size();
}

// E-mail and web addresses: the reader often puts a space after their dots.
void takeAddresses(QString& line, Fields& fields) {
  // A label before an e-mail address ("E. name@…", "Mail: name@…") is no part of it.
  QString joined = QString(line).remove(
      pattern("(?i)(?<![\\w.])(e-?mail|mail|e)\\s*[.:：]\\s*(?=[A-Za-z0-9._%+-]+\\s*@)"));
  // Dots read as commas first, so that the spaces after them are closed up with the others.
  joined.replace(pattern("(?i)(?<=www),|(?<=\\.co),|,\\s*(?=(co|com|jp|net|org)\\b)"), QStringLiteral("."));
  joined.replace(pattern("\\s*([.@])\\s*(?=[A-Za-z0-9])"), QStringLiteral("\\1"));
  joined.replace(pattern("(?i)\\b(https?)\\s*:\\s*/\\s*/?\\s*"), QStringLiteral("\\1://"));
  // A dot read as a comma, and a name split in two, before the @.
  joined.replace(pattern("(?<=[A-Za-z0-9])\\s*,\\s*(?=[A-Za-z0-9._-]*@)"), QStringLiteral("."));
  // (A number just before it, as of an address on the same row, is not a part of it.)
  const QRegularExpressionMatch split =
      pattern("(?<![\\w-])([a-z0-9]{0,11}[a-z][a-z0-9]*) ([a-z0-9._-]+@)").match(joined);
  if (split.hasMatch() && !split.captured(1).contains(pattern("^(e?mail|e)$")))
    joined.replace(split.capturedStart(), split.capturedLength(), split.captured(1) + split.captured(2));
  // A host name split in two after the @ or the www. (not two addresses side by side).
  const Pattern& splitHost = pattern(
      "(?:@|www\\.|://)[A-Za-z0-9.-]+(?<!\\.jp|\\.com|\\.net|\\.org)"
      "(?: (?!www\\.|https?:)[A-Za-z0-9-]+){1,3}\\.[A-Za-z0-9.-]*[A-Za-z](?![\\w@.-])");
  for (QRegularExpressionMatch split; (split = splitHost.match(joined)).hasMatch();)
    joined.replace(split.capturedStart(), split.capturedLength(), split.captured().remove(u' '));
  // Letters the reader mistakes in host names: an o read as a zero, jp as ip, a hyphen as a tilde.
  joined.replace(pattern("(?<=\\.)c?c0(?=[.m\\s]|$)"), QStringLiteral("co"));
  joined.replace(pattern("\\.j?[ij]p(?=[\\s/]|$)"), QStringLiteral(".jp"));
  joined.replace(pattern("(?<=[a-z0-9])[~〜](?=[a-z0-9-]+\\.)"), QStringLiteral("-"));
  // The dot before a host name's last part is small and often lost: ".cojp" is ".co.jp", and a host
  // with no dot at all ("fujimi-shojijp") had one before its top-level domain.
  joined.replace(pattern("(?<=[a-z0-9]\\.)(co|ne|or|ac|go|ed|gr|lg)jp(?=[\\s/]|$)"), QStringLiteral("\\1.jp"));
  joined.replace(pattern("(?i)(?<=@|www\\.|://)([a-z0-9-]+?[a-z0-9])(jp|com|net|org)(?=[\\s/]|$)"),
                 QStringLiteral("\\1.\\2"));
  const QString mail = take(joined, pattern("[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+"));
  if (!mail.isEmpty()) put(fields, kMail, mail.toLower()), line = joined;
  const QString web = take(joined, pattern("(?i)(https?://[^\\s]+|www\\.[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+(/[^\\s]*)?)"));
  if (!web.isEmpty()) {
    // Host names have no capitals; the reader sees l as L.
    const qsizetype path =
        web.indexOf(u'/', web.indexOf(QStringLiteral("//")) + 2 * web.contains(QStringLiteral("//")));
    put(fields, kWeb, path < 0 ? web.toLower() : web.left(path).toLower() + web.mid(path));
    line = joined;
  }
}

// A mobile number begins 070, 080 or 090; from abroad +81 70, +81 (0)90 and the like.
bool isMobile(const QString& number) {
  QString digits = QString(number).remove(pattern("\\D"));
  if (number.startsWith(u'+') && digits.startsWith(QStringLiteral("81"))) digits = digits.mid(2);
  if (!digits.startsWith(u'0')) digits.prepend(u'0');
  return digits.contains(pattern("^0[789]0"));
}

// In a vertical column the dashes of a number stand upright, and the reader takes them for ones:
// 011-438-2187 comes out as 011143812187. A run of digits two too long for a Japanese number (ten
// digits, eleven for a mobile) with ones where its dashes belong is given its dashes back. The
// area code is two digits for Tokyo and Osaka (03, 06), three otherwise, as most are.
QString withUprightDashes(const QString& line) {
  QString mended = line;
  QRegularExpressionMatchIterator runs = pattern("(?<!\\d)0\\d{11,12}(?!\\d)").globalMatch(line);
  QList<QRegularExpressionMatch> found;
  while (runs.hasNext()) found.prepend(runs.next());  // from the end, so that earlier places stay put
  for (const QRegularExpressionMatch& run : found) {
    const QString digits = run.captured(0);
    const bool mobile = digits.size() == 13 && isMobile(digits);
    const bool tokyoOrOsaka = digits.startsWith(QStringLiteral("03")) || digits.startsWith(QStringLiteral("06"));
    const qsizetype area = !mobile && tokyoOrOsaka ? 2 : 3;
    const qsizetype middle = mobile ? 4 : 6 - area;
    const qsizetype second = area + 1 + middle;
    if (digits.size() != (mobile ? 13 : 12) || digits[area] != u'1' || digits[second] != u'1') continue;
    mended.replace(run.capturedStart(), digits.size(),
                   digits.left(area) + u'-' + digits.mid(area + 1, middle) + u'-' + digits.mid(second + 1));
  }
  return mended;
}

// A telephone number as printed: area code, exchange and line, the groups set apart by dashes,
// dots, spaces or brackets (03-1234-5678, 03.1234.5678, (03) 1234-5678, 03(1234)5678), perhaps
// dialled from abroad (+81 3 1234 5678, +81 (0)3-1234-5678).
const char* const kNumber =
    "(?<![\\d+])(\\+\\d{1,3}[ .-]?(\\(0\\) ?)?)?(\\(\\d{1,5}\\) ?|\\d{1,5}([ .-]|(?=\\()))(\\(\\d{1,4}\\) ?|\\d{1,4}[ .-])"
    "\\d{3,4}(?!\\d)";

// Phone, fax and mobile numbers, each typed by the label before it or, without one, by the number.
// A number labelled for both (Tel/Fax) is both.
void takeNumbers(QString& line, Fields& fields) {
  // A Japanese number begins with 0 at home and +81 from abroad: a + read as a 1 at a number's start
  // ("181-3-…", not the 1812 of 841-1812) is put back, and so is the 0 the reader lost before a
  // mobile's 70, 80 or 90 ("90-1234-5678").
  line.replace(pattern("(?<![\\d+().-])181(?=[ .-]?(\\(0\\))?\\s*[1-9])"), QStringLiteral("+81"));
  line.replace(pattern("(?<![\\d+)]|81[ .-])(?=[789]0([ .-])\\d{4}\\1\\d{4}(?!\\d))"), QStringLiteral("0"));
  QRegularExpressionMatchIterator matches = pattern(kNumber).globalMatch(line);
  QString rest;
  qsizetype from = 0;
  while (matches.hasNext()) {
    const QRegularExpressionMatch match = matches.next();
    const QString number = match.captured(0).trimmed();
    if (number.count(pattern("\\d")) < 9) continue;
    const QString label = line.mid(from, match.capturedStart() - from);
    rest += QString(label).remove(pattern("代表|直通")) + u' ';
    from = match.capturedEnd();
    // The label's words as the reader may have spaced them ("TE L/F A X"), or its letter alone.
    const QString words = QString(label).remove(u' ');
    const bool fax =
        words.contains(pattern("(?i)(fax|ファックス)")) || label.contains(pattern("(?i)(^|\\s)F\\s*[.:]?\\s*$"));
    const bool phone = words.contains(pattern("(?i)(tel|phone|電話|代表|直通)")) ||
                       label.contains(pattern("(?i)(^|\\s)[TP]\\s*[.:]?\\s*$"));
    int type = kPhone;
    if (fax && phone) put(fields, kPhone, number);
    if (fax)
      type = kFax;
    else if (words.contains(pattern("(?i)(mobile|cell|携帯)")) ||
             label.contains(pattern("(?i)(^|\\s)M\\s*[.:]?\\s*$")) || isMobile(number))
      type = kMobile;
    if (type == kPhone && fields.contains(kPhone) && !phone) type = kFax;
    put(fields, type, number);
  }
  if (from == 0) return;
  line = squeezed(rest + line.mid(from));
}

// The postal mark is often read as a similar character: 了, 干, T or 7.
const char* const kPostal = "(?<![\\d-])(〒|了|干|T|7(?=\\d{3}-))?\\s*(\\d{3})\\s*-\\s*(\\d{4})(?![\\d-])";
const char* const kPrefectures[] = {"北海道", "青森県", "岩手県", "宮城県", "秋田県", "山形県",   "福島県", "茨城県",
                                    "栃木県", "群馬県", "埼玉県", "千葉県", "東京都", "神奈川県", "新潟県", "富山県",
                                    "石川県", "福井県", "山梨県", "長野県", "岐阜県", "静岡県",   "愛知県", "三重県",
                                    "滋賀県", "京都府", "大阪府", "兵庫県", "奈良県", "和歌山県", "鳥取県", "島根県",
                                    "岡山県", "広島県", "山口県", "徳島県", "香川県", "愛媛県",   "高知県", "福岡県",
                                    "佐賀県", "長崎県", "熊本県", "大分県", "宮崎県", "鹿児島県", "沖縄県"};

// The address from its prefecture on, with what the reader put before it dropped, and a
// prefecture misread in one character put right (呈岡県 → 福岡県, by the city that follows).
QString fromPrefecture(const QString& address) {
  const QString start = address.left(6);
  for (const char* name : kPrefectures)
    if (const qsizetype at = start.indexOf(QString::fromUtf8(name)); at >= 0) return address.mid(at);
  QString best;
  for (const char* name : kPrefectures) {
    const QString prefecture = QString::fromUtf8(name);
    for (qsizetype at = 0; at <= 2 && at + prefecture.size() <= address.size(); ++at) {
      int differences = 0;
      for (qsizetype i = 0; i < prefecture.size(); ++i) differences += address[at + i] != prefecture[i];
      if (differences != 1 || address[at + prefecture.size() - 1] != prefecture.back()) continue;
      const QString rest = address.mid(at + prefecture.size());
      const QString fixed = prefecture + rest;
      if (best.isEmpty() || rest.startsWith(prefecture.chopped(1))) best = fixed;
    }
  }
  return best.isEmpty() ? address : best;
}

const char* const kPrefecture = "(東京都|北海道|(大阪|京都)府|..?.県)";
const char* const kBuildingWord =
    "(ビル|タワー|ハウス|マンション|センター|\\d+階|\\d+F\\b|Bldg\\.?|Building|Tower|Floor)";

// Where the block numbers of a Japanese address end (after its town: 4丁目17-7, 2丁目4番2号,
// 一丁目二十三番十八号, 1番地の2, with any spaces the reader set in them), or 0 when the line has
// none. Numbers in kanji are block numbers only with a block word (丁目, 番地, 号) or at the end of
// the line: 一番町 and 南一条 are towns.
qsizetype endOfBlockNumbers(const QString& line) {
  static const QString number = QStringLiteral("(?:\\d+|[〇一二三四五六七八九十百](?:\\s?[〇一二三四五六七八九十百])*)");
  static const QString blocks =
      QStringLiteral("%1(?:\\s*(?:丁\\s*目|番\\s*地|番|号|-|の)+\\s*%1)*(?:\\s*(?:丁\\s*目|番\\s*地|番|号))?")
          .arg(number);
  const QRegularExpressionMatch town = pattern("(都|道|府|県|市|区|町|村|郡)").match(line);
  if (!town.hasMatch()) return 0;
  QRegularExpressionMatchIterator runs = pattern(blocks).globalMatch(line, town.capturedEnd());
  while (runs.hasNext()) {
    const QRegularExpressionMatch run = runs.next();
    const QString text = run.captured();
    const bool atEnd = line.mid(run.capturedEnd()).trimmed().isEmpty();
    if (text.contains(pattern("\\d")) || text.contains(pattern("丁\\s*目|番\\s*地|号")) || atEnd)
      return run.capturedEnd();
  }
  return 0;
}

extern const char* const kCompanyMark =
    "(株式会社|有限会社|合同会社|合資会社|（株）|\\(株\\)|㈱|\\bInc\\.?|\\bCo\\.,?\\s*Ltd\\.?|\\bCorporation\\b|"
    "\\bCorp\\.|\\bLtd\\.|\\bLLC\\b|\\bK\\.K\\.)";

// Where the first prefecture's name stands in the line, or -1.
qsizetype prefectureAt(const QString& line) {
  qsizetype first = -1;
  for (const char* name : kPrefectures)
    if (const qsizetype at = line.indexOf(QString::fromUtf8(name)); at >= 0 && (first < 0 || at < first)) first = at;
  return first;
}

// The postal code, and the address (and building) written after it or on a line of its own.
bool takePostalAndAddress(QString& line, Fields& fields) {
  bool found = false;
  const QString code = take(line, pattern(kPostal));
  if (!code.isEmpty()) {
    const QRegularExpressionMatch parts = pattern("(\\d{3})\\s*-\\s*(\\d{4})$").match(code);
    put(fields, kPostalCode, parts.captured(1) + u'-' + parts.captured(2));
    found = true;
  }
  line.remove(pattern("(?i)[, ]*\\bJapan\\b\\.?"));
  line = squeezed(line);
  if (fields.contains(kAddress)) return found;
  // A company's name that the reader ran into the address beside it ("有限会社東邦精機大阪府…") is
  // the company.
  if (const qsizetype at = prefectureAt(line); at > 0 && line.left(at).contains(pattern(kCompanyMark))) {
    put(fields, kCompany, line.left(at));
    line = line.mid(at);
  }
  // Japanese: prefecture, city and town, then the block numbers; the building follows them.
  const qsizetype blockEnd = endOfBlockNumbers(line);
  const bool english =
      line.contains(pattern("^\\d+(-\\d+)+\\s+[A-Z]")) || line.contains(pattern("(?i)-(ku|shi|cho|machi)\\b"));
  if (blockEnd > 0 && (line.contains(pattern(kPrefecture)) || found)) {
    // The reader takes 千 for 干, which no place name has but a tideland (干潟).
    put(fields, kAddress, fromPrefecture(line.left(blockEnd)).replace(pattern("干(?!潟)"), QStringLiteral("千")));
    // What follows the block numbers is the building, when it is more than labels and specks.
    if (const QString building = withoutLeftovers(line.mid(blockEnd));
        isText(building) || building.contains(pattern(kBuildingWord)))
      put(fields, kBuilding, building);
    line.clear();
    return true;
  }
  if (english) {
    // A building named after the city, on the same line ("…, Nagoya Chuo Daiichi Bldg. 13F"): the
    // city is one word after the last comma.
    const QRegularExpressionMatch building = pattern(
        QStringLiteral("(?<=,)\\s*[A-Z][\\w-]*\\s+((?:[A-Z][\\w.-]*\\s+)*%1(?:\\s+\\d+F|\\s+\\d+(?:st|nd|rd|th)\\s+Floor)?)$")
            .arg(QString::fromUtf8(kBuildingWord)))
        .match(line);
    // A building after the address that begins with its floor ("…, Hiroshima 2F, Nishikicho Bldg.").
    const QRegularExpressionMatch fromFloor =
        pattern("\\s((?:\\d+F|\\d+(?:st|nd|rd|th)\\s+Floor),\\s*[A-Z][\\w.-]*(?:\\s+[A-Z][\\w.-]*)*)$").match(line);
    const QRegularExpressionMatch& found = fromFloor.hasMatch() ? fromFloor : building;
    put(fields, kAddress, found.hasMatch() ? line.left(found.capturedStart(1)).trimmed() : line);
    if (found.hasMatch()) put(fields, kBuilding, found.captured(1));
    line.clear();
    return true;
  }
  return found;
}


// Titles, alone or held together (専務取締役, 取締役兼部長), in Japanese, katakana or English.
const char* const kTitleWord =
    "(代表取締役社長|代表取締役|取締役|副社長|社長|会長|専務|常務|執行役員|監査役|相談役|顧問|参与|参事|理事|"
    "副部長|部長代理|部長|次長|課長補佐|課長代理|課長|係長|主任研究員|研究員|主任|主査|主幹|室長|所長|支店長|支社長|"
    "工場長|店長|局長|センター長|技師|代表|秘書|担当|教授|准教授|講師|弁護士|税理士|公認会計士|会計士|司法書士|"
    "行政書士|弁理士|医師|薬剤師|"
    "[\\p{Katakana}ー・]*(マネージャー|マネジャー|リーダー|エンジニア|デザイナー|ディレクター|プロデューサー|"
    "コンサルタント|スペシャリスト|アナリスト|プランナー|アーキテクト|アシスタント|チーフ)|"
    "(?i:\\b(manager|director|engineer|president|officer|ceo|cto|cfo|coo|chief|head|lead|specialist|consultant|"
    "representative|executive|designer|architect|partner|founder|analyst|planner|producer|assistant|"
    "associate|researcher|scientist|attorney|accountant|(senior |junior )?staff)\\b))"
    "(\\s*(兼|・)?\\s*"
    "(取締役|社長|会長|専務|常務|執行役員|部長|次長|課長|係長|主任|研究員|室長|所長|支店長|担当))*";
const char* const kDepartmentWord =
    "((部|課|室|本部|事業部|センター|グループ|支店|営業所|チーム)$|(?i:\\b(department|division|dept\\.?|section|"
    "group|team|office)\\b)|"
    // A company's functions, named without a word for a department.
    "^(?i:(human resources|quality assurance|quality control|general affairs|corporate planning|public relations|"
    "research (and|&) development|information systems|customer (support|service)|accounting|finance|"
    "sales|marketing|engineering|purchasing|procurement|production|logistics|legal|administration)"
    "( (and|&) [a-z]+)?)$)";

// A department or a title put in its field, unless the field is taken: a second one in the other
// language is the first's translation, and goes; one in the same language is more that the card
// says (a qualification: Certified Public Accountant), left for the memo.
bool putRole(Fields& fields, int type, const QString& value) {
  if (isOpen(fields, type, value)) return put(fields, type, value), true;
  return isJapanese(fields.value(type)) != isJapanese(value);
}

// A line of department and title words: "営業部　部長", "Sales Manager".
bool takeRole(const QString& line, Fields& fields) {
  const bool latin = !isJapanese(line);
  if (latin) {
    // A title after the department on the same line (its head word and the words that qualify it),
    // taken apart only where the department is plain: two words or more, and named so, or before a
    // title of two words or more (not Chief Technology Officer).
    const QRegularExpressionMatch both = pattern(
        "^(.+?)\\s+((?i:(?:(?:senior|junior|chief|deputy|vice|general|executive|managing|assistant|associate|"
        "principal|lead|team|project|product|account|sales|marketing|technical|regional|country)\\s+)*"
        "(?:manager|director|engineer|leader|president|officer|specialist|consultant|representative|designer|"
        "architect|analyst|planner|producer|researcher|scientist|staff)))$").match(line);
    if (both.hasMatch() && both.captured(1).contains(u' ') &&
        (both.captured(1).contains(pattern(kDepartmentWord)) || both.captured(2).contains(u' '))) {
      put(fields, kDepartment, both.captured(1));
      put(fields, kTitle, both.captured(2));
      return true;
    }
    if (line.contains(pattern(kDepartmentWord))) return putRole(fields, kDepartment, line);
    if (line.contains(pattern(kTitleWord))) return putRole(fields, kTitle, line);
    return false;
  }
  // Japanese: a department, a title, or both, however the reader spaced them ("営業部 部長", "総務 部課長").
  const QRegularExpressionMatch role =
      pattern(QStringLiteral("^(.+?(部|課|室|センター|グループ|支店|営業所|チーム))?(%1)?$")
                  .arg(QString::fromUtf8(kTitleWord)))
          .match(QString(line).remove(u' '));
  if (!role.hasMatch() || (role.captured(1).isEmpty() && role.captured(3).isEmpty())) return false;
  // The department and the title as printed, spaces and all: the line up to as many characters as
  // the department has, and the rest.
  qsizetype split = 0;
  for (qsizetype counted = 0; counted < role.captured(1).size(); ++split) counted += line[split] != u' ';
  const QString department = line.left(split), title = line.mid(split);
  if (!title.isEmpty() && (department.isEmpty() || fields.contains(kDepartment))) return putRole(fields, kTitle, title);
  put(fields, kDepartment, department);
  put(fields, kTitle, title);
  return true;
}

bool isKana(const QString& text) { return text.contains(pattern("^[\\p{Katakana}\\p{Hiragana}ー・ ]+$")); }

bool looksLikeName(const QString& text) {
  if (isJapanese(text))
    return text.contains(pattern("^[\\p{Han}\\p{Hiragana}\\p{Katakana}々ー ]{2,12}$"));
  return text.contains(pattern("^[A-Z]([a-z'.-]+|[A-Z'.-]+)( [A-Z][a-zA-Z'.-]*){1,3}$"));
}

}  // namespace FieldClassifier::Support

namespace FieldClassifier {

using namespace Support;

QString normalized(const QString& text) {
  QString folded = text.normalized(QString::NormalizationForm_KC);
  folded.replace(pattern("(?<=\\d)\\s*[ー－—–‐−一|｜]\\s*(?=\\d)"), QStringLiteral("-"));
  folded.replace(pattern("(?<=[A-Za-z0-9])\\s*[ー－—–‐−]\\s*(?=[A-Za-z0-9])"), QStringLiteral("-"));
  // A dash after katakana is the long vowel mark, after a kanji the kanji one (健一, 北一条).
  folded.replace(pattern("(?<=\\p{Katakana})\\s*-(?=\\s*\\p{Katakana}|\\s|$)"), QStringLiteral("ー"));
  folded.replace(pattern("(?<=\\p{Han})\\s*[-ー—–‐−]\\s*(?=\\p{Han}|$)"), QStringLiteral("一"));
  // Marks and kanji the reader takes for those of block numbers, among their digits: 」目 and 丁日
  // (丁目), 番25司 (番25号), 西1.8-20 (西1-8-20).
  folded.replace(pattern("(?<=\\d)\\s*[」亅]\\s*(?=目)"), QStringLiteral("丁"));
  folded.replace(pattern("(?<=\\d)\\s*丁\\s*[日月]"), QStringLiteral("丁目"));
  folded.replace(pattern("(?<=[\\p{Han}\\p{Hiragana}\\p{Katakana}]\\d)\\.(?=\\d{1,3}-\\d)|(?<=[\\p{Han}\\p{Hiragana}"
                         "\\p{Katakana}]\\d\\d)\\.(?=\\d{1,3}-\\d)"),
                 QStringLiteral("-"));
  folded.replace(pattern("(?:(?<=番\\d)|(?<=番\\d\\d)|(?<=番\\d\\d\\d))司"), QStringLiteral("号"));
  // A long vowel mark is never doubled: the reader reads a long one in some faces as two.
  folded.replace(pattern("(?<=[\\p{Katakana}])ーー+"), QStringLiteral("ー"));
  // No word begins with the long vowel mark: before a kanji it is the kanji (一級).
  folded.replace(pattern("(?<![\\p{Katakana}\\p{Hiragana}ー\\w])ー(?=\\p{Han})"), QStringLiteral("一"));
  // Among numerals in kanji the katakana ニ and ハ are the numerals they look like (二十一番, 第二).
  // (Not before more katakana: 第一ハイツ, 第一ニュータウン.)
  // (The reader may have set a space on either side.)
  for (const auto& [kana, numeral] : {std::pair(u'ニ', u'二'), std::pair(u'ハ', u'八')})
    folded.replace(pattern(QStringLiteral("(?<=[〇一二三四五六七八九十百第]|[〇一二三四五六七八九十百第] )%1(?!\\s?[\\p{Katakana}ー])|"
                                          "%1(?=\\s?([〇一二三四五六七八九十百]|丁目|番|号))")
                               .arg(QChar(kana))),
                   QString(QChar(numeral)));
  // A katakana standing alone after a kanji (建エ, 入ロ) is the kanji it looks like: katakana come
  // in words of their own.
  for (const auto& [kana, kanji] : {std::pair(u'エ', u'工'), std::pair(u'ロ', u'口'), std::pair(u'カ', u'力'),
                                    std::pair(u'タ', u'夕')})
    folded.replace(pattern(QStringLiteral("(?<=[\\p{Han}々])%1(?![\\p{Katakana}ー])").arg(QChar(kana))), QString(QChar(kanji)));
  // An O among digits, or before one where no word goes on, is a zero (O6-6907-1731).
  folded.replace(pattern("(?<=[\\d(-])[Oo](?=[\\d)-])|(?<![\\w.@])[Oo](?=\\d)"), QStringLiteral("0"));
  folded.remove(pattern("[“”\"‘’`]"));
  folded.replace(pattern("(?<=\\d)\\s*-\\s*(?=\\d)"), QStringLiteral("-"));
  folded.replace(pattern("(?<=\\d)\\s*\\.\\s+(?=\\d)|(?<=\\d)\\s+\\.\\s*(?=\\d)"), QStringLiteral("."));
  return squeezed(folded);
}

Fields classify(const CardText& card) {
  Fields fields;
  QList<Left> left;
  const TextLine* company = nullptr;
  for (const TextLine& line : card.lines) {
    QString text =
        KanaReading::likelierSpelling(line.vertical ? withUprightDashes(normalized(line.text)) : normalized(line.text));
    takeAddresses(text, fields);
    takeNumbers(text, fields);
    const bool address = takePostalAndAddress(text, fields);
    text = withoutLeftovers(text);
    if (text.isEmpty()) continue;
    if (isOpen(fields, kCompany, text) && closedUp(text).contains(pattern(kCompanyMark))) {
      // A character or two the reader made of a logo beside the name: marks, a long vowel mark or a
      // closing bracket (no word begins with one), one before a legal form that the name follows
      // (as the reader spaced it; in 花王株式会社 they are the name), one that is no Latin letter
      // before a name in Latin letters, a Latin letter or two before a Japanese name.
      text.remove(
          pattern("^[^\\p{L}\\p{N}(（]+|^ー+|^\\S?[)）」』】〕]\\s*|"
                  "^\\S{1,2}\\s*(?=(株\\s?式\\s?会\\s?社|有\\s?限\\s?会\\s?社|合\\s?同\\s?会\\s?社)\\s*\\S)|"
                  "^[^\\x{0}-\\x{7F}]{1,2}\\s*(?=[\\x{20}-\\x{7E}]+$)|"
                  "^[A-Za-z]{1,2}\\s*(?=[\\p{Han}\\p{Katakana}\\p{Hiragana}][^A-Za-z]*$)|(?<=\\.) \\S$"));
      put(fields, kCompany, text);
      company = &line;
      continue;
    }
    // A line after the address that names a building is the building.
    if (!address && fields.contains(kAddress) && !fields.contains(kBuilding) && text.contains(pattern(kBuildingWord))) {
      put(fields, kBuilding, text);
      continue;
    }
    if (takeRole(text, fields)) continue;
    left.append({text, &line});
  }
  // The word that names a building, run onto a line of its own, ends the building's name.
  for (qsizetype i = 0; i < left.size() && fields.contains(kBuilding); ++i)
    if (left[i].text.contains(pattern("^(Bldg\\.?|Building|Tower)$")) &&
        !fields[kBuilding].contains(pattern("\\b(Bldg|Building|Tower)\\b"))) {
      fields[kBuilding] += u' ' + left[i].text;
      left.removeAt(i);
    }
  // A building on a line of its own, wherever it is printed.
  for (qsizetype i = 0; i < left.size() && fields.contains(kAddress) && !fields.contains(kBuilding); ++i)
    if (left[i].text.contains(pattern(kBuildingWord)) && !looksLikeName(left[i].text)) {
      put(fields, kBuilding, left[i].text);
      left.removeAt(i);
    }
  if (company) takeReadingBeside(left, *company, kCompanyReading, fields);
  takeNameAndReading(left, fields);
  takeReadingElsewhere(left, kName, kNameReading, fields);
  takeReadingElsewhere(left, kCompany, kCompanyReading, fields);
  QStringList memo;
  for (const Left& rest : left)
    if (isMemo(rest, fields)) memo << rest.text;
  if (!memo.isEmpty()) fields.insert(kMemo, memo.join(u'\n'));
  return fields;
}

}  // namespace FieldClassifier
