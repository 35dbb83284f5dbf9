// What the field classifier's two files share (FieldClassifier.cpp takes the fields with marks of
// their own, FieldClassifierNames.cpp the name, its reading and the memo); private to the server.
#pragma once

#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>

#include "CardText.h"

namespace FieldClassifier::Support {

using Fields = QMap<int, QString>;

enum Type {
  kName = 1,
  kNameReading = 2,
  kCompany = 3,
  kCompanyReading = 4,
  kDepartment = 5,
  kTitle = 6,
  kPostalCode = 7,
  kAddress = 8,
  kBuilding = 9,
  kPhone = 10,
  kFax = 11,
  kMobile = 12,
  kMail = 13,
  kWeb = 14,
  kMemo = 15
};

// A line not yet taken for a field: its text as folded, and the line it was read from.
struct Left {
  QString text;
  const TextLine* line;
};

// A company's legal form, in Japanese or English.
extern const char* const kCompanyMark;

// FieldClassifier.cpp
const QRegularExpression& pattern(const QString& text);
const QRegularExpression& pattern(const char* text);
QString squeezed(QString text);
bool isJapanese(const QString& text);
bool isKana(const QString& text);
bool isText(const QString& text);
bool looksLikeName(const QString& text);
QString withoutLeftovers(QString text);
void put(Fields& fields, int type, const QString& value);

// FieldClassifierNames.cpp
void takeReadingBeside(QList<Left>& left, const TextLine& of, int type, Fields& fields);
void takeReadingElsewhere(QList<Left>& left, int of, int type, Fields& fields);
void takeNameAndReading(QList<Left>& left, Fields& fields);
bool isMemo(const Left& rest, const Fields& fields);

}  // namespace FieldClassifier::Support
