/*
 * Checks how business cards of one person are recognised across spellings, scripts and changes of
 * job. The first test covers the name keys alone: kana and Latin spellings must reduce to the same
 * text, and variant kanji to the same key. The other two pass whole cards to findGroups, first as
 * pairs that do or do not belong together, then as a small collection whose order and reasons
 * matter. The cards are built in memory by one helper.
 */
#include <gtest/gtest.h>

#include "duplicates/DuplicateFinder.h"
#include "duplicates/NameForms.h"

namespace {

using DuplicateFinder::Card;

// A card from its fields, by type number: name, reading, company, ... as on the card.
Card card(const QString& name, std::initializer_list<std::pair<int, const char*>> fields, int year = 2024) {
  // The year becomes 1 January, 09:00 UTC, so cards of different years have a definite order in
  // time.
  Card c{name, QDateTime(QDate(year, 1, 1), QTime(9, 0), Qt::UTC), {}, nullptr};
  // The type number is used directly as the index into the fields, so it must lie within that
  // array. Types not listed stay empty, as on a card that lacks the item.
  for (const auto& [type, text] : fields) c.fields[size_t(type)] = QString::fromUtf8(text);
  return c;
}

// With two cards going in, a returned group is taken to mean that the pair matched.
bool grouped(const Card& a, const Card& b) { return !DuplicateFinder::findGroups({a, b}).empty(); }

TEST(NameFormsTest, SpellingsOfOneNameMeet) {
  // Each pair goes through two different functions, one for kana and one for Latin text, and the
  // results must be equal. The pairs cover long vowels (Ohno, Ono), doubled consonants (Hattori),
  // n before b (Namba) and an apostrophe (Shun'ichi).
  const struct {
    const char* a;
    const char* b;
  } same[] = {{"おおの", "Ohno"},    {"オオノ", "Ono"},       {"しゅんいち", "Shun'ichi"}, {"じゅんこ", "Junko"},
              {"ちひろ", "Chihiro"}, {"つよし", "Tsuyoshi"},  {"ふみこ", "Fumiko"},        {"ゆうすけ", "Yusuke"},
              {"さとう", "Satoh"},   {"はっとり", "Hattori"}, {"なんば", "Namba"},         {"しんいち", "Shinichi"},
              {"きょうこ", "Kyoko"}, {"りょうた", "Ryota"}};
  for (const auto& pair : same)
    EXPECT_EQ(NameForms::romanisedKana(QString::fromUtf8(pair.a)), NameForms::looseLatin(QString::fromUtf8(pair.b)))
        << pair.a << " " << pair.b;
  // The loosening has a limit: dropping long vowels must not make two different family names meet.
  EXPECT_NE(NameForms::romanisedKana(QStringLiteral("さとう")), NameForms::looseLatin(QStringLiteral("Saito")));
  // Two differences are bridged at once here: the variant form of the first kanji, and a
  // full-width space against an ordinary one.
  EXPECT_EQ(NameForms::kanjiKey(QStringLiteral("髙橋　一郎")), NameForms::kanjiKey(QStringLiteral("高橋 一郎")));
  EXPECT_EQ(NameForms::kanjiKey(QStringLiteral("渡邊")), NameForms::kanjiKey(QStringLiteral("渡辺")));
}

// Pairs of cards, one person's or two people's, with what gives them away.
TEST(DuplicateFinderTest, WeighsWhatTheCardsShare) {
  // The reference card carries every kind of detail the cases vary: name, reading, company,
  // telephone, mobile, e-mail and address. Each case keeps some of these and changes or omits
  // others.
  const Card taro = card(QStringLiteral("a"), {{1, "山田 太郎"},
                                               {2, "やまだ たろう"},
                                               {3, "株式会社タルボ商事"},
                                               {10, "03-1234-5678"},
                                               {12, "090-1111-2222"},
                                               {13, "t.yamada@tarvo.co.jp"},
                                               {8, "東京都渋谷区渋谷2-21-1"}});
  // A shared name is not enough, as the namesake shows, and neither are shared company details, as
  // the colleagues show. The hardest case is the last: same reading, company and telephone, but
  // one different kanji and another mailbox at the same domain.
  const struct {
    const char* why;
    Card other;
    bool samePerson;
  } cases[] = {
      {"rescanned with misreads",
       card(QStringLiteral("b"), {{1, "山田 太郎"},
                                  {2, "ヤマダ タロウ"},
                                  {3, "(株)タルボ商事"},
                                  {10, "03(1234)5678"},
                                  {13, "t.yamada@tarvo.co.ip"}}),
       true},
      {"promoted, full-width number, +81 mobile",
       card(QStringLiteral("c"),
            {{1, "山田 太郎"}, {2, "やまだ たろう"}, {3, "㈱タルボ商事"}, {6, "部長"}, {12, "+81 90-1111-2222"}}, 2026),
       true},
      {"English card",
       card(
           QStringLiteral("d"),
           {{1, "Taro Yamada"}, {3, "Tarvo Trading Co., Ltd."}, {10, "+81-3-1234-5678"}, {13, "t.yamada@tarvo.co.jp"}}),
       true},
      {"new company, same mobile",
       card(QStringLiteral("e"), {{1, "山田 太郎"},
                                  {2, "やまだ たろう"},
                                  {3, "株式会社ノルン"},
                                  {12, "09011112222"},
                                  {13, "yamada@norn.jp"}}),
       true},
      {"namesake elsewhere",
       card(
           QStringLiteral("f"),
           {{1, "山田 太郎"}, {2, "やまだ たろう"}, {3, "株式会社ノルン"}, {10, "06-9999-0000"}, {13, "taro@norn.jp"}}),
       false},
      {"colleague sharing the company's numbers",
       card(QStringLiteral("g"), {{1, "山田 花子"},
                                  {2, "やまだ はなこ"},
                                  {3, "株式会社タルボ商事"},
                                  {10, "03-1234-5678"},
                                  {13, "info@tarvo.co.jp"},
                                  {8, "東京都渋谷区渋谷2-21-1"}}),
       false},
      {"colleague one kanji apart, own mailbox",
       card(QStringLiteral("h"), {{1, "山田 太朗"},
                                  {2, "やまだ たろう"},
                                  {3, "株式会社タルボ商事"},
                                  {10, "03-1234-5678"},
                                  {13, "taro.y@tarvo.co.jp"}}),
       false},
  };
  // Each case is compared with the reference card alone, so a match in one case cannot link cards
  // of another.
  for (const auto& c : cases) EXPECT_EQ(grouped(taro, c.other), c.samePerson) << c.why;
}

// A group holds every card of the person, newest first, with the reasons; others stay out.
TEST(DuplicateFinderTest, GroupsThePersonsCardsNewestFirst) {
  // Results refer to cards by position, so the order of this list matters: 0 is old, 1 other, 2
  // new and 3 english. The last has no reading or company and can join through its romanised name
  // and an e-mail address that differs in capitals.
  const std::vector<Card> cards{
      card(QStringLiteral("old"),
           {{1, "佐藤 一郎"}, {2, "さとう いちろう"}, {3, "ノルン株式会社"}, {13, "ichiro@norn.jp"}}, 2019),
      card(QStringLiteral("other"),
           {{1, "鈴木 次郎"}, {2, "すずき じろう"}, {3, "ノルン株式会社"}, {13, "jiro@norn.jp"}}, 2020),
      card(QStringLiteral("new"), {{1, "佐藤 一郎"}, {2, "さとう いちろう"}, {3, "ノルン(株)"}, {13, "ichiro@norn.jp"}},
           2025),
      card(QStringLiteral("english"), {{1, "SATO Ichiro"}, {13, "Ichiro@norn.jp"}}, 2022),
  };
  const std::vector<DuplicateFinder::Group> groups = DuplicateFinder::findGroups(cards);
  // Stops the test here if the count is wrong, since the next lines read groups[0].
  ASSERT_EQ(groups.size(), 1u);
  // Newest first means 2025, 2022, 2019, hence positions 2, 3, 0. Position 1 stays out although it
  // shares the company and the mail domain.
  EXPECT_EQ(groups[0].cards, (std::vector<int>{2, 3, 0}));
  EXPECT_TRUE(groups[0].reasons.contains(QStringLiteral("same e-mail"))) << groups[0].reasons.join(u',').toStdString();
}

}  // namespace
