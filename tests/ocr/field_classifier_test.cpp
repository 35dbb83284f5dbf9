// Lines as the reader gives them, with their misreadings, sorted into the card's fields.
#include <gtest/gtest.h>

#include "ocr/FieldClassifier.h"
#include "ocr/KanaReading.h"

namespace {

// A line of the given character size, at the given height on the card.
TextLine at(int top, int size, const char* text, int left = 90) {
  TextLine line;
  // The literals arrive as UTF-8 bytes and are decoded first, because the width and character
  // count below come from the decoded length: "営業部" counts as 3, not as its 9 bytes.
  line.text = QString::fromUtf8(text);
  line.charSize = size;
  // Each character, spaces included, is taken to be as wide as it is high. "営業部 部長" at size 44 has
  // 6 characters, so the box is 264 wide and runs from x = 90 to 354. Latin text gets the same
  // full width, so long English lines reach much further right than real print would. Keep this in
  // mind when placing a line beside another.
  line.box = QRect(left, top, size * int(line.text.size()), size);
  // One high value for all lines, so that the cases turn on text, size and position; a case that
  // is about doubt wraps its line in unsure().
  line.confidence = 95;
  line.characters = int(line.text.size());
  return line;
}

// The same, as a column of vertical print.
TextLine column(int left, const char* text) {
  // Columns share the same top and size, and only their left edge differs. The box keeps the row
  // shape that at() gives it: the 15 characters of the telephone column make it 540 wide and 36
  // high. The flag set next is what marks the line as vertical.
  TextLine line = at(100, 36, text, left);
  line.vertical = true;
  return line;
}

// A line the reader was unsure of.
TextLine unsure(TextLine line) {
  // The line was passed by value, so unsure(at(...)) can stand directly in a case's list. The drop
  // from 95 to 60 matters in the last case, where the garbled line must not turn up in the memo
  // although the sure line after it does.
  line.confidence = 60;
  return line;
}

// One card and the whole answer wanted for it. The texts stay plain UTF-8 literals here to keep
// the table readable; the test decodes them.
struct Case {
  // Printed when the comparison fails. All cards run inside a single test, so this is what tells
  // them apart; say in it which rule the card is there for.
  const char* name;
  // Handed over in exactly this order, which need not be the order on the card. The furigana case
  // lists the half at x = 700 before the one at x = 500 and still wants the left one first, so
  // position has to decide there and not the place in the list.
  QList<TextLine> lines;
  // The keys, as the cases use them: 1 name, 2 its reading, 3 company, 4 its reading, 5
  // department, 6 title, 7 postal code, 8 address, 9 building, 10 phone, 11 fax, 12 mobile, 13
  // e-mail, 14 web address, 15 memo. Several memo lines are joined by a line break in one value.
  // An empty map demands that the card gives nothing at all.
  QMap<int, const char*> expected;  // every field the card must give, and no other
};

}  // namespace

