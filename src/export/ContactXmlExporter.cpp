#include "export/ContactXmlExporter.h"

#include <algorithm>
#include <vector>

#include "base/Localization.h"
#include "prefs/PreferenceStore.h"
#include "records/FieldCatalogue.h"
#include "records/PelluxFileObject.h"
#include "records/RecordBatchUpdate.h"

namespace ContactXmlExporter {

namespace {

using namespace FieldCatalogue;

constexpr char kNamespace[] = "http://www.xmlns.org/2002/ContactXML";
constexpr char kCreator[] = "urn:quillory:1.0";

struct Language {
  QString tag;
  bool japanese = false;
};

Language language(const PreferenceStore& preferences) {
  QString tag = preferences.value(QStringLiteral("ExportFile_xml_lang")).toString();
  if (tag.isEmpty()) tag = localized(QStringLiteral("_FORMAT_CONTACTXML_LANG"));
  const QString lower = tag.toLower();
  return {tag, lower.startsWith(QLatin1String("ja")) || lower.startsWith(QLatin1String("jp"))};
}

// The card's fields with what XML cannot hold (control characters but tab and line ends, the
// non-characters U+FFFE and U+FFFF, a surrogate without its pair) replaced by U+FFFD, so that the
// file is always well-formed.
QVariantMap xmlSafe(QVariantMap attributes) {
  for (QVariant& value : attributes) {
    QString text = value.toString();
    for (qsizetype at = 0; at < text.size(); ++at) {
      const char16_t c = text[at].unicode();
      const bool paired = QChar::isHighSurrogate(c) && at + 1 < text.size() && text[at + 1].isLowSurrogate();
      if (paired) {
        ++at;
        continue;
      }
      if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF || QChar::isSurrogate(c))
        text[at] = QChar::ReplacementCharacter;
    }
    value = text;
  }
  return attributes;
}

// Whether a card has anything for an item: every block comes from a field of the catalogue.
bool hasItem(const Fields& fields) {
  for (int type = 1; type <= kFieldCount; ++type)
    if (!fields.text(type).isEmpty()) return true;
  return false;
}

// The document's text as it is written: elements one to a line, each indented by one space per
// level, an element's text on its line, an element without content closed as "<Name/>", and text
// and attribute values escaped (in attributes the line ends and tabs too, so that they survive
// the attribute's normalisation). Appending to one text is far quicker than a general XML writer.
class XmlText {
 public:
  explicit XmlText(QString& text) : text_(text) {}

  void start(QLatin1StringView name) {
    if (!closeStartTag(false)) newLine(open_.size());
    text_ += u'<';
    text_ += name;
    open_.push_back(name);
    inStartTag_ = lastWasStart_ = true;
  }
  void attribute(QLatin1StringView name, QStringView value) {
    text_ += u' ';
    text_ += name;
    text_ += QLatin1StringView("=\"");
    escaped(value, true);
    text_ += u'"';
  }
  // An attribute of the format's own words, which hold nothing to escape.
  void attribute(QLatin1StringView name, QLatin1StringView word) {
    text_ += u' ';
    text_ += name;
    text_ += QLatin1StringView("=\"");
    text_ += word;
    text_ += u'"';
  }
  void characters(QStringView value) {
    closeStartTag(true);
    escaped(value, false);
  }
  void textElement(QLatin1StringView name, QStringView value) {
    start(name);
    characters(value);
    end();
  }
  void end() {
    const QLatin1StringView name = open_.back();
    open_.pop_back();
    if (inStartTag_) {
      text_ += QLatin1StringView("/>");
      inStartTag_ = lastWasStart_ = false;
      return;
    }
    if (!closeStartTag(false) && !lastWasStart_) newLine(open_.size());
    lastWasStart_ = false;
    text_ += QLatin1StringView("</");
    text_ += name;
    text_ += u'>';
  }

 private:
  // Ends an open start tag; gives whether text was written since the last tag, and remembers
  // whether this is text.
  bool closeStartTag(bool text) {
    const bool hadText = wroteText_;
    wroteText_ = text;
    if (inStartTag_) text_ += u'>';
    inStartTag_ = false;
    return hadText;
  }
  void newLine(size_t level) {
    text_ += u'\n';
    static constexpr char kSpaces[] = "                ";
    text_ += QLatin1StringView(kSpaces, qsizetype(std::min(level, sizeof kSpaces - 1)));
  }
  void escaped(QStringView value, bool attribute) {
    qsizetype from = 0;
    for (qsizetype at = 0; at < value.size(); ++at) {
      QLatin1StringView escape;
      switch (value[at].unicode()) {
        case u'<':
          escape = QLatin1StringView("&lt;");
          break;
        case u'>':
          escape = QLatin1StringView("&gt;");
          break;
        case u'&':
          escape = QLatin1StringView("&amp;");
          break;
        case u'"':
          escape = QLatin1StringView("&quot;");
          break;
        case u'\t':
          if (attribute) escape = QLatin1StringView("&#9;");
          break;
        case u'\n':
          if (attribute) escape = QLatin1StringView("&#10;");
          break;
        case u'\r':
          if (attribute) escape = QLatin1StringView("&#13;");
          break;
        default:
          break;
      }
      if (escape.isEmpty()) continue;
      text_ += value.sliced(from, at - from);
      text_ += escape;
      from = at + 1;
    }
    text_ += value.sliced(from);
  }

