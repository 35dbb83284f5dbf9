#include "duplicates/DuplicateFinder.h"

#include <QHash>
#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "duplicates/CardKeys.h"
#include "records/FieldCatalogue.h"
#include "records/PelluxFileObject.h"
#include "records/RecordSelection.h"

namespace DuplicateFinder {

namespace {

// Evidence needed to call two cards one person's: a name with its reading and something of the
// person's own or of their company, or the person's own e-mail or mobile with more.
constexpr double kSamePerson = 6;
// Keys shared by more cards than this (a company's main number, a common name) join no cards by
// themselves: the other keys still do.
constexpr qsizetype kLargestBlock = 150;

struct Weighed {
  double score = 0;
  bool conflict = false;  // the names say these are two people
  QStringList reasons;
  void add(double weight, const char* reason) {
    score += weight;
    reasons.append(QString::fromUtf8(reason));
  }
};

bool bothHave(const QString& a, const QString& b) { return !a.isEmpty() && !b.isEmpty(); }

// How near two forms of a name are: one form (equal), one with a misread or a dropped character
// (close), two names (apart), or not known from both cards.
enum class Nearness { unknown, equal, close, apart };

Nearness nearness(const QString& a, const QString& b, int closeWithin, qsizetype shortest) {
  if (!bothHave(a, b)) return Nearness::unknown;
  if (a == b) return Nearness::equal;
  const bool longEnough = std::min(a.size(), b.size()) >= shortest;
  return longEnough && editDistance(a, b, closeWithin) <= closeWithin ? Nearness::close : Nearness::apart;
}

Nearness spellingNearness(const QStringList& a, const QStringList& b) {
  if (a.isEmpty() || b.isEmpty()) return Nearness::unknown;
  Nearness best = Nearness::apart;
  for (const QString& x : a)
    for (const QString& y : b) best = std::min(best, nearness(x, y, 2, 8));  // equal before close before apart
  return best;
}

// The names' evidence; true when they agree as one person's name does (read alike, or spelled as
// the reading). Names too far apart make the cards two people's.
bool weighNames(const CardKeys& a, const CardKeys& b, Weighed& w) {
  const Nearness reading = nearness(a.reading, b.reading, 1, 4);
  if (bothHave(a.name, b.name) && !a.latinName && !b.latinName) {
    const Nearness name = nearness(a.name, b.name, 1, 3);
    if (name == Nearness::equal) {
      const bool readAlike = reading == Nearness::equal;
      w.add(readAlike ? 5 : reading == Nearness::apart ? 4 : 4.5, readAlike ? "same name and reading" : "same name");
      return true;
    }
    const bool near = name == Nearness::close || reading == Nearness::equal;
    if (near && reading == Nearness::equal)
      w.add(3, "same reading, the name one character apart");
    else if (near && reading != Nearness::apart)
      w.add(1.5, "the name one character apart");
    else
      w.conflict = true;
    return false;
  }
  const Nearness spelling = spellingNearness(a.spelling, b.spelling);
  if (spelling == Nearness::apart) w.conflict = true;
  if (spelling == Nearness::close) w.add(2, "the name spelled nearly as its reading");
  if (spelling != Nearness::equal) return false;
  w.add(5, a.latinName && b.latinName ? "same name" : "the name in Latin letters as its reading");
  return true;
}

// Whether two values one character apart differ in a digit: "taro2@" beside "taro@" is how one
// company tells two people of one name apart, not a misread.
bool differInADigit(const QString& a, const QString& b) {
  qsizetype i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return (i < a.size() && a[i].isDigit()) || (i < b.size() && b[i].isDigit());
}

// A value both cards have that is the person's own: the same (strong evidence), one character
// apart (a misread, believed only when the names agree), or different (then differs is added).
void weighOwn(const QString& a, const QString& b, bool namesAgree, const char* same, const char* near, double differs,
              Weighed& w) {
  if (!bothHave(a, b)) return;
  if (a == b)
    w.add(4, same);
  else if (namesAgree && withinOneEdit(a, b) && !differInADigit(a, b))
    w.add(2.5, near);
  else
    w.score += differs;
}

// What colleagues share too: each says the cards are of one company, together a little more.
// True when they share any of it.
bool weighCompany(const CardKeys& a, const CardKeys& b, Weighed& w) {
  const std::pair<bool, const char*> shared[] = {
      {bothHave(a.company, b.company) && a.company == b.company, "same company"},
      {bothHave(a.emailDomain, b.emailDomain) && a.emailDomain == b.emailDomain, "same mail domain"},
      {bothHave(a.web, b.web) && a.web == b.web, "same web site"},
      {bothHave(a.phone, b.phone) && a.phone == b.phone, "same phone number"},
      {bothHave(a.fax, b.fax) && a.fax == b.fax, "same fax number"},
      {bothHave(a.address, b.address) && a.address == b.address, "same address"},
      {bothHave(a.roleEmail, b.roleEmail) && a.roleEmail == b.roleEmail, "same company e-mail"},
  };
  double total = 0;
  for (const auto& [agrees, reason] : shared) {
    const double weight = total == 0 ? 1.5 : 0.25;
    if (!agrees || total + weight > 2.5) continue;
    w.add(weight, reason);
    total += weight;
  }
  return total > 0;
}

Weighed weigh(const CardKeys& a, const CardKeys& b) {
  Weighed w;
  const bool namesAgree = weighNames(a, b, w);
  if (w.conflict) return w;
  // Two mailboxes at one company are two people's; a person who changed companies changed
  // addresses with them.
  const bool oneCompany = weighCompany(a, b, w);
  weighOwn(a.email, b.email, namesAgree, "same e-mail", "e-mail one character apart", oneCompany ? -3 : 0, w);
  weighOwn(a.mobile, b.mobile, namesAgree, "same mobile number", "mobile number one character apart", -2, w);
  return w;
}

// Keys that two cards of one person likely share; values one misread apart share one of the
// variants with a character left out.
QStringList blockingKeys(const CardKeys& k) {
  QStringList keys;
  if (!k.name.isEmpty()) keys << QStringLiteral("n:") + k.name;
  if (!k.reading.isEmpty()) keys << QStringLiteral("r:") + k.reading;
  for (const QString& word : k.spelling) keys << QStringLiteral("s:") + word;
  for (const auto& [prefix, value] : {std::pair{"e:", k.email}, std::pair{"m:", k.mobile}}) {
    if (value.isEmpty()) continue;
    keys << QLatin1String(prefix) + value;
    for (qsizetype i = 0; i < value.size(); ++i) keys << QLatin1String(prefix) + QString(value).remove(i, 1);
  }
  return keys;
}

// Joined sets of cards (union by size, paths halved).
struct Joined {
  std::vector<int> parent, size;
  explicit Joined(int count) : parent(count), size(count, 1) { std::iota(parent.begin(), parent.end(), 0); }
  int root(int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }
  void join(int a, int b) {
    a = root(a);
    b = root(b);
    if (a == b) return;
    if (size[a] < size[b]) std::swap(a, b);
    parent[b] = a;
    size[a] += size[b];
  }
};

struct Match {
  int a, b;
  Weighed evidence;
};

bool namesApart(const std::vector<int>& a, const std::vector<int>& b, const std::vector<CardKeys>& keys) {
  for (const int i : a)
    for (const int j : b) {
      Weighed names;
      weighNames(keys[size_t(i)], keys[size_t(j)], names);
      if (names.conflict) return true;
    }
  return false;
}

std::vector<Match> matches(const std::vector<CardKeys>& keys) {
  QHash<QString, std::vector<int>> blocks;
  for (int i = 0; i < int(keys.size()); ++i)
    for (const QString& key : blockingKeys(keys[i])) {
      std::vector<int>& block = blocks[key];
      if (block.empty() || block.back() != i) block.push_back(i);
    }
  std::unordered_set<quint64> compared;
  std::vector<Match> found;
  for (const std::vector<int>& block : std::as_const(blocks)) {
    if (block.size() < 2 || qsizetype(block.size()) > kLargestBlock) continue;
    for (size_t i = 0; i < block.size(); ++i)
      for (size_t j = i + 1; j < block.size(); ++j) {
        const int a = block[i], b = block[j];
        if (!compared.insert(quint64(a) << 32 | quint64(b)).second) continue;
        Weighed evidence = weigh(keys[a], keys[b]);
        if (!evidence.conflict && evidence.score >= kSamePerson) found.push_back({a, b, std::move(evidence)});
      }
  }
  return found;
}

}  // namespace

std::vector<Card> cardsOf(const RecordList& records) {
  std::vector<Card> cards;
  for (const RecordRef& record : RecordSelection::withoutMergedAway(records)) {
    Card card{record->string(PelluxFileObject::key_localFilename()),
              record->value(PelluxFileObject::key_localScannedTime()).toDateTime(),
              {},
              record};
    const FieldCatalogue::Fields fields(*record);
    for (int type = 1; type < int(card.fields.size()); ++type) card.fields[type] = fields.text(type);
    cards.push_back(std::move(card));
  }
  return cards;
}

std::vector<Group> findGroups(const std::vector<Card>& cards) {
  std::vector<CardKeys> keys;
  keys.reserve(cards.size());
  for (const Card& card : cards) keys.push_back(CardKeys::of(card));
  std::vector<Match> found = matches(keys);
  std::sort(found.begin(), found.end(),
            [](const Match& x, const Match& y) { return x.evidence.score > y.evidence.score; });

  // Strongest matches first; two sets are not joined when any two of their cards have names of
  // two people, so that one wrong match does not chain two people's cards together.
  Joined joined(int(cards.size()));
  std::vector<std::vector<int>> members(cards.size());
  for (int i = 0; i < int(cards.size()); ++i) members[size_t(i)] = {i};
  std::vector<Match> joining;
  for (Match& match : found) {
    const int a = joined.root(match.a), b = joined.root(match.b);
    if (a == b || namesApart(members[size_t(a)], members[size_t(b)], keys)) continue;
    joined.join(a, b);
    const int root = joined.root(a);
    std::vector<int>& into = members[size_t(root)];
    std::vector<int>& from = members[size_t(root == a ? b : a)];
    into.insert(into.end(), from.begin(), from.end());
    from.clear();
    joining.push_back(std::move(match));
  }
  found = std::move(joining);
  QHash<int, Group> byRoot;
  for (const Match& match : found) {
    Group& group = byRoot[joined.root(match.a)];
    group.score = std::max(group.score, match.evidence.score);
    for (const QString& reason : match.evidence.reasons)
      if (!group.reasons.contains(reason)) group.reasons.append(reason);
  }
  for (int i = 0; i < int(cards.size()); ++i)
    if (const auto group = byRoot.find(joined.root(i)); group != byRoot.end()) group->cards.push_back(i);

  std::vector<Group> groups;
  for (Group& group : byRoot) {
    std::sort(group.cards.begin(), group.cards.end(),
              [&cards](int x, int y) { return cards[x].scanned > cards[y].scanned; });
    groups.push_back(std::move(group));
  }
  std::sort(groups.begin(), groups.end(), [&cards](const Group& x, const Group& y) {
    return x.score != y.score ? x.score > y.score : cards[x.cards.front()].name < cards[y.cards.front()].name;
  });
  return groups;
}

}  // namespace DuplicateFinder
