#include "export/ContactXmlExporter.h"

#include <QXmlStreamWriter>

#include "base/Localization.h"
#include "prefs/PreferenceStore.h"
#include "records/FieldCatalogue.h"
#include "records/PelluxFileObject.h"
#include "records/RecordBatchUpdate.h"

namespace ContactXmlExporter {

namespace {

using namespace FieldCatalogue;

const QString kNamespace = QStringLiteral("http://www.xmlns.org/2002/ContactXML");
const QString kCreator = QStringLiteral("urn:quillory:1.0");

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

// Writes one card's item.
class ItemWriter {
 public:
  ItemWriter(QXmlStreamWriter& out, const Fields& fields, const Language& language)
      : out_(out), fields_(fields), language_(language) {}

  void write() {
    out_.writeStartElement(QStringLiteral("ContactXMLItem"));
    personName();
    address();
    occupation();
    phones();
    single(Email, "Email", "EmailItem", {{"emailDevice", "Unknown"}, {"usage", "Official"}});
    single(Url, "Web", "WebItem", {{"usage", "Official"}});
    if (has(Note)) {
      out_.writeStartElement(QStringLiteral("Extension"));
      out_.writeStartElement(QStringLiteral("ExtensionItem"));
      out_.writeAttribute(QStringLiteral("xml:lang"), language_.tag);
      out_.writeAttribute(QStringLiteral("extensionType"), QStringLiteral("Common"));
      out_.writeAttribute(QStringLiteral("name"), QStringLiteral("Memo"));
      out_.writeCharacters(fields_.text(Note));
      out_.writeEndElement();
      out_.writeEndElement();
    }
    out_.writeEndElement();
  }

 private:
  bool has(int type) const { return !fields_.text(type).isEmpty(); }

  void personName() {
    if (!has(Name) && !has(NameKana)) return;
    out_.writeStartElement(QStringLiteral("PersonName"));
    out_.writeStartElement(QStringLiteral("PersonNameItem"));
    out_.writeAttribute(QStringLiteral("xml:lang"), language_.tag);
    const std::optional<QString> name = fields_.present(Name);
    out_.writeStartElement(QStringLiteral("FullName"));
    if (const std::optional<QString> reading = fields_.present(NameKana))
      out_.writeAttribute(QStringLiteral("pronunciation"), *reading);
    if (name) out_.writeCharacters(*name);
    out_.writeEndElement();
    if (name) {
      const auto space = std::find_if(name->cbegin(), name->cend(), isWhiteSpace);
      if (space != name->cend()) {
        const qsizetype at = space - name->cbegin();
        out_.writeTextElement(QStringLiteral("LastName"), name->left(at));
        out_.writeTextElement(QStringLiteral("FirstName"), name->mid(at + 1));
      }
    }
    out_.writeEndElement();
    out_.writeEndElement();
  }

  void address() {
    if (!has(PostalCode) && !has(Address) && !has(Building)) return;
    out_.writeStartElement(QStringLiteral("Address"));
    out_.writeStartElement(QStringLiteral("AddressItem"));
    out_.writeAttribute(QStringLiteral("xml:lang"), language_.tag);
    out_.writeAttribute(QStringLiteral("locationType"), QStringLiteral("Office"));
    QStringList parts;
    const std::array<Field, 3> order = language_.japanese ? std::array<Field, 3>{PostalCode, Address, Building}
                                                          : std::array<Field, 3>{Building, Address, PostalCode};
    for (Field type : order)
      if (has(type)) parts.append(fields_.text(type));
    out_.writeTextElement(QStringLiteral("FullAddress"), parts.join(QLatin1Char(' ')));
    if (has(PostalCode)) {
      out_.writeStartElement(QStringLiteral("AddressCode"));
      out_.writeAttribute(QStringLiteral("codeDomain"),
                          language_.japanese ? QStringLiteral("ZIP7") : QStringLiteral("UserDefined"));
      out_.writeCharacters(fields_.text(PostalCode));
      out_.writeEndElement();
    }
    addressLine(Address, "Prefecture");
    addressLine(Building, "Building");
    out_.writeEndElement();
    out_.writeEndElement();
  }

  void addressLine(Field type, const char* lineType) {
    if (!has(type)) return;
    out_.writeStartElement(QStringLiteral("AddressLine"));
    out_.writeAttribute(QStringLiteral("addressLineType"), QLatin1String(lineType));
    out_.writeCharacters(fields_.text(type));
    out_.writeEndElement();
  }

