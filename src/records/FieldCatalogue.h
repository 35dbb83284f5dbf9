#pragma once

#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "protocol/PelluxProtocolConstants.h"
#include "records/CompactValues.h"
#include "records/Record.h"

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
// The catalogue's names of the fields, as the service's constants name them, by type number - 1.
inline constexpr std::array<const char*, kFieldCount> kCatalogueNames = {
    "Name",     "Name_Kana",   "CompanyName", "CompanyName_Kana", "Department", "Position", "PostalCode", "Address",
    "Building", "PhoneNumber", "Fax",         "Cellular",         "Email",      "Url",      "Note"};

// The order of the fields where all of them are listed in one sequence: a CSV row, a card's text
// on the clipboard.
inline constexpr std::array<Field, kFieldCount> kExportOrder = {
    Name,  NameKana, CompanyName, CompanyNameKana, Department, Position, PhoneNumber, Fax,
    Email, Url,      PostalCode,  Address,         Building,   Cellular, Note};

// A card's fields, read once from its digitized attributes (type numbers written as decimal text)
// for code that looks them up many times, the texts in one block that is kept from card to card
// by a reader of many cards. A field is absent, or present with a text that may be empty;
// exporters tell the two apart where they must. A view of a text lasts until the next read.
class Fields {
 public:
  Fields() = default;
  explicit Fields(const Record& record) { read(record); }
  // Reads the card's fields in place of those read before.
  void read(const Record& record);
  // The type number a key writes ("1" to "15", no sign or leading zero); 0 for any other key.
  static int typeOf(QStringView key) {
    int type = 0;
    for (const QChar digit : key) {
      if (digit < u'0' || digit > u'9' || (type == 0 && digit == u'0')) return 0;
      type = type * 10 + (digit.unicode() - u'0');
      if (type > kFieldCount) return 0;
    }
    return type;
  }

  // Whether the attributes held nothing at all (not even a type number outside the catalogue).
  bool isEmpty() const { return empty_; }
  std::optional<QStringView> present(int type) const {
    const Place& place = places_[size_t(type)];
    if (place.start < 0) return std::nullopt;
    return QStringView(texts_).sliced(place.start, place.size);
  }
  // The field's text, empty when absent.
  QStringView view(int type) const { return present(type).value_or(QStringView()); }
  QString text(int type) const { return view(type).toString(); }
  bool has(int type) const { return places_[size_t(type)].size > 0; }

 private:
  struct Place {
    qsizetype start = -1;  // none: the field is absent
    qsizetype size = 0;
  };
  QString texts_;
  std::vector<CompactValues::TextEnd> ends_;
  std::array<Place, kFieldCount + 1> places_;
  bool empty_ = true;
};

// Where names are split: the Unicode space separators (U+3000 among them) and the tab.
inline bool isWhiteSpace(QChar character) {
  return character == u'\t' || character.category() == QChar::Separator_Space;
}

}  // namespace FieldCatalogue