// Runs the classifier on hand-made lines, with no picture and no recognizer involved, so a failure
// here points to the sorting rules and not to the reading of print. The cards are independent of
// each other, and a failing one does not keep the rest from being checked.
TEST(FieldClassifierTest, LinesBecomeTheCardsFields) {
  // Many cards come in opposing pairs, so loosening a rule for one tends to break another: a
  // misread prefecture is mended while a correct repeated one stays, and a logo's leftovers go
  // while a two-character company name remains. Repairs depend on the shape of the whole value.
  // "031123415678" splits as 03, 1, 1234, 1, 5678, and the two lone ones become dashes, giving
  // 03-1234-5678; in "7530-0001" the leading 7 is the postal mark, leaving 530-0001.
  const Case cases[] = {
      {"a Japanese card",
       {at(80, 55, "株式会社 東都 商事"), at(170, 44, "営業部 部長"), at(300, 35, "ヤマダ タロウ", 500),
        at(340, 110, "山田 太郎", 480), at(470, 38, "確かな技術で未来をつくる"),
        at(540, 36, "〒100-0005 東京都千代田区 丸の内1-2-3 丸の内ビル 5階"),
        at(600, 36, "TEL 03-1234-5678 FAX 03-1234-5679"), at(660, 36, "携帯 090-1111-2222"),
        at(720, 36, "E-mail: taro. yamada@toto-shoji, co. jp https: //www, toto-shoji. co. jp")},
       {{1, "山田 太郎"},
        {2, "ヤマダ タロウ"},
        {3, "株式会社 東都商事"},
        {5, "営業部"},
        {6, "部長"},
        {7, "100-0005"},
        {8, "東京都千代田区丸の内1-2-3"},
        {9, "丸の内ビル 5階"},
        {10, "03-1234-5678"},
        {11, "03-1234-5679"},
        {12, "090-1111-2222"},
        {13, "taro.yamada@toto-shoji.co.jp"},
        {14, "https://www.toto-shoji.co.jp"},
        {15, "確かな技術で未来をつくる"}}},
      {"an English card, the building above the address",
       {at(80, 55, "Northwind Trading Co., Ltd."), at(280, 100, "Jane Smith"), at(400, 44, "Sales Manager"),
        at(460, 44, "International Sales Department"), at(600, 36, "Marunouchi Bldg. 5F"),
        at(650, 36, "1-2-3 Marunouchi, Chiyoda-ku, Tokyo 100-0005 Japan"),
        at(700, 36, "Tel: +81-3-1234-5678 Fax: +81-3-1234-5679"), at(750, 36, "Mobile: +81-90-1234-5678"),
        at(800, 36, "jane.smith@northwind.co.jp www.NorthWind.co.jp")},
       {{1, "Jane Smith"},
        {3, "Northwind Trading Co., Ltd."},
        {5, "International Sales Department"},
        {6, "Sales Manager"},
        {7, "100-0005"},
        {8, "1-2-3 Marunouchi, Chiyoda-ku, Tokyo"},
        {9, "Marunouchi Bldg. 5F"},
        {10, "+81-3-1234-5678"},
        {11, "+81-3-1234-5679"},
        {12, "+81-90-1234-5678"},
        {13, "jane.smith@northwind.co.jp"},
        {14, "www.northwind.co.jp"}}},
      {"misreadings put right: the postal mark as 7, a prefecture, numbers without labels, run-together roles",
       {at(80, 55, "人 合同会社北斗建設"), at(170, 44, "開発部取締役"), at(340, 110, "佐藤 隆"),
        at(540, 36, "7530-0001大阪府大阪市北区梅田1-1-1"), at(600, 36, "06-1111-2222 080-3333-4444")},
       {{1, "佐藤 隆"},
        {3, "合同会社北斗建設"},
        {5, "開発部"},
        {6, "取締役"},
        {7, "530-0001"},
        {8, "大阪府大阪市北区梅田1-1-1"},
        {10, "06-1111-2222"},
        {12, "080-3333-4444"}}},
      {"a prefecture misread, and one that must stay as it is",
       {at(540, 36, "〒812-0011 呈岡県福岡市博多区博多駅前3-10-9"), at(600, 36, "京都府京都市下京区四条通6-17-10")},
       {{7, "812-0011"}, {8, "福岡県福岡市博多区博多駅前3-10-9"}, {15, "京都府京都市下京区四条通6-17-10"}}},
      {"host names split and misread by the reader, two addresses side by side",
       {at(80, 30, "taro@fuj imi-unyu.c0.jp www.fujimi-unyu.co.jp")},
       {{13, "taro@fujimi-unyu.co.jp"}, {14, "www.fujimi-unyu.co.jp"}}},
      {"a host name in three pieces, a hyphen read as a tilde, jp as ip",
       {at(80, 30, "robert. young@summi t Logi. com"), at(120, 30, "www.wakaba~yakuhin.co.ip")},
       {{13, "robert.young@summitlogi.com"}, {14, "www.wakaba-yakuhin.co.jp"}}},
      {"a printed reading with marks the reader made of specks",
       {at(80, 55, "株式会社東都商事"), at(300, 35, "人ムラカミ, トモコ", 500), at(340, 110, "村上 智子", 480)},
       {{1, "村上 智子"}, {2, "ムラカミ トモコ"}, {3, "株式会社東都商事"}}},
      {"a vertical card, whose upright dashes the reader took for ones",
       {column(300, "電話 031123415678"), column(250, "FAX 031123415679"), column(200, "携帯 0901111112222")},
       {{10, "03-1234-5678"}, {11, "03-1234-5679"}, {12, "090-1111-2222"}}},
      {"block numbers with 丁目 and in kanji, a town named with a numeral, the building after the numbers",
       {at(80, 55, "株式会社青葉不動産"), at(170, 44, "海外事業部 専務取締役"), at(340, 110, "TAKUMI KANNO"),
        at(540, 36, "〒980-0811 宮城県仙台市青葉区一番町4丁目17-7第2松岡ビル 5階")},
       {{1, "TAKUMI KANNO"},
        {3, "株式会社青葉不動産"},
        {5, "海外事業部"},
        {6, "専務取締役"},
        {7, "980-0811"},
        {8, "宮城県仙台市青葉区一番町4丁目17-7"},
        {9, "第2松岡ビル 5階"}}},
      {"an address in kanji numerals, a title in katakana",
       {at(170, 44, "チームリーダー"), at(540, 36, "静岡県浜松市中区板屋町一丁目二十三番十八号")},
       {{6, "チームリーダー"}, {8, "静岡県浜松市中区板屋町一丁目二十三番十八号"}}},
      {"numbers as printed, with dots, brackets and the country code; labels in other forms",
       {at(600, 36, "Tel/Fax 03.1234.5678"), at(680, 36, "M. +81 (0)90-1111-2222"),
        at(720, 36, "E. sales@aoba-realty.jp HP: www.aoba-realty.jp")},
       {{10, "03.1234.5678"},
        {11, "03.1234.5678"},
        {12, "+81 (0)90-1111-2222"},
        {13, "sales@aoba-realty.jp"},
        {14, "www.aoba-realty.jp"}}},
      {"dots lost before a host name's last part, a + read as 1, a mobile's 0 lost",
       {at(600, 36, "TEL 181-53-675-9737 FAX 181 (0)53-675-9738"), at(640, 36, "携帯 90-9070-8325"),
        at(680, 36, "kendo@koei-sys.cojp"), at(720, 36, "www.fujimi-shojijp/")},
       {{10, "+81-53-675-9737"},
        {11, "+81 (0)53-675-9738"},
        {12, "090-9070-8325"},
        {13, "kendo@koei-sys.co.jp"},
        {14, "www.fujimi-shoji.jp/"}}},
      {"an English card: a building after the city, functions named without a word for a department",
       {at(300, 44, "Quality Assurance Director"), at(600, 36, "2-17-16 Nishiki, Naka-ku, Nagoya Chuo Daiichi Bldg. 13F")},
       {{5, "Quality Assurance"}, {6, "Director"}, {8, "2-17-16 Nishiki, Naka-ku, Nagoya"}, {9, "Chuo Daiichi Bldg. 13F"}}},
      {"a function alone, a title of staff, 千 read as 干",
       {at(300, 44, "Human Resources"), at(360, 44, "Senior Staff"), at(600, 36, "東京都干代田区内神田3丁目5番5号")},
       {{5, "Human Resources"}, {6, "Senior Staff"}, {8, "東京都千代田区内神田3丁目5番5号"}}},
      {"a card in both languages: the Japanese company, department and title are the card's own",
       {at(80, 40, "Koei Systems Corporation"), at(130, 55, "光栄システム株式会社"), at(300, 36, "Sales Department"),
        at(340, 36, "Senior Staff"), at(380, 36, "営業部"), at(420, 36, "主任")},
       {{3, "光栄システム株式会社"}, {5, "営業部"}, {6, "主任"}}},
      {"a slash of the scheme lost, and the dot of a host", {at(720, 36, "https:/setouchi-marinejp")},
       {{14, "https://setouchi-marine.jp"}}},
      {"the company's printed reading above it; the name's translation, a logo's letters and a label are no memo",
       {at(40, 20, "トウホウ セイキ", 340), at(70, 60, "株式会社東邦精機", 340), at(300, 90, "池田 彩"),
        at(400, 22, "Aya IKEDA"), at(440, 30, "MINATO"), at(480, 30, "Website"), at(520, 30, "営業時間 9:00-18:00"),
        at(560, 30, "Trusted Since Day One")},
       {{1, "池田 彩"}, {3, "株式会社東邦精機"}, {4, "トウホウセイキ"}, {15, "営業時間 9:00-18:00\nTrusted Since Day One"}}},
      {"a company's name run into the address beside it", {at(600, 36, "有限会社東邦精機大阪府大阪市北区天満8丁目8番17号")},
       {{3, "有限会社東邦精機"}, {8, "大阪府大阪市北区天満8丁目8番17号"}}},
      {"a direct line, and a number bracketed within",
       {at(640, 36, "直通 (03) 1234-5679 FAX 03(1234)5670")},
       {{10, "(03) 1234-5679"}, {11, "03(1234)5670"}}},
      {"a department within a department, specks the reader made beside the name and the title",
       {at(170, 44, "製造本部 品質保証課 _ 課長"), at(340, 110, "_ 小川 奈々")},
       {{1, "小川 奈々"}, {5, "製造本部 品質保証課"}, {6, "課長"}}},
      {"marks a logo left before a company's name", {at(80, 55, "芽合同会社さくら食品")}, {{3, "合同会社さくら食品"}}},
      {"a logo before a legal form the reader spaced", {at(80, 55, "3株 式会社さくら食品")}, {{3, "株式会社さくら食品"}}},
      {"a logo before a closing bracket", {at(80, 55, "上」 丸和運輸 有限会社")}, {{3, "丸和運輸 有限会社"}}},
      {"a name of two characters before its legal form is the name", {at(80, 55, "花王株式会社")},
       {{3, "花王株式会社"}}},
      {"letters a logo left before a Japanese company's name, and a division's staff",
       {at(80, 55, "SSアオバ電子 株式会社"), at(170, 36, "International Business Division Senior Staff")},
       {{3, "アオバ電子 株式会社"}, {5, "International Business Division"}, {6, "Senior Staff"}}},
      {"an English department and title on one line, after a logo's mark",
       {at(80, 55, "® Hokuto Design Ltd."), at(170, 36, "Customer Support Team Leader")},
       {{3, "Hokuto Design Ltd."}, {5, "Customer Support"}, {6, "Team Leader"}}},
      {"a division and a title, after a logo read as a kana",
       {at(80, 55, "のMinato Logistics Co., Ltd."), at(170, 36, "International Business Division Sales Manager")},
       {{3, "Minato Logistics Co., Ltd."}, {5, "International Business Division"}, {6, "Sales Manager"}}},
      {"the colon of a time stays, a separator goes", {at(700, 36, "営業時間 9:00-18:00 | 土日祝休み")},
       {{15, "営業時間 9:00-18:00 土日祝休み"}}},
      {"a mark left after the block numbers is no building",
       {at(540, 36, "静岡県浜松市中区板屋町一丁目二十五番五号 |")},
       {{8, "静岡県浜松市中区板屋町一丁目二十五番五号"}}},
      {"specks and labels alone give nothing", {at(80, 30, "|"), at(200, 30, "ー"), at(300, 30, "TEL:")}, {}},
      {"a second title in the same language is more the card says; labels after an address are no building",
       {at(280, 100, "Jane Smith"), at(400, 44, "Sales Manager"), at(460, 30, "Certified Public Accountant"),
        at(540, 36, "〒100-0005 東京都千代田区丸の内1-2-3 TEL / FAX")},
       {{1, "Jane Smith"}, {6, "Sales Manager"}, {7, "100-0005"}, {8, "東京都千代田区丸の内1-2-3"},
        {15, "Certified Public Accountant"}}},
      {"an English building after the address begins with its floor, its last word on a line of its own",
       {at(540, 36, "9-28-4 Kamiyacho, Naka-ku, Hiroshima 2F, Nishikicho"), at(580, 36, "Bldg.", 900)},
       {{8, "9-28-4 Kamiyacho, Naka-ku, Hiroshima"}, {9, "2F, Nishikicho Bldg."}}},
      {"an English building after the address begins with its floor, on the address's line",
       {at(540, 36, "8-26-8 Uchikanda, Chiyoda-ku, Tokyo 13F, Nishikicho Bldg.")},
       {{8, "8-26-8 Uchikanda, Chiyoda-ku, Tokyo"}, {9, "13F, Nishikicho Bldg."}}},
      {"labels the reader spaced", {at(700, 34, "TE L/F A X: 092(576)9567 携 帯:070(6065)5603")},
       {{10, "092(576)9567"}, {11, "092(576)9567"}, {12, "070(6065)5603"}}},
      {"a fax number from abroad after its letter", {at(740, 34, "F +81-53-841-1812")}, {{11, "+81-53-841-1812"}}},
      {"memo lines need words",
       {at(280, 100, "Jane Smith"), at(700, 30, "PF. M."), at(740, 30, "+P HK"), at(780, 30, "Since 1978")},
       {{1, "Jane Smith"}, {15, "Since 1978"}}},
      {"a piece of the furigana run into the name's row", {at(340, 100, "る加 藤真理子", 480)}, {{1, "加 藤真理子"}}},
      {"a name in kana stays", {at(340, 100, "さくら 花子", 480)}, {{1, "さくら 花子"}}},
      {"furigana over each half of the name, joined in their order",
       {at(300, 24, "マイ", 700), at(300, 24, "ニシムラ", 500), at(340, 100, "西村 麻衣", 480)},
       {{1, "西村 麻衣"}, {2, "ニシムラ マイ"}}},
      {"a name run together with the reading printed level with it",
       {at(340, 58, "近藤智子コンドウトモコ", 600)},
       {{1, "近藤智子"}, {2, "コンドウトモコ"}}},
      {"readings printed away from their name and company are known by what they read",
       {at(80, 55, "有限会社星野会計"), at(340, 100, "田中浩二", 480), at(800, 24, "ホシノカイケイ"),
        at(840, 24, "タナカ コウジ")},
       {{1, "田中浩二"}, {2, "タナカ コウジ"}, {3, "有限会社星野会計"}, {4, "ホシノカイケイ"}}},
      {"what the memo leaves out: translations, a reading again, a label alone, an unsure guess",
       {at(80, 55, "株式会社アオバ電子"), at(140, 30, "Aoba Electronics Corporation"), at(340, 100, "森 彩", 480),
        at(300, 24, "モリ アヤ", 500), at(700, 24, "モリアヤ"), at(760, 30, "F A X"), unsure(at(800, 30, "poジグクライジ")),
        at(860, 30, "一級建築士")},
       {{1, "森 彩"}, {2, "モリ アヤ"}, {3, "株式会社アオバ電子"}, {15, "一級建築士"}}},
  };
  for (const Case& card : cases) {
    // A fresh text for each card, with nothing but its lines filled in, so no card can influence
    // the next.
    CardText text;
    text.lines = card.lines;
    const QMap<int, QString> fields = FieldClassifier::classify(text);
    // The expected texts are decoded into a map of the same type as the result, so that the
    // comparison is by content; the table's own values are pointers.
    QMap<int, QString> expected;
    for (auto it = card.expected.cbegin(); it != card.expected.cend(); ++it)
      expected.insert(it.key(), QString::fromUtf8(it.value()));
    // Whole maps are compared, so a field too many fails just as a missing or wrong one does. A
    // field that is present but empty also fails when the card should not have it, because the
    // keys must match too.
    EXPECT_EQ(fields, expected) << card.name;
  }
}

