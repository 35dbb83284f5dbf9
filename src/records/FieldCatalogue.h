#pragma once

#include <QString>
#include <QVariantMap>
#include <array>
#include <optional>

#include "protocol/PelluxProtocolConstants.h"

// The fifteen fields read off a card, kept in a record's digitized attributes under their type
// number written as decimal text. Every exporter, the field form and the clipboard copy name and
// order the fields from here.
namespace FieldCatalogue {

enum Field : int {
  Name = kPelluxProtocolParameter_textDataList_blockAttribute_Value_Name,
  NameKana = kPelluxProtocolParameter_textDataList_blockAttribute_Value_Name_Kana,
  CompanyName = kPelluxProtocolParameter_textDataList_blockAttribute_Value_CompanyName,
  CompanyNameKana = kPelluxProtocolParameter_textDataList_blockAttribute_Value_CompanyName_Kana,
  Department = kPelluxProtocolParameter_textDataList_blockAttribute_Value_Department,
  Position = kPelluxProtocolParameter_textDataList_blockAttribute_Value_Position,
  PostalCode = kPelluxProtocolParameter_textDataList_blockAttribute_Value_PostalCode,
  Address = kPelluxProtocolParameter_textDataList_blockAttribute_Value_Address,
  Building = kPelluxProtocolParameter_textDataList_blockAttribute_Value_Building,
  PhoneNumber = kPelluxProtocolParameter_textDataList_blockAttribute_Value_PhoneNumber,
  Fax = kPelluxProtocolParameter_textDataList_blockAttribute_Value_Fax,
  Cellular = kPelluxProtocolParameter_textDataList_blockAttribute_Value_Cellular,
  Email = kPelluxProtocolParameter_textDataList_blockAttribute_Value_Email,
  Url = kPelluxProtocolParameter_textDataList_blockAttribute_Value_Url,
  Note = kPelluxProtocolParameter_textDataList_blockAttribute_Value_Note,
};
inline constexpr int kFieldCount = kPelluxProtocolParameter_textDataList_blockAttribute_Value__Max - 1;

// The windows' names of the fields (before translation), by type number - 1.
inline constexpr std::array<const char*, kFieldCount> kFieldNames = {"Name",        "Name (reading)",
                                                                     "Company",     "Company (reading)",
                                                                     "Department",  "Title",
                                                                     "Postal code", "Address",
                                                                     "Building",    "Phone",
                                                                     "Fax",         "Mobile",
                                                                     "E-mail",      "Web",
                                                                     "Memo"};
inline const char* fieldName(int type) { return kFieldNames[size_t(type - 1)]; }

// The order of the fields where all of them are listed in one sequence: a CSV row, a card's text
// on the clipboard.
inline constexpr std::array<Field, kFieldCount> kExportOrder = {
    Name,  NameKana, CompanyName, CompanyNameKana, Department, Position, PhoneNumber, Fax,
    Email, Url,      PostalCode,  Address,         Building,   Cellular, Note};

// A field of an attribute map: none when absent, which exporters tell from a present empty text
// where they must.
inline std::optional<QString> presentField(const QVariantMap& attributes, int type) {
  const auto found = attributes.constFind(QString::number(type));
  if (found == attributes.cend()) return std::nullopt;
  return found->toString();
}
// A field's text, empty when absent.
inline QString field(const QVariantMap& attributes, int type) {
  return presentField(attributes, type).value_or(QString());
}

// Where names are split: the Unicode space separators (U+3000 among them) and the tab.
inline bool isWhiteSpace(QChar character) {
  return character == u'\t' || character.category() == QChar::Separator_Space;
}

}  // namespace FieldCatalogue