  void occupation() {
    const bool organization = has(CompanyName) || has(CompanyNameKana);
    if (!organization && !has(Department) && !has(Position)) return;
    out_.writeStartElement(QStringLiteral("Occupation"));
    out_.writeStartElement(QStringLiteral("OccupationItem"));
    out_.writeAttribute(QStringLiteral("xml:lang"), language_.tag);
    if (organization) {
      out_.writeStartElement(QStringLiteral("OrganizationName"));
      if (const std::optional<QString> reading = fields_.present(CompanyNameKana))
        out_.writeAttribute(QStringLiteral("pronunciation"), *reading);
      if (has(CompanyName)) out_.writeCharacters(fields_.text(CompanyName));
      out_.writeEndElement();
    }
    if (has(Department)) out_.writeTextElement(QStringLiteral("Department"), fields_.text(Department));
    if (has(Position)) out_.writeTextElement(QStringLiteral("JobTitle"), fields_.text(Position));
    out_.writeEndElement();
    out_.writeEndElement();
  }

  void phones() {
    const std::pair<Field, const char*> devices[] = {{PhoneNumber, "Phone"}, {Fax, "Fax"}, {Cellular, "Cellular"}};
    if (!has(PhoneNumber) && !has(Fax) && !has(Cellular)) return;
    out_.writeStartElement(QStringLiteral("Phone"));
    for (const auto& [type, device] : devices) {
      if (!has(type)) continue;
      out_.writeStartElement(QStringLiteral("PhoneItem"));
      out_.writeAttribute(QStringLiteral("phoneDevice"), QLatin1String(device));
      out_.writeAttribute(QStringLiteral("usage"), QStringLiteral("Official"));
      out_.writeCharacters(fields_.text(type));
      out_.writeEndElement();
    }
    out_.writeEndElement();
  }

  void single(Field type, const char* block, const char* item,
              std::initializer_list<std::pair<const char*, const char*>> attributes) {
    if (!has(type)) return;
    out_.writeStartElement(QLatin1String(block));
    out_.writeStartElement(QLatin1String(item));
    for (const auto& [name, value] : attributes) out_.writeAttribute(QLatin1String(name), QLatin1String(value));
    out_.writeCharacters(fields_.text(type));
    out_.writeEndElement();
    out_.writeEndElement();
  }

  QXmlStreamWriter& out_;
  const Fields& fields_;
  const Language& language_;
};

}  // namespace

QVariantMap exportFilesToContactXML(const RecordList& records, const QString& destination,
                                    const ExportFrame::Sources& sources) {
  const Language lang = language(sources.preferences);
  const TextEncoding encoding = ExportFrame::encodingFor(QStringLiteral("xml"), sources);
  // The declaration names the file's encoding, which the writer (UTF-16 inside) cannot know.
  QString document = QStringLiteral("<?xml version=\"1.0\" encoding=\"") + encoding.ianaName() + QStringLiteral("\"?>");
  // A document in UTF-16 begins with a byte-order mark, as XML requires of it.
  if (encoding.ianaName().compare(QLatin1String("UTF-16"), Qt::CaseInsensitive) == 0)
    document.prepend(QChar(QChar::ByteOrderMark));
  QXmlStreamWriter out(&document);
  out.setAutoFormatting(true);
  out.setAutoFormattingIndent(1);
  out.writeDTD(QStringLiteral("<!DOCTYPE ContactXML SYSTEM \"ContactXML_01_01a_20030312.dtd\">"));
  out.writeStartElement(QStringLiteral("ContactXML"));
  out.writeAttribute(QStringLiteral("xmlns"), kNamespace);
  out.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
  out.writeAttribute(QStringLiteral("creator"), kCreator);
  QVariantMap result = ExportFrame::startResult(records);
  QVariantList entries;
  ExportFrame::ExportFile file(destination);
  // The document is converted a piece at a time, each ending on an item's closing tag; the writer
  // appends to the text, so it may be emptied between items.
  const auto convertDocument = [&] {
    const bool converted = file.appendEncoded(document, encoding, TextEncoding::Unmappable::XmlReference);
    document.resize(0);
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
  out.writeEndElement();
  out.writeEndDocument();
  // Without an item nothing is written; a document the encoding cannot hold is not written at all.
  if (anyItem && (!converted || !convertDocument()))
    ExportFrame::failResult(result, ExportFrame::encodingFailed(encoding));
  else
    file.finish(result, entries);
  return result;
}

}  // namespace ContactXmlExporter