// The same mark has to become different things depending on its neighbours, so most repairs here
// are paired with text that must come through unchanged. When a rule is widened, add the word it
// must not touch as well as the one it mends.
TEST(FieldClassifierTest, TheReaderSpacingAndDashesAreFolded) {
  // Full-width digits become plain ones, and both the long vowel mark and the minus sign between
  // them become hyphens.
  EXPECT_EQ(FieldClassifier::normalized(QStringLiteral("０３ー１２３４−５６７８")), QStringLiteral("03-1234-5678"));
  // The spaces after the hyphens go, and so does the stray quotation mark before the last group.
  EXPECT_EQ(FieldClassifier::normalized(QStringLiteral("070- 2028- “5720")), QStringLiteral("070-2028-5720"));
  // Full-width letters become plain ones, the run of ordinary and ideographic spaces shrinks to
  // one, and the ends are trimmed.
  EXPECT_EQ(FieldClassifier::normalized(QStringLiteral("  ＡＢＣ　 株式会社 ")), QStringLiteral("ABC 株式会社"));
  // Dashes read for the long vowel mark and for the kanji one.
  EXPECT_EQ(FieldClassifier::normalized(QStringLiteral("マネ-ジャ-")), QStringLiteral("マネージャー"));
  // A dash after katakana joins the word before it, and the space behind it stays as the word
  // break. This holds even before a number: "タワ - 14" becomes "タワー 14", not a hyphenated number.
  EXPECT_EQ(FieldClassifier::normalized(QStringLiteral("センタ - タワ - 14")), QStringLiteral("センター タワー 14"));
  // Between two kanji the dash is the numeral 一 and both spaces around it vanish, while the
  // hyphens between digits in the same text stay.
  EXPECT_EQ(FieldClassifier::normalized(QStringLiteral("北 - 条西8-18-6")), QStringLiteral("北一条西8-18-6"));
  // At the end of a text, too, a dash after a kanji is the numeral, and the gap before it closes.
  EXPECT_EQ(FieldClassifier::normalized(QStringLiteral("渡辺健 -")), QStringLiteral("渡辺健一"));
  // The reverse confusion: a long vowel mark with no katakana before it cannot lengthen anything,
  // so before a kanji it is read as 一. The gap after 第 closes, but the one between the two phrases
  // stays.
  EXPECT_EQ(FieldClassifier::normalized(QStringLiteral("ー級建築士 第 ー営業部")), QStringLiteral("一級建築士 第一営業部"));
  // A mark read twice counts once, inside a word and at its end.
  EXPECT_EQ(FieldClassifier::normalized(QStringLiteral("マネーージャーー")), QStringLiteral("マネージャー"));
  // Look-alikes among block numbers.
  EXPECT_EQ(FieldClassifier::normalized(QStringLiteral("高島4」目13番25司 司法")), QStringLiteral("高島4丁目13番25号 司法"));
  // Dots between block numbers become hyphens, so 1.8-20 turns into 1-8-20, yet the phone number
  // in the same text keeps its dots as printed. The space inside "3 丁日" closes, and the one after
  // 丁目 remains.
  EXPECT_EQ(FieldClassifier::normalized(QStringLiteral("板屋町3 丁日 6番 大通西1.8-20 TEL 053.442.5755")),
            QStringLiteral("板屋町3丁目 6番 大通西1-8-20 TEL 053.442.5755"));
  // A katakana alone after a kanji is the kanji it looks like; in a katakana word it stays.
  EXPECT_EQ(FieldClassifier::normalized(QStringLiteral("合同会社大和建エ 北口 東京タワー 大阪カレッジ")),
            QStringLiteral("合同会社大和建工 北口 東京タワー 大阪カレッジ"));
  // An O read for a zero in a number, not in a word.
  EXPECT_EQ(FieldClassifier::normalized(QStringLiteral("電話 O6-69O7-1731 CO2")), QStringLiteral("電話 06-6907-1731 CO2"));
  // Katakana read for numerals in kanji, but not in a katakana word after one.
  EXPECT_EQ(FieldClassifier::normalized(QStringLiteral("紙屋町一丁目ニ十ハ番六号")), QStringLiteral("紙屋町一丁目二十八番六号"));
  // Here 第 before it and a kanji after it mark the katakana as a numeral, without any other
  // numeral beside it.
  EXPECT_EQ(FieldClassifier::normalized(QStringLiteral("第ニ営業部")), QStringLiteral("第二営業部"));
  // Standing alone between spaces it is still mended, but the spaces are left as they were.
  EXPECT_EQ(FieldClassifier::normalized(QStringLiteral("新橋四丁目 ニ 十三番十五号")), QStringLiteral("新橋四丁目 二 十三番十五号"));
  // The counterpart to the lines above: ハ and ニ follow a numeral here as well, but more katakana
  // comes after them, so they begin a word and must stay.
  EXPECT_EQ(FieldClassifier::normalized(QStringLiteral("第一ハイツ 第三ニュータウン")), QStringLiteral("第一ハイツ 第三ニュータウン"));
}