  QString& text_;
  std::vector<QLatin1StringView> open_;  // the names of the open elements, innermost last
  bool inStartTag_ = false;              // the last start tag waits for its ">"
  bool lastWasStart_ = false;            // nothing but attributes was written since the last start tag
  bool wroteText_ = false;               // text was written since the last tag
};

// Writes one card's item.
class ItemWriter {
 public:
  ItemWriter(XmlText& out, const Fields& fields, const Language& language)
      : out_(out), fields_(fields), language_(language) {}

  void write() {
    out_.start(QLatin1StringView("ContactXMLItem"));
    personName();
    address();
    occupation();
    phones();
    single(Email, "Email", "EmailItem", {{"emailDevice", "Unknown"}, {"usage", "Official"}});
    single(Url, "Web", "WebItem", {{"usage", "Official"}});
    if (has(Note)) {
      out_.start(QLatin1StringView("Extension"));
      out_.start(QLatin1StringView("ExtensionItem"));
      out_.attribute(QLatin1StringView("xml:lang"), language_.tag);
      out_.attribute(QLatin1StringView("extensionType"), QLatin1StringView("Common"));
      out_.attribute(QLatin1StringView("name"), QLatin1StringView("Memo"));
      out_.characters(fields_.text(Note));
      out_.end();
      out_.end();
    }
    out_.end();
  }

 private:
  bool has(int type) const { return !fields_.text(type).isEmpty(); }

  void personName() {
    if (!has(Name) && !has(NameKana)) return;
    out_.start(QLatin1StringView("PersonName"));
    out_.start(QLatin1StringView("PersonNameItem"));
    out_.attribute(QLatin1StringView("xml:lang"), language_.tag);
    const std::optional<QString> name = fields_.present(Name);
    out_.start(QLatin1StringView("FullName"));
    if (const std::optional<QString> reading = fields_.present(NameKana))
      out_.attribute(QLatin1StringView("pronunciation"), *reading);
    if (name) out_.characters(*name);
    out_.end();
    if (name) {
      const auto space = std::find_if(name->cbegin(), name->cend(), isWhiteSpace);
      if (space != name->cend()) {
        const qsizetype at = space - name->cbegin();
        out_.textElement(QLatin1StringView("LastName"), name->left(at));
        out_.textElement(QLatin1StringView("FirstName"), name->mid(at + 1));
      }
    }
    out_.end();
    out_.end();
  }

  void address() {
    if (!has(PostalCode) && !has(Address) && !has(Building)) return;
    out_.start(QLatin1StringView("Address"));
    out_.start(QLatin1StringView("AddressItem"));
    out_.attribute(QLatin1StringView("xml:lang"), language_.tag);
    out_.attribute(QLatin1StringView("locationType"), QLatin1StringView("Office"));
    QStringList parts;
    const std::array<Field, 3> order = language_.japanese ? std::array<Field, 3>{PostalCode, Address, Building}
                                                          : std::array<Field, 3>{Building, Address, PostalCode};
    for (Field type : order)
      if (has(type)) parts.append(fields_.text(type));
    out_.textElement(QLatin1StringView("FullAddress"), parts.join(QLatin1Char(' ')));
    if (has(PostalCode)) {
      out_.start(QLatin1StringView("AddressCode"));
      out_.attribute(QLatin1StringView("codeDomain"),
                     language_.japanese ? QLatin1StringView("ZIP7") : QLatin1StringView("UserDefined"));
      out_.characters(fields_.text(PostalCode));
      out_.end();
    }
    addressLine(Address, "Prefecture");
    addressLine(Building, "Building");
    out_.end();
    out_.end();
  }

  void addressLine(Field type, const char* lineType) {
    if (!has(type)) return;
    out_.start(QLatin1StringView("AddressLine"));
    out_.attribute(QLatin1StringView("addressLineType"), QLatin1StringView(lineType));
    out_.characters(fields_.text(type));
    out_.end();
  }

