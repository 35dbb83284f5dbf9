/*
 * Turns a seed into a synthetic business card: one generator picks a layout and field texts from
 * the tables below, a drawing routine for that layout paints them, and a last step adds a turn and
 * scanner-like damage. The texts go into a numbered map first and the drawing routines read from
 * it, so picture and expected answer come from the same strings. All random choices draw from one
 * std::mt19937 passed by reference. Adding, removing or reordering a draw therefore changes
 * everything chosen after it for the same seed. Positions are pixels at 400 dpi on a card of 1433
 * by 866.
 */
#include "CardGenerator.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

namespace {

// One entry in three spellings, all UTF-8. text is what gets printed, reading goes into the
// expected answer, and roman becomes part of mail and web addresses, so it has to stay lower-case
// ASCII without spaces.
struct Word {
  const char* text;
  const char* reading;
  const char* roman;
};

const Word kFamilies[] = {
    {"山田", "ヤマダ", "yamada"},      {"田中", "タナカ", "tanaka"},       {"佐藤", "サトウ", "sato"},
    {"鈴木", "スズキ", "suzuki"},      {"高橋", "タカハシ", "takahashi"},  {"伊藤", "イトウ", "ito"},
    {"渡辺", "ワタナベ", "watanabe"},  {"中村", "ナカムラ", "nakamura"},   {"小林", "コバヤシ", "kobayashi"},
    {"加藤", "カトウ", "kato"},        {"吉田", "ヨシダ", "yoshida"},      {"山本", "ヤマモト", "yamamoto"},
    {"松本", "マツモト", "matsumoto"}, {"井上", "イノウエ", "inoue"},      {"木村", "キムラ", "kimura"},
    {"清水", "シミズ", "shimizu"},     {"池田", "イケダ", "ikeda"},        {"橋本", "ハシモト", "hashimoto"},
    {"石川", "イシカワ", "ishikawa"},  {"前田", "マエダ", "maeda"},        {"藤田", "フジタ", "fujita"},
    {"岡田", "オカダ", "okada"},       {"長谷川", "ハセガワ", "hasegawa"}, {"村上", "ムラカミ", "murakami"},
    {"近藤", "コンドウ", "kondo"},     {"坂本", "サカモト", "sakamoto"},   {"遠藤", "エンドウ", "endo"},
    {"青木", "アオキ", "aoki"},        {"西村", "ニシムラ", "nishimura"},  {"福田", "フクダ", "fukuda"},
};
const Word kGivens[] = {
    {"太郎", "タロウ", "taro"},     {"花子", "ハナコ", "hanako"},   {"健一", "ケンイチ", "kenichi"},
    {"直樹", "ナオキ", "naoki"},    {"美咲", "ミサキ", "misaki"},   {"大輔", "ダイスケ", "daisuke"},
    {"陽子", "ヨウコ", "yoko"},     {"誠", "マコト", "makoto"},     {"由美", "ユミ", "yumi"},
    {"浩", "ヒロシ", "hiroshi"},    {"恵子", "ケイコ", "keiko"},    {"翔太", "ショウタ", "shota"},
    {"拓也", "タクヤ", "takuya"},   {"真由美", "マユミ", "mayumi"}, {"学", "マナブ", "manabu"},
    {"明美", "アケミ", "akemi"},    {"隆", "タカシ", "takashi"},    {"裕子", "ユウコ", "yuko"},
    {"和也", "カズヤ", "kazuya"},   {"智子", "トモコ", "tomoko"},   {"健太", "ケンタ", "kenta"},
    {"さくら", "サクラ", "sakura"}, {"一郎", "イチロウ", "ichiro"}, {"香織", "カオリ", "kaori"},
};
const Word kCompanies[] = {
    {"東都商事", "トウトショウジ", "toto-shoji"},      {"中央物産", "チュウオウブッサン", "chuo-bussan"},
    {"未来技研", "ミライギケン", "mirai-giken"},       {"青葉工業", "アオバコウギョウ", "aoba-kogyo"},
    {"大和システム", "ヤマトシステム", "yamato-sys"},  {"日の出食品", "ヒノデショクヒン", "hinode-foods"},
    {"北斗建設", "ホクトケンセツ", "hokuto-kensetsu"}, {"桜井製作所", "サクライセイサクショ", "sakurai-ss"},
    {"光陽印刷", "コウヨウインサツ", "koyo-print"},    {"緑川商会", "ミドリカワショウカイ", "midorikawa"},
    {"富士見運輸", "フジミウンユ", "fujimi-unyu"},     {"朝日ソフト", "アサヒソフト", "asahi-soft"},
    {"星野設計", "ホシノセッケイ", "hoshino-sekkei"},  {"若葉薬品", "ワカバヤクヒン", "wakaba-yakuhin"},
    {"三河電子", "ミカワデンシ", "mikawa-denshi"},
};
// The repeated entry is a weight: pick is uniform, so three slots of five give 株式会社 a 60 % share.
const char* const kLegalForms[] = {"株式会社", "株式会社", "株式会社", "有限会社", "合同会社"};
const char* const kDepartments[] = {"営業部", "総務部",         "開発部",     "人事部",     "経理部",     "技術部",
                                    "企画部", "システム開発部", "海外事業部", "品質管理部", "営業第二課", "総務課"};
const char* const kTitles[] = {"部長", "課長", "係長", "主任", "代表取締役社長", "取締役", "マネージャー", "課長代理"};

struct Place {
  const char* address;
  const char* postal;
  const char* area;  // the telephone area code
  const char* roman;
};
// The order matters: kBuildingStems and kBuildingRoman are indexed by the position of the chosen
// place, so an entry added or moved here needs the same change in both.
const Place kPlaces[] = {
    {"東京都千代田区丸の内", "100-0005", "03", "Marunouchi, Chiyoda-ku, Tokyo"},
    {"東京都港区芝浦", "108-0023", "03", "Shibaura, Minato-ku, Tokyo"},
    {"大阪府大阪市北区梅田", "530-0001", "06", "Umeda, Kita-ku, Osaka"},
    {"愛知県名古屋市中区栄", "460-0008", "052", "Sakae, Naka-ku, Nagoya"},
    {"神奈川県横浜市西区みなとみらい", "220-0012", "045", "Minatomirai, Nishi-ku, Yokohama"},
    {"福岡県福岡市博多区博多駅前", "812-0011", "092", "Hakataekimae, Hakata-ku, Fukuoka"},
    {"北海道札幌市中央区北一条西", "060-0001", "011", "Kita 1-jo Nishi, Chuo-ku, Sapporo"},
    {"京都府京都市下京区四条通", "600-8001", "075", "Shijo-dori, Shimogyo-ku, Kyoto"},
    {"宮城県仙台市青葉区中央", "980-0021", "022", "Chuo, Aoba-ku, Sendai"},
    {"埼玉県さいたま市大宮区桜木町", "330-0854", "048", "Sakuragicho, Omiya-ku, Saitama"},
};
const char* const kBuildingStems[] = {"丸の内",   "芝浦",   "梅田センター", "栄第一", "みなとみらい",
                                      "博多駅前", "北一条", "四条烏丸",     "青葉通", "大宮"};
const char* const kBuildingRoman[] = {"Marunouchi",    "Shibaura",    "Umeda Center",   "Sakae Daiichi", "Minatomirai",
                                      "Hakata Ekimae", "Kita Ichijo", "Shijo Karasuma", "Aobadori",      "Omiya"};
const char* const kSlogans[] = {"確かな技術で未来をつくる", "お客様第一", "創業五十年の信頼", "地域とともに歩む"};

const char* const kEnglishFirst[] = {"Jane", "John",   "Emily",  "Michael", "Sarah", "David", "Laura", "Robert",
                                     "Anna", "Thomas", "Olivia", "Daniel",  "Grace", "Peter", "Helen", "Mark"};
const char* const kEnglishLast[] = {"Smith",  "Johnson", "Brown", "Taylor", "Miller", "Wilson", "Moore", "Clark",
                                    "Walker", "Hall",    "Young", "King",   "Wright", "Green",  "Baker", "Carter"};
struct EnglishCompany {
  const char* name;
  const char* domain;
};
const EnglishCompany kEnglishCompanies[] = {
    {"Northwind Trading Co., Ltd.", "northwind.co.jp"},   {"Blue Harbor Systems Inc.", "blueharbor.com"},
    {"Sakura Electronics Corporation", "sakura-elec.jp"}, {"Evergreen Foods Ltd.", "evergreen-foods.com"},
    {"Summit Logistics Inc.", "summitlogi.com"},          {"Crescent Design Co., Ltd.", "crescent.co.jp"},
};
const char* const kEnglishTitles[] = {"Sales Manager",   "Senior Engineer",          "Director",
                                      "Project Manager", "Chief Technology Officer", "Marketing Manager",
                                      "President"};
const char* const kEnglishDepartments[] = {"Sales Department", "Engineering Division", "Marketing Department",
                                           "Overseas Business Division", "Research Department"};

using Random = std::mt19937;

// Takes the array by reference, so N is deduced and N - 1 is the last valid index (the
// distribution includes both ends). It returns a reference into the table itself, not a copy; the
// content functions rely on that to work out an entry's index.
template <typename T, std::size_t N>
const T& pick(Random& random, const T (&list)[N]) {
  return list[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
}
// Both ends are included: between(random, 1, 3) can give 1, 2 or 3.
int between(Random& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
bool chance(Random& random, double probability) { return std::bernoulli_distribution(probability)(random); }
QString u(const char* text) { return QString::fromUtf8(text); }
// Makes a one-character string so that + joins text. Mind the look-alike: u('.') calls this
// function, while u'.' is a char16_t literal.
QString u(char c) { return QString(QChar(c)); }
// Built as text, not as a number, so leading zeros survive and the length is exactly count.
QString digits(Random& random, int count) {
  QString text;
  for (int i = 0; i < count; ++i) text += QChar(u'0' + between(random, 0, 9));
  return text;
}

// A telephone number under the area code, in the usual grouping (ten digits in all).
QString phoneNumber(Random& random, const QString& area) {
  // The middle group makes up for the length of the area code: 03 gives 03-1234-5678 and 045 gives
  // 045-123-4567.
  return area + u'-' + digits(random, area.size() == 2 ? 4 : 3) + u'-' + digits(random, 4);
}
QString mobileNumber(Random& random) {
  // Gives 070, 080 or 090 followed by two groups of four, eleven digits in all.
  return u("0") + QChar(u'0' + between(random, 7, 9)) + u("0-") + digits(random, 4) + u'-' + digits(random, 4);
}
// Drops the first character, which has to be the leading zero of the domestic form: 03-1234-5678
// becomes +81-3-1234-5678.
QString international(const QString& number) { return u("+81-") + number.mid(1); }

// The card's contents: the truth, and the lines as printed.
struct Content {
  // Keys as filled below: 1 name, 2 its reading, 3 company, 4 its reading, 5 department, 6 title,
  // 7 postal code, 8 address, 9 building, 10 telephone, 11 fax, 12 mobile, 13 e-mail, 14 web
  // address, 15 slogan. An optional field that was not chosen has no key, and the drawing code
  // tests for that with contains.
  QMap<int, QString> truth;
  QString furigana;  // printed above the name when not empty
  QString legalForm;
  bool formFirst = true;
  QString slogan;
  QString phoneLabel, faxLabel, mobileLabel;
};

// Fills the map for both Japanese layouts. Name, company, postal code, address, telephone and
// e-mail are set on every card, so the drawing routines read them without a check; the others that
// can be missing hang on a chance of their own.
Content japaneseContent(Random& random) {
  Content content;
  const Word& family = pick(random, kFamilies);
  const Word& given = pick(random, kGivens);
  const Word& company = pick(random, kCompanies);
  const Place& place = pick(random, kPlaces);
  // Recovers the index of the place by pointer subtraction, which works only while place is a
  // reference into kPlaces. With a copy the result would be meaningless.
  const int placeIndex = int(&place - kPlaces);
  QMap<int, QString>& truth = content.truth;
  // The answer separates the names with a plain space, while the drawing routines print an
  // ideographic one. A comparison has to treat the two as equal.
  truth[1] = u(family.text) + u' ' + u(given.text);
  truth[2] = u(family.reading) + u' ' + u(given.reading);
  // Only the printing of the reading is left to chance; key 2 is set either way.
  if (chance(random, 0.4)) content.furigana = u(family.reading) + u("　") + u(given.reading);
  content.legalForm = u(pick(random, kLegalForms));
  content.formFirst = chance(random, 0.6);
  // The legal form stands before or after the trading name, as in 株式会社東都商事 or 東都商事株式会社. The
  // reading in key 4 covers the trading name alone.
  truth[3] = content.formFirst ? content.legalForm + u(company.text) : u(company.text) + content.legalForm;
  truth[4] = u(company.reading);
  if (chance(random, 0.8)) truth[5] = u(pick(random, kDepartments));
  if (chance(random, 0.85)) truth[6] = u(pick(random, kTitles));
  truth[7] = u(place.postal);
  truth[8] = u(place.address) + QString::number(between(random, 1, 9)) + u'-' +
             QString::number(between(random, 1, 20)) + u'-' + QString::number(between(random, 1, 30));
  // Takes the building that belongs to the chosen place, then one of two floor styles: for 芝浦, for
  // example, 芝浦ビル5階 or 芝浦タワー18F.
  if (chance(random, 0.7))
    truth[9] = u(kBuildingStems[placeIndex]) + (chance(random, 0.5)
                                                    ? u("ビル") + QString::number(between(random, 2, 12)) + u("階")
                                                    : u("タワー") + QString::number(between(random, 2, 30)) + u('F'));
  truth[10] = phoneNumber(random, u(place.area));
  // The fax shares all but the last four digits with the telephone: 03-1234-5678 leads to 03-1234-
  // and four new digits.
  if (chance(random, 0.8)) truth[11] = truth[10].left(truth[10].size() - 4) + digits(random, 4);
  if (chance(random, 0.5)) truth[12] = mobileNumber(random);
  // Given name first, for example taro.yamada@toto-shoji.co.jp. The web address below uses the
  // same domain.
  truth[13] = u(given.roman) + u('.') + u(family.roman) + u('@') + u(company.roman) + u(".co.jp");
  if (chance(random, 0.6))
    truth[14] = (chance(random, 0.5) ? u("https://www.") : u("www.")) + u(company.roman) + u(".co.jp");
  if (chance(random, 0.25)) truth[15] = u(pick(random, kSlogans));
  content.phoneLabel = chance(random, 0.7) ? u("TEL") : u("電話");
  content.faxLabel = u("FAX");
  content.mobileLabel = chance(random, 0.5) ? u("携帯") : u("Mobile");
  return content;
}

// The English counterpart sets no readings and no slogan, so keys 2, 4 and 15 stay absent. The
// title is set on every card here, unlike on the Japanese ones, and drawEnglish prints it without
// a check.
Content englishContent(Random& random) {
  Content content;
  const Place& place = pick(random, kPlaces);
  const int placeIndex = int(&place - kPlaces);
  const EnglishCompany& company = pick(random, kEnglishCompanies);
  const QString first = u(pick(random, kEnglishFirst)), last = u(pick(random, kEnglishLast));
  QMap<int, QString>& truth = content.truth;
  truth[1] = first + u' ' + last;
  truth[3] = u(company.name);
  if (chance(random, 0.6)) truth[5] = u(pick(random, kEnglishDepartments));
  truth[6] = u(pick(random, kEnglishTitles));
  truth[7] = u(place.postal);
  truth[8] = QString::number(between(random, 1, 9)) + u'-' + QString::number(between(random, 1, 20)) + u'-' +
             QString::number(between(random, 1, 30)) + u' ' + u(place.roman);
  if (chance(random, 0.6))
    truth[9] = u(kBuildingRoman[placeIndex]) + u(" Bldg. ") + QString::number(between(random, 2, 12)) + u('F');
  // Kept in domestic form until the fax has been derived from it; each number is converted on its
  // own when stored.
  const QString phone = phoneNumber(random, u(place.area));
  truth[10] = international(phone);
  if (chance(random, 0.6)) truth[11] = international(phone.left(phone.size() - 4) + digits(random, 4));
  if (chance(random, 0.5)) truth[12] = international(mobileNumber(random));
  truth[13] = first.toLower() + u('.') + last.toLower() + u('@') + u(company.domain);
  if (chance(random, 0.6)) truth[14] = u("www.") + u(company.domain);
  content.phoneLabel = chance(random, 0.5) ? u("Tel:") : u("Phone:");
  content.faxLabel = u("Fax:");
  content.mobileLabel = u("Mobile:");
  return content;
}

// At 400 dpi a point is 400/72 pixels.
QFont font(const QString& family, double points, bool bold = false) {
  QFont made(family);
  // Truncated to whole pixels: 6.5 points give 36, 10 give 55 and 20 give 111. Setting pixels
  // instead of points keeps the size independent of the image's own resolution, and line and
  // column both calculate with pixelSize(), which is -1 for a font set in points.
  made.setPixelSize(int(points * 400 / 72));
  made.setBold(bold);
  made.setHintingPreference(QFont::PreferNoHinting);
  return made;
}

// The card's printable width: a line longer than this is set smaller, as a designer would.
constexpr int kPrintableWidth = 1433 - 2 * 90;

// Writes a line of text with its left end at x and its top at y; gives the y below it.
int line(QPainter& painter, const QFont& wanted, const QString& text, int x, int y, double spacing = 1.35) {
  QFont used = wanted;
  // Shrinks one pixel at a time until the text fits between x and the right margin: 1253 pixels
  // are free at x = 90, 1158 at x = 185. It stops at 20 pixels to stay legible, so an extremely
  // long text can still run over. The width assumes the landscape card.
  while (QFontMetrics(used).horizontalAdvance(text) > kPrintableWidth - (x - 90) && used.pixelSize() > 20)
    used.setPixelSize(used.pixelSize() - 1);
  painter.setFont(used);
  const QFontMetrics metrics(used);
  // drawText expects the baseline, so the ascent is added to the top the caller gave.
  painter.drawText(x, y + metrics.ascent(), text);
  // Uses the height of the font as finally set, so a shrunk line also takes less room and the next
  // one moves up.
  return y + int(metrics.height() * spacing);
}
int centred(QPainter& painter, const QFont& used, const QString& text, int centre, int y, double spacing = 1.35) {
  // The left end follows from the width at the wanted size, before line can shrink it: text 400
  // wide around centre 716 starts at 516.
  return line(painter, used, text, centre - QFontMetrics(used).horizontalAdvance(text) / 2, y, spacing);
}

void drawLogo(QPainter& painter, Random& random, QRect box) {
  // Any hue, but limited saturation and brightness, so the logo stands out from the pale paper.
  const QColor colour = QColor::fromHsv(between(random, 0, 359), between(random, 120, 220), between(random, 90, 200));
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  if (chance(random, 0.5)) {
    painter.drawEllipse(box);
  } else {
    QPainterPath path;
    path.moveTo(box.left(), box.bottom());
    path.lineTo(box.center().x(), box.top());
    path.lineTo(box.right(), box.bottom());
    path.closeSubpath();
    painter.drawPath(path);
  }
  // The callers go on to draw text without setting a pen, and with Qt::NoPen that text would not
  // appear.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(Qt::black);
}

QString withSpaces(const QString& label, const QString& number) { return label + u' ' + number; }

void drawHorizontal(QPainter& painter, Random& random, const Content& content, const QString& family, QSize size) {
  // The map is const here, so operator[] on a missing key returns an empty string and inserts
  // nothing.
  const QMap<int, QString>& truth = content.truth;
  const int margin = 90;
  int y = 80;
  const bool logo = chance(random, 0.6);
  if (logo) drawLogo(painter, random, QRect(margin, y, 70, 70));
  // With a logo the company name starts at 185: the margin of 90, the logo's 70 and a gap of 25.
  y = line(painter, font(family, 10, true), truth[3], margin + (logo ? 95 : 0), y + 8);
  if (truth.contains(5) || truth.contains(6)) {
    const QString role =
        truth.value(5) + (truth.contains(5) && truth.contains(6) ? u("　") : QString()) + truth.value(6);
    y = line(painter, font(family, 8), role, margin, y + 20);
  }
  // The name starts at 300 or lower, pushed down when the lines above reach further. A printed
  // reading begins 30 above that place, and the y it returns becomes the top of the name.
  int nameTop = std::max(y + 40, 300);
  if (!content.furigana.isEmpty())
    nameTop = centred(painter, font(family, 7), content.furigana, size.width() / 2, nameTop - 30, 1.1);
  centred(painter, font(family, 20, true), QString(truth[1]).replace(u' ', u'　'), size.width() / 2, nameTop);
  painter.setPen(QPen(QColor(0x30, 0x50, 0x90), 4));
  // The rule and the slogan above it sit at fixed heights, whatever the lines above took up; the
  // contact block restarts from the rule too.
  painter.drawLine(margin, 525, size.width() - margin, 525);
  painter.setPen(Qt::black);
  if (truth.contains(15)) line(painter, font(family, 7), truth[15], margin, 465);
  const QFont small = font(family, 6.5);
  y = 540;
  QString address = u("〒") + truth[7] + u("　") + truth[8];
  // Five lines at most fit under the rule.
  const bool buildingApart = truth.contains(9) && !truth.contains(12) && chance(random, 0.5);
  if (truth.contains(9) && !buildingApart) address += u("　") + truth[9];
  y = line(painter, small, address, margin, y, 1.12);
  if (buildingApart) y = line(painter, small, truth[9], margin + 200, y, 1.12);
  QString phones = withSpaces(content.phoneLabel, truth[10]);
  if (truth.contains(11)) phones += u("　") + withSpaces(content.faxLabel, truth[11]);
  y = line(painter, small, phones, margin, y, 1.12);
  if (truth.contains(12)) y = line(painter, small, withSpaces(content.mobileLabel, truth[12]), margin, y, 1.12);
  QString net = u("E-mail: ") + truth[13];
  if (truth.contains(14)) net += u("　") + truth[14];
  line(painter, small, net, margin, y, 1.12);
}

void drawEnglish(QPainter& painter, Random& random, const Content& content, const QString& family, QSize size) {
  const QMap<int, QString>& truth = content.truth;
  const int margin = 90;
  // The logo goes to the right margin here, so the company name keeps its place at the left with
  // or without it.
  if (chance(random, 0.6)) drawLogo(painter, random, QRect(size.width() - margin - 80, 70, 80, 80));
  int y = line(painter, font(family, 10, true), truth[3], margin, 80);
  y = line(painter, font(family, 18, true), truth[1], margin, std::max(y + 90, 280), 1.2);
  y = line(painter, font(family, 8), truth[6], margin, y, 1.1);
  if (truth.contains(5)) y = line(painter, font(family, 8), truth[5], margin, y, 1.1);
  // The rule under the last line above it, so that it strikes through no text, and the lines under
  // it set close enough to fit above the card's edge.
  painter.setPen(QPen(QColor(0x90, 0x30, 0x30), 4));
  painter.drawLine(margin, y + 6, size.width() - margin, y + 6);
  painter.setPen(Qt::black);
  const QFont small = font(family, 6.5);
  y += 20;
  // Address, telephones and mail are printed on every card; building and mobile add a row each.
  // The count has to match the line calls below, or the spacing comes out wrong.
  const int lines = 3 + int(truth.contains(9)) + int(truth.contains(12));
  // Shares the height left above the bottom 20 pixels, where generateCard may have painted a
  // coloured strip, among the rows, with 1.12 as the upper limit. With y at 640, five rows and a
  // font height of 50, 206 / 250 gives 0.824, so the rows move closer together.
  const double spacing = std::min(1.12, double(size.height() - 20 - y) / (lines * QFontMetrics(small).height()));
  if (truth.contains(9)) y = line(painter, small, truth[9], margin, y, spacing);
  y = line(painter, small, truth[8] + u(' ') + truth[7] + u(" Japan"), margin, y, spacing);
  QString phones = withSpaces(content.phoneLabel, truth[10]);
  if (truth.contains(11)) phones += u("   ") + withSpaces(content.faxLabel, truth[11]);
  y = line(painter, small, phones, margin, y, spacing);
  if (truth.contains(12)) y = line(painter, small, withSpaces(content.mobileLabel, truth[12]), margin, y, spacing);
  line(painter, small, truth[13] + (truth.contains(14) ? u("   ") + truth[14] : QString()), margin, y, spacing);
}

// A column of vertical text from (x, y) downwards: characters upright, long vowel marks and hyphens
// turned a quarter, runs of Latin letters turned on their side as vertical setting does.
void column(QPainter& painter, const QFont& used, const QString& text, int x, int y) {
  // Unlike line, this neither shrinks nor wraps, so the caller has to pass text short enough for
  // the card's height.
  painter.setFont(used);
  const QFontMetrics metrics(used);
  // The pitch from one character to the next, slightly more than the font size: 38 pixels for a
  // 36-pixel font.
  const int step = int(used.pixelSize() * 1.08);
  for (qsizetype i = 0; i < text.size();) {
    const QChar c = text[i];
    // A run has to begin with an ASCII letter but then takes in digits, dots and @ up to a space
    // or a non-ASCII character, so a mail address turns as one piece. Text that starts with digits
    // does not: in 18F the 1 and the 8 stand upright and only the F is turned.
    if (c.unicode() < 0x80 && c.isLetter()) {
      qsizetype end = i;
      while (end < text.size() && text[end].unicode() < 0x80 && text[end] != u' ') ++end;
      const QString run = text.mid(i, end - i);
      painter.save();
      // After the clockwise quarter turn the baseline runs downwards, with ascenders to the right
      // and descenders to the left. The offset centres the line's height on the column: size 36,
      // height 52 and descent 10 put the baseline at x + 2. save and restore keep the turn from
      // affecting later characters.
      painter.translate(x + (used.pixelSize() - metrics.height()) / 2 + metrics.descent(), y);
      painter.rotate(90);
      painter.drawText(0, 0, run);
      painter.restore();
      // Moves on by the run's length, which after the turn is vertical, plus a small gap. i jumps
      // to the end of the run, and continue skips the increment below.
      y += metrics.horizontalAdvance(run) + step / 4;
      i = end;
      continue;
    }
    if (c == u' ' || c == u'　') {
      y += step / 2;
    } else if (c == u'ー' || c == u'-') {
      painter.save();
      // Moves the origin to the middle of the character cell, so the mark turns about its own
      // centre and stays in the column.
      painter.translate(x + used.pixelSize() / 2, y + step / 2);
      painter.rotate(90);
      const QString mark = c == u'-' ? u("－") : u("ー");
      painter.drawText(-metrics.horizontalAdvance(mark) / 2, metrics.ascent() / 2 - metrics.descent(), mark);
      painter.restore();
      y += step;
    } else {
      // Digits stand upright in their full-width forms.
      const QChar shown = c.isDigit() && c.unicode() < 0x80 ? QChar(c.unicode() - u'0' + 0xFF10) : c;
      painter.drawText(x + (used.pixelSize() - metrics.horizontalAdvance(shown)) / 2, y + metrics.ascent(),
                       QString(shown));
      y += step;
    }
    ++i;
  }
}

void drawVertical(QPainter& painter, const Content& content, const QString& family, QSize size) {
  const QMap<int, QString>& truth = content.truth;
  // Columns read from right to left, so x falls from company to role to name. Here x is the left
  // edge of a column and y the top of its first character.
  column(painter, font(family, 10, true), truth[3], size.width() - 140, 90);
  if (truth.contains(5) || truth.contains(6))
    column(painter, font(family, 8),
           truth.value(5) + (truth.contains(5) && truth.contains(6) ? u("　") : QString()) + truth.value(6),
           size.width() - 230, 140);
  const QFont big = font(family, 20, true);
  // The reading stands to the right of the name, as vertical setting has it: the name covers 470
  // to 581 and the reading starts at 600.
  if (!content.furigana.isEmpty()) column(painter, font(family, 6), content.furigana, 600, 330);
  column(painter, big, QString(truth[1]).replace(u' ', u'　'), 470, 330);
  painter.setPen(QPen(QColor(0x30, 0x70, 0x40), 4));
  painter.drawLine(440, 90, 440, size.height() - 90);
  painter.setPen(Qt::black);
  const QFont small = font(family, 6.5);
  int x = 380;
  // Prints one contact column and moves left by 36 + 12 = 48 pixels. With all eight present the
  // last stands at 380 - 7 * 48 = 44, still on the card; a ninth would fall off its left edge.
  auto next = [&](const QString& text) {
    column(painter, small, text, x, 120);
    x -= small.pixelSize() + 12;
  };
  next(u("〒") + truth[7]);
  next(truth[8]);
  if (truth.contains(9)) next(truth[9]);
  // A TEL label is replaced by 電話, and the only other label japaneseContent sets is 電話 already, so
  // the column reads the same for both.
  next(content.phoneLabel == u("TEL") ? u("電話　") + truth[10] : content.phoneLabel + u("　") + truth[10]);
  if (truth.contains(11)) next(u("FAX　") + truth[11]);
  if (truth.contains(12)) next(u("携帯　") + truth[12]);
  next(truth[13]);
  if (truth.contains(14)) next(truth[14]);
  // A motto below the title, clear of the name.
  if (truth.contains(15)) column(painter, small, truth[15], size.width() - 230, 900);
}

// Scans the printed card: grey, a slight skew, the blur of the optics and the sensor's noise.
QImage scan(const QImage& printed, Random& random) {
  const double skew = std::uniform_real_distribution<double>(-1.5, 1.5)(random);
  QImage grey = printed.convertToFormat(QImage::Format_Grayscale8);
  QImage skewed(grey.size(), QImage::Format_Grayscale8);
  // The page is turned within its own size, so its corners are cut off and thin wedges open at the
  // edges; this light grey shows there.
  skewed.fill(235);
  {
    // The painter lives in a block of its own so that it has finished with the image before the
    // pixels are handed to OpenCV.
    QPainter painter(&skewed);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(grey.width() / 2.0, grey.height() / 2.0);
    painter.rotate(skew);
    painter.translate(-grey.width() / 2.0, -grey.height() / 2.0);
    painter.drawImage(0, 0, grey);
  }
  // Wraps the image's own memory without copying, so the steps below write straight into skewed.
  // The row length must be passed because QImage pads rows to four bytes: a width of 1433 takes
  // 1436. Any step that gave pixels another size or type would make OpenCV allocate anew and leave
  // skewed unchanged.
  cv::Mat pixels(skewed.height(), skewed.width(), CV_8UC1, skewed.bits(), size_t(skewed.bytesPerLine()));
  const double sigma = std::uniform_real_distribution<double>(0.5, 1.1)(random);
  // With a zero size OpenCV derives the kernel from sigma.
  cv::GaussianBlur(pixels, pixels, cv::Size(0, 0), sigma);
  // Signed 16-bit, because the noise goes below zero and sums can pass 255. Clipping happens only
  // in the conversion back to 8 bits, where 250 + 12 ends as 255.
  cv::Mat noise(pixels.size(), CV_16SC1);
  // OpenCV draws from a generator of its own; setting its state from ours ties the noise to the
  // card's seed.
  cv::theRNG().state = random();
  cv::randn(noise, 0, std::uniform_real_distribution<double>(3, 8)(random));
  cv::Mat widened;
  pixels.convertTo(widened, CV_16SC1);
  widened += noise;
  widened.convertTo(pixels, CV_8UC1);
  return skewed;
}

}  // namespace

// Contents, drawing, turn and scan follow in that order, each using up draws from the same
// generator.
GeneratedCard generateCard(quint32 seed) {
  Random random(seed);
  GeneratedCard card;
  const int kind = between(random, 0, 19);
  // Of the twenty values 0 to 11 give horizontal (60 %), 12 to 14 vertical (15 %) and 15 to 19
  // english (25 %).
  card.layout = kind < 12 ? u("horizontal") : kind < 15 ? u("vertical") : u("english");
  const Content content = card.layout == u("english") ? englishContent(random) : japaneseContent(random);
  card.truth = content.truth;
  const bool portrait = card.layout == u("vertical");
  const QSize size = portrait ? QSize(866, 1433) : QSize(1433, 866);
  QImage printed(size, QImage::Format_RGB32);
  // Tints keep saturation at 45 or less and brightness at 250, so dark print stays readable on
  // them.
  const QColor paper =
      chance(random, 0.3) ? QColor::fromHsv(between(random, 0, 359), between(random, 15, 45), 250) : QColor(Qt::white);
  printed.fill(paper);
  {
    // The block ends the painter before the finished image is transformed below.
    QPainter painter(&printed);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Half the cards use the first family and a quarter each of the others. Qt substitutes another
    // font for one that is not installed, so the picture also depends on the machine's fonts.
    const QString family = chance(random, 0.5)   ? u("IPAGothic")
                           : chance(random, 0.5) ? u("IPAMincho")
                                                 : u("Noto Sans CJK JP");
    if (chance(random, 0.3))
      painter.fillRect(QRect(0, size.height() - 20, size.width(), 20),
                       QColor::fromHsv(between(random, 0, 359), 160, 160));
    if (card.layout == u("horizontal"))
      drawHorizontal(painter, random, content, family, size);
    else if (card.layout == u("vertical"))
      drawVertical(painter, content, family, size);
    else
      drawEnglish(painter, random, content, family, size);
  }
  // One card in eight arrives turned: the truth is the turn back.
  int turned = 0;
  if (chance(random, 0.125)) turned = 90 * between(random, 1, 3);
  // A negative angle turns the picture anticlockwise, so the stored clockwise turn undoes it: with
  // 90, a 1433 by 866 card arrives as 866 by 1433. Turning before the scan gives the skew and
  // noise to the card as it arrives.
  card.image = scan(printed.transformed(QTransform().rotate(-turned)), random);
  card.rotation = turned;
  return card;
}

QByteArray jpegBytes(const QImage& image) {
  QByteArray bytes;
  // The buffer writes into bytes, which is declared first so that it outlives the buffer. JPEG at
  // quality 90 is lossy, so decoded pixels differ slightly from the image passed in.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}