// Checks the helpers that take names and companies to their readings and back to a likely
// spelling. Their answers rest on a dictionary, so the test covers both what it knows and what
// must be left alone when it does not help.
TEST(KanaReadingTest, ReadingsFromTheDictionary) {
  // An ASSERT, so that without the dictionary the test stops at this one clear failure instead of
  // reporting a run of wrong readings below.
  ASSERT_TRUE(KanaReading::available());
  // The space between family and given name carries over into the reading.
  EXPECT_EQ(KanaReading::ofName(QStringLiteral("山田 太郎")), QStringLiteral("ヤマダ タロウ"));
  EXPECT_EQ(KanaReading::ofName(QStringLiteral("遠藤 さくら")), QStringLiteral("エンドウ サクラ"));
  // The legal form is not part of the reading; only the company's own name is read.
  EXPECT_EQ(KanaReading::ofCompany(QStringLiteral("株式会社東都商事")), QStringLiteral("トウトショウジ"));
  // The split between family and given name has to be found, since the input has no space. Text
  // that is not recognized as a name comes back unchanged, as the next check wants.
  EXPECT_EQ(KanaReading::withNameSpace(QStringLiteral("吉田拓也")), QStringLiteral("吉田 拓也"));
  EXPECT_EQ(KanaReading::withNameSpace(QStringLiteral("東都商事")), QStringLiteral("東都商事")) << "not a name";
  // Only hiragana is converted; Latin letters and the space pass through.
  EXPECT_EQ(KanaReading::katakana(QStringLiteral("やまだ Taro")), QStringLiteral("ヤマダ Taro"));
  // One unreadable part empties the whole result, so a caller gets either a full reading or none,
  // never just the family name's.
  EXPECT_EQ(KanaReading::ofName(QStringLiteral("山田 XQZ")), QString()) << "no half-made reading";
  // Both 土 and 圭 are look-alikes of 士 here, and the surrounding qualification is what gives them
  // away.
  EXPECT_EQ(KanaReading::likelierSpelling(QStringLiteral("宅地建物取引土 一級建築圭")),
            QStringLiteral("宅地建物取引士 一級建築士"));
  // The same 土 is right in these words and must survive, as must the 士 in the place name.
  EXPECT_EQ(KanaReading::likelierSpelling(QStringLiteral("定休日 土日祝 富士見")), QStringLiteral("定休日 土日祝 富士見"));
  // A name counts with its space or without it, as this check and the next show. The refusals
  // further down each have one half that is a plausible name, so both halves must hold up.
  EXPECT_TRUE(KanaReading::isPersonName(QStringLiteral("長谷川 浩")));
  EXPECT_TRUE(KanaReading::isPersonName(QStringLiteral("鈴木拓也")));
  EXPECT_TRUE(KanaReading::isPersonName(QStringLiteral("石川 さくら"))) << "a given name in kana";
  EXPECT_FALSE(KanaReading::isPersonName(QStringLiteral("長谷川 洗"))) << "a misread given name";
  EXPECT_FALSE(KanaReading::isPersonName(QStringLiteral("石川 さくぐら"))) << "a misread kana name";
  EXPECT_FALSE(KanaReading::isPersonName(QStringLiteral("銘木 拓也"))) << "a word, not a family name";
  EXPECT_FALSE(KanaReading::isPersonName(QStringLiteral("東都商事")));
  // Each row is two pairs: first the printed reading and the name in kanji, then the reading
  // wanted and the reason, which is shown on failure. The rows mark the limits of mending: misread
  // characters and a lost space are corrected with the name's help, but a reading that is merely a
  // less usual one stays as printed.
  const std::pair<const char*, const char*> printedReadings[][2] = {
      {{"ンミズ ケンイチ", "清水 健一"}, {"シミズ ケンイチ", "シ misread as ン"}},
      {{"パシモド マナブ", "橋本 学"}, {"ハシモト マナブ", "voiced and plain kana"}},
      {{"ンミズトモコ", "清水 智子"}, {"シミズ トモコ", "the space lost, the given name kept as printed"}},
      {{"ヤマダ トモコ", "山田 智子"}, {"ヤマダ トモコ", "a reading the dictionary does not give first"}},
      {{"カミムラ ヒロシ", "上村 浩"}, {"カミムラ ヒロシ", "a family name read otherwise"}},
  };
  // The text as read, then as wanted. A gap in the wrong place is closed and not moved, so "坂本奈 々"
  // ends up without any space, whereas "坂本 奈 々" keeps its first gap and loses only the second.
  const std::pair<const char*, const char*> spacedNames[] = {
      {"坂本奈 々", "坂本奈々"},        // a narrow character's gap where the dictionary splits otherwise
      {"田 中浩二", "田中浩二"},        //
      {"清水 健一", "清水 健一"},       // spaced as printed
      {"森 彩", "森 彩"},               //
      {"坂本 奈 々", "坂本 奈々"},      // broken in three
      {"ジョン スミス", "ジョン スミス"},  // a name the dictionary does not know keeps its space
  };
  for (const auto& [read, wanted] : spacedNames)
    EXPECT_EQ(KanaReading::nameSpaced(QString::fromUtf8(read)), QString::fromUtf8(wanted)) << read;
  // The second argument is the family name's reading, and the gap belongs directly after it: with
  // "タナカ" given, "タ ナカコウジ" has its space moved from after the first character to after the third.
  EXPECT_EQ(KanaReading::readingSpaced(QStringLiteral("タ ナカコウジ"), QStringLiteral("タナカ")), QStringLiteral("タナカ コウジ"));
  // The first gap is already right, so only the later one, inside the given name, is closed.
  EXPECT_EQ(KanaReading::readingSpaced(QStringLiteral("サカモト カオ リ"), QStringLiteral("サカモト")),
            QStringLiteral("サカモト カオリ"));
  // Knowing where the family name ends is not enough to add a space; one is placed only if the
  // print had one somewhere.
  EXPECT_EQ(KanaReading::readingSpaced(QStringLiteral("タナカコウジ"), QStringLiteral("タナカ")), QStringLiteral("タナカコウジ"))
      << "a reading printed without its space keeps it so";
  // Each binding is itself a pair, so given.first is the printed reading, given.second the kanji
  // name it is checked against, and wanted.second the message.
  for (const auto& [given, wanted] : printedReadings)
    EXPECT_EQ(KanaReading::mended(QString::fromUtf8(given.first), QString::fromUtf8(given.second)),
              QString::fromUtf8(wanted.first))
        << wanted.second;
}
