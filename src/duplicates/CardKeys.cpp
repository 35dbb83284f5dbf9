/*
 * Reduces a card's fields to keys that can be compared directly, so that different ways of writing
 * one value give one text. CardKeys::of builds the keys once for each card; findGroups then uses
 * them both to pick the pairs worth comparing and to weigh them. An empty key means "not known"
 * and counts neither for nor against a match, so a value that cannot be read should end up empty.
 * editDistance and withinOneEdit serve the comparison of keys that a misread has set slightly
 * apart.
 */
#include "duplicates/CardKeys.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <numeric>
#include <vector>

#include "duplicates/NameForms.h"
#include "protocol/PelluxProtocolConstants.h"

namespace DuplicateFinder {

namespace {

// Short names for the protocol's field types, used as indices into Card::fields, which cardsOf
// fills by the same numbers.
enum Field {
  kName = kPelluxProtocolParameter_textDataList_blockAttribute_Value_Name,
  kReading = kPelluxProtocolParameter_textDataList_blockAttribute_Value_Name_Kana,
  kCompany = kPelluxProtocolParameter_textDataList_blockAttribute_Value_CompanyName,
  kPostalCode = kPelluxProtocolParameter_textDataList_blockAttribute_Value_PostalCode,
  kAddress = kPelluxProtocolParameter_textDataList_blockAttribute_Value_Address,
  kPhone = kPelluxProtocolParameter_textDataList_blockAttribute_Value_PhoneNumber,
  kFax = kPelluxProtocolParameter_textDataList_blockAttribute_Value_Fax,
  kMobile = kPelluxProtocolParameter_textDataList_blockAttribute_Value_Cellular,
  kEmail = kPelluxProtocolParameter_textDataList_blockAttribute_Value_Email,
  kWeb = kPelluxProtocolParameter_textDataList_blockAttribute_Value_Url,
};

// The compatibility form turns full-width letters, digits and spaces into the ordinary ones and ㈱
// into (株), so ＴＡＬＢＯ becomes talbo. The patterns and lists below rely on this and are written in
// lower case.
QString plain(const QString& text) { return text.normalized(QString::NormalizationForm_KC).toCaseFolded().trimmed(); }

QString withoutSpaces(QString text) {
  text.removeIf([](QChar c) { return c.isSpace(); });
  return text;
}

// The company's name without its legal form, spaces and punctuation: (株)タルボ商事, ㈱タルボ商事 and
// 株式会社 タルボ商事 are one company.
QString companyKey(const QString& company) {
  // The word boundaries keep the "co" of "cosmo" in place.
  static const QRegularExpression legalForms(
      QStringLiteral("株式会社|有限会社|合同会社|合資会社|合名会社|一般社団法人|一般財団法人|公益社団法人|公益財団法人|"
                     "\\((株|有|同|社|財)\\)|"
                     "\\b(co|ltd|inc|corp|corporation|company|limited|llc|kk|k\\.k)\\b"));
  QString key = plain(company);
  key.replace(legalForms, QString());
  // Has to come after the legal forms, whose patterns need the brackets and spaces: "Talbo Co.,
  // Ltd." becomes "talbo ., ." and then "talbo". The long vowel mark ー counts as a letter and
  // stays. A field holding just a legal form ends up empty.
  key.removeIf([](QChar c) { return !c.isLetterOrNumber(); });
  return key;
}

// The part before @ of addresses that stand for a desk rather than a person.
bool isRoleMailbox(const QString& local) {
  // Compared after takeEmail has turned "rn" into "m", so an entry containing "rn" would not
  // match; the same holds for the domains in isFreeMail.
  static const QStringList roles{
      QStringLiteral("info"),    QStringLiteral("sales"),     QStringLiteral("contact"),   QStringLiteral("support"),
      QStringLiteral("office"),  QStringLiteral("admin"),     QStringLiteral("inquiry"),   QStringLiteral("inquiries"),
      QStringLiteral("service"), QStringLiteral("webmaster"), QStringLiteral("mail"),      QStringLiteral("hr"),
      QStringLiteral("recruit"), QStringLiteral("press"),     QStringLiteral("pr"),        QStringLiteral("eigyo"),
      QStringLiteral("soumu"),   QStringLiteral("jinji"),     QStringLiteral("otoiawase"), QStringLiteral("customer")};
  static const QRegularExpression separator(QStringLiteral("[._+-]"));
  // The part up to the first separator decides: "info-tokyo" and "sales.east" are desks too.
  const QString desk = local.section(separator, 0, 0);
  return roles.contains(desk);
}

// Domains of free mail and of the mobile carriers: a shared one says nothing of a company.
bool isFreeMail(const QString& domain) {
  static const QStringList free{
      QStringLiteral("gmail.com"),     QStringLiteral("yahoo.co.jp"), QStringLiteral("yahoo.com"),
      QStringLiteral("hotmail.com"),   QStringLiteral("outlook.com"), QStringLiteral("outlook.jp"),
      QStringLiteral("icloud.com"),    QStringLiteral("me.com"),      QStringLiteral("docomo.ne.jp"),
      QStringLiteral("ezweb.ne.jp"),   QStringLiteral("au.com"),      QStringLiteral("softbank.ne.jp"),
      QStringLiteral("i.softbank.jp"), QStringLiteral("live.jp"),     QStringLiteral("nifty.com"),
      QStringLiteral("biglobe.ne.jp")};
  return free.contains(domain);
}

// Expects the national form phoneDigits gives: a Japanese mobile number has 11 digits, a landline
// usually 10.
bool isMobileNumber(const QString& digits) {
  return digits.size() == 11 && (digits.startsWith(QLatin1String("090")) || digits.startsWith(QLatin1String("080")) ||
                                 digits.startsWith(QLatin1String("070")));
}

// Fills either email or roleEmail, since they weigh differently: a shared personal address is
// strong evidence, a shared desk address merely points to one company.
void takeEmail(const QString& text, CardKeys& keys) {
  QString address = withoutSpaces(plain(text));
  static const QRegularExpression label(QStringLiteral("^(mailto|e-?mail|mail)[:：]?"));
  address.remove(label);
  // "rn" and "m" are the misread that no one-character allowance covers.
  address.replace(QLatin1String("rn"), QLatin1String("m"));
  // Without an @, or with nothing before it, all three e-mail keys stay empty.
  const qsizetype at = address.indexOf(u'@');
  if (at <= 0) return;
  const QString domain = address.mid(at + 1);
  if (isRoleMailbox(address.left(at)))
    keys.roleEmail = address;
  else
    keys.email = address;
  // Kept for desk addresses too, as the domain names the company either way.
  if (!isFreeMail(domain)) keys.emailDomain = domain;
}

QString hostOf(const QString& web) {
  QString address = withoutSpaces(plain(web));
  if (!address.contains(QLatin1String("://"))) address.prepend(QLatin1String("http://"));
  QString host = QUrl(address).host();
  if (host.startsWith(QLatin1String("www."))) host.remove(0, 4);
  return host;
}

}  // namespace

QString phoneDigits(const QString& number) {
  const QString text = plain(number);
  QString digits;
  for (const QChar c : text)
    if (c.isDigit()) digits += c;
  // The plus sign is required, so a number that merely begins with 81 keeps its digits.
  if (text.contains(QLatin1String("+81")) && digits.startsWith(QLatin1String("81"))) {
    digits.remove(0, 2);
    // "+81 (0)3" already has its 0 once 81 is gone, while "+81 3" needs one; both then begin with
    // 03.
    if (!digits.startsWith(u'0')) digits.prepend(u'0');
  }
  return digits;
}

// Works with a single row of the usual table: after round i, row[j] is the distance between the
// first i characters of a and the first j of b. For "abcd" and "acd" the last row is 4, 3, 2, 1,
// so the result is 1.
int editDistance(const QString& a, const QString& b, int limit) {
  // Each edit changes the length by at most one, so the lengths alone can settle it.
  if (std::abs(a.size() - b.size()) > limit) return limit + 1;
  std::vector<int> row(size_t(b.size()) + 1);
  std::iota(row.begin(), row.end(), 0);
  for (qsizetype i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = int(i);
    int smallest = row[0];
    for (qsizetype j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, because the next column needs it as its diagonal.
      const int above = row[size_t(j)];
      row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
      smallest = std::min(smallest, row[size_t(j)]);
    }
    // The smallest value of a row cannot fall in later rows, so the limit is out of reach from
    // here on.
    if (smallest > limit) return limit + 1;
  }
  return std::min(row.back(), limit + 1);
}

// Skips the common beginning, then leaves out the first difference and requires equal remainders,
// which takes one pass instead of a table.
bool withinOneEdit(const QString& a, const QString& b) {
  const QString& longer = a.size() >= b.size() ? a : b;
  const QString& shorter = a.size() >= b.size() ? b : a;
  if (longer.size() - shorter.size() > 1) return false;
  qsizetype i = 0;
  while (i < shorter.size() && shorter[i] == longer[i]) ++i;
  // A replaced character is skipped in both texts. For equal texts both remainders are empty,
  // which gives true.
  if (longer.size() == shorter.size()) return QStringView(shorter).mid(i + 1) == QStringView(longer).mid(i + 1);
  // Otherwise the longer text has one extra character, skipped there alone: "taro" and "tarao"
  // both end in "o" after it.
  return QStringView(shorter).mid(i) == QStringView(longer).mid(i + 1);
}

CardKeys CardKeys::of(const Card& card) {
  CardKeys keys;
  const auto& f = card.fields;
  keys.name = NameForms::kanjiKey(f[kName]);
  keys.latinName = NameForms::isLatin(f[kName]);
  keys.reading = NameForms::readingKey(f[kReading]);
  // A Latin name is its own spelling; any other name is spelled from its reading, which lets a
  // Latin card meet a Japanese one.
  const QStringList parts = NameForms::romanisedParts(keys.latinName ? f[kName] : f[kReading]);
  if (!parts.isEmpty()) {
    // Family name first or last: the parts run together both ways.
    QStringList reversed(parts.rbegin(), parts.rend());
    keys.spelling = QStringList{parts.join(QString()), reversed.join(QString())};
    // A name of a single part reads the same both ways and would be listed twice.
    keys.spelling.removeDuplicates();
  }
  keys.company = companyKey(f[kCompany]);
  takeEmail(f[kEmail], keys);
  // Read together with the mobile number because the two may be swapped below. The swap leaves
  // phone empty, so the number counts as the person's own and not as a company line as well.
  keys.phone = phoneDigits(f[kPhone]);
  keys.mobile = phoneDigits(f[kMobile]);
  // A mobile number given as the card's phone is the person's own all the same.
  if (keys.mobile.isEmpty() && isMobileNumber(keys.phone)) std::swap(keys.mobile, keys.phone);
  keys.fax = phoneDigits(f[kFax]);
  // "〒100-0000 東京都1-2" becomes "1000000東京都12", however the card spaced it.
  keys.address = withoutSpaces(plain(f[kPostalCode] + f[kAddress])).remove(u'〒').remove(u'-');
  keys.web = hostOf(f[kWeb]);
  return keys;
}

}  // namespace DuplicateFinder