  void occupation() {
    const bool organization = has(CompanyName) || has(CompanyNameKana);
    if (!organization && !has(Department) && !has(Position)) return;
    out_.start(QLatin1StringView("Occupation"));
    out_.start(QLatin1StringView("OccupationItem"));
    out_.attribute(QLatin1StringView("xml:lang"), language_.tag);
    if (organization) {
      out_.start(QLatin1StringView("OrganizationName"));
      if (const std::optional<QString> reading = fields_.present(CompanyNameKana))
        out_.attribute(QLatin1StringView("pronunciation"), *reading);
      if (has(CompanyName)) out_.characters(fields_.text(CompanyName));
      out_.end();
    }
    if (has(Department)) out_.textElement(QLatin1StringView("Department"), fields_.text(Department));
    if (has(Position)) out_.textElement(QLatin1StringView("JobTitle"), fields_.text(Position));
    out_.end();
    out_.end();
  }

  void phones() {
    const std::pair<Field, const char*> devices[] = {{PhoneNumber, "Phone"}, {Fax, "Fax"}, {Cellular, "Cellular"}};
    if (!has(PhoneNumber) && !has(Fax) && !has(Cellular)) return;
    out_.start(QLatin1StringView("Phone"));
    for (const auto& [type, device] : devices) {
      if (!has(type)) continue;
      out_.start(QLatin1StringView("PhoneItem"));
      out_.attribute(QLatin1StringView("phoneDevice"), QLatin1StringView(device));
      out_.attribute(QLatin1StringView("usage"), QLatin1StringView("Official"));
      out_.characters(fields_.text(type));
      out_.end();
    }
    out_.end();
  }

  void single(Field type, const char* block, const char* item,
              std::initializer_list<std::pair<const char*, const char*>> attributes) {
    if (!has(type)) return;
    out_.start(QLatin1StringView(block));
    out_.start(QLatin1StringView(item));
    for (const auto& [name, value] : attributes) out_.attribute(QLatin1StringView(name), QLatin1StringView(value));
    out_.characters(fields_.text(type));
    out_.end();
    out_.end();
  }

  XmlText& out_;
  const Fields& fields_;
  const Language& language_;
};

}  // namespace

QVariantMap exportFilesToContactXML(const RecordList& records, const QString& destination,
                                    const ExportFrame::Sources& sources) {
  const Language lang = language(sources.preferences);
  const TextEncoding encoding = ExportFrame::encodingFor(QStringLiteral("xml"), sources);
  // The declaration names the file's encoding, which the text (UTF-16 inside) cannot know.
  QString document = QStringLiteral("<?xml version=\"1.0\" encoding=\"") + encoding.ianaName() +
                     QStringLiteral("\"?>\n<!DOCTYPE ContactXML SYSTEM \"ContactXML_01_01a_20030312.dtd\">");
  // A document in UTF-16 begins with a byte-order mark, as XML requires of it.
  if (encoding.ianaName().compare(QLatin1String("UTF-16"), Qt::CaseInsensitive) == 0)
    document.prepend(QChar(QChar::ByteOrderMark));
  document.reserve(ExportFrame::ExportFile::kTextPiece + ExportFrame::ExportFile::kTextPiece / 4);
  XmlText out(document);
  out.start(QLatin1StringView("ContactXML"));
  out.attribute(QLatin1StringView("xmlns"), QLatin1StringView(kNamespace));
  out.attribute(QLatin1StringView("version"), QLatin1StringView("1.1"));
  out.attribute(QLatin1StringView("creator"), QLatin1StringView(kCreator));
  QVariantMap result = ExportFrame::startResult(records);
  QVariantList entries;
  ExportFrame::ExportFile file(destination);
  // The document is converted a piece at a time, each ending on an item's closing tag.
  const auto convertDocument = [&] {
    const bool converted = file.appendEncoded(document, encoding, TextEncoding::Unmappable::XmlReference);
    document.resize(0);  // keeps its room for the next piece
    return converted;
  };
  bool anyItem = false, converted = true;
  for (const RecordRef& record : records) {
    const Fields fields(xmlSafe(ExportFrame::digitizedAttributes(*record)));
    if (!hasItem(fields)) {
      entries.append(RecordBatchUpdate::failureItem(record, ExportFrame::notDigitized()));
      continue;
    }
    ItemWriter(out, fields, lang).write();
    anyItem = true;
    entries.append(ExportFrame::exportedEntry(record, StatusFlagExportedToContactXML));
    if (document.size() >= ExportFrame::ExportFile::kTextPiece && !(converted = convertDocument())) break;
  }
  out.end();
  document += u'\n';
  // Without an item nothing is written; a document the encoding cannot hold is not written at all.
  if (anyItem && (!converted || !convertDocument()))
    ExportFrame::failResult(result, ExportFrame::encodingFailed(encoding));
  else
    file.finish(result, entries);
  return result;
}

}  // namespace ContactXmlExporter
