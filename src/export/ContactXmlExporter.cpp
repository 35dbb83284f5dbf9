#include "export/ContactXmlExporter.h"

#include <algorithm>
#include <string>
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
  // The tag as markup when it is made of letters, digits and hyphens (as language tags are), so
  // that it needs neither escaping nor converting.
  QByteArray markup;
};

Language language(const PreferenceStore& preferences) {
  QString tag = preferences.value(QStringLiteral("ExportFile_xml_lang")).toString();
  if (tag.isEmpty()) tag = localized(QStringLiteral("_FORMAT_CONTACTXML_LANG"));
  const QString lower = tag.toLower();
  const bool plain = std::all_of(tag.cbegin(), tag.cend(),
                                 [](QChar c) { return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'-'); });
  return {tag, lower.startsWith(QLatin1String("ja")) || lower.startsWith(QLatin1String("jp")),
          plain ? tag.toLatin1() : QByteArray()};
}

// Whether a card has anything for an item: every block comes from a field of the catalogue.
bool hasItem(const Fields& fields) {
  for (int type = 1; type <= kFieldCount; ++type)
    if (fields.has(type)) return true;
  return false;
}

// What stands for the character in XML text, empty when it stands for itself; in an attribute's
// value tabs and line ends are written as references too, which the attribute's normalisation
// would turn into spaces.
QLatin1StringView xmlEscape(char16_t c, bool attribute) {
  switch (c) {
    case u'<':
      return QLatin1StringView("&lt;");
    case u'>':
      return QLatin1StringView("&gt;");
    case u'&':
      return QLatin1StringView("&amp;");
    case u'"':
      return QLatin1StringView("&quot;");
    case u'\t':
      return attribute ? QLatin1StringView("&#9;") : QLatin1StringView();
    case u'\n':
      return attribute ? QLatin1StringView("&#10;") : QLatin1StringView();
    case u'\r':
      return attribute ? QLatin1StringView("&#13;") : QLatin1StringView();
    default:
      return {};
  }
}

// UTF-16 text gathered in room made ahead, kept from item to item: appending through a string's
// own calls costs more than most of the short pieces an item is made of.
class TextRoom {
 public:
  void append(const char16_t* characters, size_t size) { put(characters, size); }
  // ASCII, widened.
  void append(const char* ascii, size_t size) { put(ascii, size); }
  void append(char16_t character) { put(&character, 1); }
  size_t size() const { return used_; }
  QStringView view() const { return QStringView(room_.data(), qsizetype(used_)); }
  void clear() { used_ = 0; }

 private:
  template <typename From>
  void put(const From* characters, size_t size) {
    if (room_.size() - used_ < size) room_.resize(2 * room_.size() + size);
    std::copy(characters, characters + size, room_.data() + used_);
    used_ += size;
  }

  std::u16string room_;
  size_t used_ = 0;
};

// The document as it is written: elements one to a line, each indented by one space per level, an
// element's text on its line, an element without content closed as "<Name/>", and text and
// attribute values escaped (in attributes the line ends and tabs too, so that they survive the
// attribute's normalisation). In an encoding that writes each ASCII character as bytes of its own
// (as itself, or in UTF-16 as two) an item's markup is kept as ASCII and its texts, joined by NUL
// (which no value holds), are converted together in one call, each then put in its place with the
// markup written as the encoding writes ASCII; in any other the document's text is gathered and
// converted whole, item by item, as the encoding's own markers need.
class XmlText {
 public:
  XmlText(QByteArray& bytes, const TextEncoding& encoding)
      : bytes_(bytes), encoding_(encoding), direct_(encoding.asciiWidth() > 0) {}

  // The markup before the root element: the declaration, naming the file's encoding, and the
  // document type.
  void prologue() {
    // A document in UTF-16 begins with a byte-order mark, as XML requires of it: a character of the
    // text, which stands for itself.
    if (encoding_.ianaName().compare(QLatin1String("UTF-16"), Qt::CaseInsensitive) == 0) escaped(u"\uFEFF", false);
    markup(QLatin1StringView("<?xml version=\"1.0\" encoding=\""));
    const QByteArray name = encoding_.ianaName().toLatin1();
    markup(QLatin1StringView(name));
    markup(QLatin1StringView("\"?>\n<!DOCTYPE ContactXML SYSTEM \"ContactXML_01_01a_20030312.dtd\">"));
  }
  void start(QLatin1StringView name) {
    if (!closeStartTag(false)) newLine(open_.size());
    markup(QLatin1StringView("<"));
    markup(name);
    open_.push_back(name);
    inStartTag_ = lastWasStart_ = true;
  }
  void attribute(QLatin1StringView name, QStringView value) {
    markup(QLatin1StringView(" "));
    markup(name);
    markup(QLatin1StringView("=\""));
    escaped(value, true);
    markup(QLatin1StringView("\""));
  }
  // An attribute of the format's own words, which hold nothing to escape.
  void attribute(QLatin1StringView name, QLatin1StringView word) {
    markup(QLatin1StringView(" "));
    markup(name);
    markup(QLatin1StringView("=\""));
    markup(word);
    markup(QLatin1StringView("\""));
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
      markup(QLatin1StringView("/>"));
      inStartTag_ = lastWasStart_ = false;
      return;
    }
    if (!closeStartTag(false) && !lastWasStart_) newLine(open_.size());
    lastWasStart_ = false;
    markup(QLatin1StringView("</"));
    markup(name);
    markup(QLatin1StringView(">"));
  }
  void newLine() { markup(QLatin1StringView("\n")); }
  // Begins an item of this shape (what of its markup depends on its card). An item of the shape of
  // the one before, which was written alone, is given that one's markup, kept; only its texts are
  // gathered. Ends with endItem().
  void startItem(quint32 shape) {
    replaying_ = kept_ && shape == keptShape_;
    if (!replaying_) dropKept();
    itemAlone_ = replaying_ || (markup_.empty() && holes_.empty());
    itemShape_ = shape;
  }
  void endItem() { replaying_ = false; }

  // Puts what was written since the last call into the file's bytes, converted; false when the
  // encoding could not hold some of it at all.
  bool written() {
    if (direct_)
      placeTexts();
    else if (text_.size() != 0)
      converted(encoding_.appendEncoded(text_.view(), bytes_, TextEncoding::Unmappable::XmlReference));
    text_.clear();
    // The markup of an item written alone is kept for the next item of its shape.
    kept_ = direct_ && itemAlone_ && !failed_;
    keptShape_ = itemShape_;
    itemAlone_ = false;
    if (!kept_) {
      markup_.clear();
      holes_.clear();
    }
    return !failed_;
  }
  // The characters written as near ones the encoding holds.
  int replaced() const { return replaced_; }

 private:
  // Inlined: an item is made of dozens of pieces of markup, and a call costs as much as most.
  [[gnu::always_inline]] void markup(QLatin1StringView ascii) {
    if (!direct_) return text_.append(ascii.data(), size_t(ascii.size()));
    if (replaying_) return;
    dropKept();
    markup_.append(ascii.data(), size_t(ascii.size()));
  }
  // Something other than the kept markup is written: it is no longer kept.
  void dropKept() {
    if (!kept_) return;
    markup_.clear();
    holes_.clear();
    kept_ = false;
  }
  void converted(std::optional<int> replaced) {
    if (replaced)
      replaced_ += *replaced;
    else
      failed_ = true;
  }
  // The item's texts converted together and put into the holes of its markup.
  void placeTexts() {
    QByteArrayView texts;
    if (!holes_.empty()) {
      converted_.resize(0);
      converted(encoding_.appendEncoded(text_.view(), converted_, TextEncoding::Unmappable::XmlReference));
      if (failed_) return;
      texts = converted_;
    }
    Q_ASSERT(texts_ == holes_.size());  // an item given kept markup has the texts of its shape
    texts_ = 0;
    const qsizetype start = bytes_.size();
    const int width = encoding_.asciiWidth();
    bytes_.resize(start + (qsizetype(markup_.size()) - qsizetype(holes_.size())) * width + texts.size());
    char* at = bytes_.data() + start;
    size_t from = 0;
    for (const size_t hole : holes_) {
      const qsizetype end = encoding_.indexOfNul(texts);
      if (end < 0) {  // the converter lost a separator
        failed_ = true;
        bytes_.truncate(start);
        return;
      }
      at = encoding_.writeAscii(QByteArrayView(markup_.data() + from, qsizetype(hole - from)), at);
      at = std::copy(texts.data(), texts.data() + end, at);
      texts = texts.sliced(end + width);
      from = hole;
    }
    encoding_.writeAscii(QByteArrayView(markup_.data() + from, qsizetype(markup_.size() - from)), at);
  }
  // Ends an open start tag; gives whether text was written since the last tag, and remembers
  // whether this is text.
  bool closeStartTag(bool text) {
    const bool hadText = wroteText_;
    wroteText_ = text;
    if (inStartTag_) markup(QLatin1StringView(">"));
    inStartTag_ = false;
    return hadText;
  }
  void newLine(size_t level) {
    static constexpr char kIndent[] = "\n                ";
    markup(QLatin1StringView(kIndent, qsizetype(std::min(level + 1, sizeof kIndent - 1))));
  }
  // The value with its markup characters escaped and what XML cannot hold (control characters but
  // tab and line ends, the non-characters U+FFFE and U+FFFF, a surrogate without its pair) written
  // as U+FFFD, so that the file is always well-formed; added to the item's texts.
  void escaped(QStringView value, bool attribute) {
    if (direct_) {
      ++texts_;
      if (!replaying_) {
        dropKept();
        holes_.push_back(markup_.size());
      }
    }
    // Most characters stand for themselves, so they are told apart first: those above '>' but the
    // surrogates and the two non-characters, and the printable ASCII that is no markup.
    const auto plain = [](char16_t c) {
      if (c > u'>') return c < 0xD800 || (c >= 0xE000 && c < 0xFFFE);
      return c >= 0x20 && c != u'<' && c != u'>' && c != u'&' && c != u'"';
    };
    const char16_t* const characters = value.utf16();
    const qsizetype size = value.size();
    if (std::all_of(characters, characters + size, plain)) {
      text_.append(characters, size_t(size));
    } else {
      for (qsizetype at = 0; at < size; ++at) {
        const char16_t c = characters[at];
        const QLatin1StringView escaped = xmlEscape(c, attribute);
        const bool paired = QChar::isHighSurrogate(c) && at + 1 < size && QChar::isLowSurrogate(characters[at + 1]);
        if (paired) {
          text_.append(characters + at, 2);
          ++at;
        } else if (!escaped.isEmpty()) {
          text_.append(escaped.data(), size_t(escaped.size()));
        } else if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF ||
                   QChar::isSurrogate(c)) {
          text_.append(char16_t(QChar::ReplacementCharacter));
        } else {
          text_.append(c);
        }
      }
    }
    if (direct_) text_.append(char16_t(0));
  }

  QByteArray& bytes_;
  const TextEncoding& encoding_;
  const bool direct_;
  // The text to convert: the item's texts, each ended by NUL (direct), or the document's text.
  TextRoom text_;
  std::string markup_;         // the item's markup (direct)
  std::vector<size_t> holes_;  // where in the markup each text goes (direct)
  QByteArray converted_;       // the item's texts converted (direct)
  size_t texts_ = 0;           // the texts gathered (direct)
  bool kept_ = false;          // the markup and its holes are an item's, kept for the next of its shape
  quint32 keptShape_ = 0;
  bool replaying_ = false;  // the item is given the kept markup
  bool itemAlone_ = false;  // nothing but one item is written since the last call of written()
  quint32 itemShape_ = 0;
  int replaced_ = 0;
  bool failed_ = false;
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
    out_.startItem(shape());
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
      languageAttribute();
      out_.attribute(QLatin1StringView("extensionType"), QLatin1StringView("Common"));
      out_.attribute(QLatin1StringView("name"), QLatin1StringView("Memo"));
      out_.characters(fields_.view(Note));
      out_.end();
      out_.end();
    }
    out_.end();
    out_.endItem();
  }

 private:
  bool has(int type) const { return fields_.has(type); }
  // What of the item's markup depends on the card: which fields it has, which of the name and the
  // readings are there even when empty, and whether the name is cut in two.
  quint32 shape() const {
    quint32 shape = 0;
    for (int type = 1; type <= kFieldCount; ++type) shape |= quint32(has(type)) << type;
    const std::optional<QStringView> name = fields_.present(Name);
    shape |= quint32(name.has_value()) << 16 | quint32(fields_.present(NameKana).has_value()) << 17 |
             quint32(fields_.present(CompanyNameKana).has_value()) << 18;
    if (name) shape |= quint32(std::any_of(name->cbegin(), name->cend(), isWhiteSpace)) << 19;
    return shape;
  }
  void languageAttribute() {
    if (!language_.markup.isEmpty())
      out_.attribute(QLatin1StringView("xml:lang"), QLatin1StringView(language_.markup));
    else
      out_.attribute(QLatin1StringView("xml:lang"), language_.tag);
  }

  void personName() {
    if (!has(Name) && !has(NameKana)) return;
    out_.start(QLatin1StringView("PersonName"));
    out_.start(QLatin1StringView("PersonNameItem"));
    languageAttribute();
    const std::optional<QStringView> name = fields_.present(Name);
    out_.start(QLatin1StringView("FullName"));
    if (const std::optional<QStringView> reading = fields_.present(NameKana))
      out_.attribute(QLatin1StringView("pronunciation"), *reading);
    if (name) out_.characters(*name);
    out_.end();
    if (name) {
      const auto space = std::find_if(name->cbegin(), name->cend(), isWhiteSpace);
      if (space != name->cend()) {
        const qsizetype at = space - name->cbegin();
        out_.textElement(QLatin1StringView("LastName"), name->left(at));
        out_.textElement(QLatin1StringView("FirstName"), name->sliced(at + 1));
      }
    }
    out_.end();
    out_.end();
  }

  void address() {
    if (!has(PostalCode) && !has(Address) && !has(Building)) return;
    out_.start(QLatin1StringView("Address"));
    out_.start(QLatin1StringView("AddressItem"));
    languageAttribute();
    out_.attribute(QLatin1StringView("locationType"), QLatin1StringView("Office"));
    // The parts there are, joined by spaces.
    const std::array<Field, 3> order = language_.japanese ? std::array<Field, 3>{PostalCode, Address, Building}
                                                          : std::array<Field, 3>{Building, Address, PostalCode};
    out_.start(QLatin1StringView("FullAddress"));
    bool first = true;
    for (Field type : order) {
      if (!has(type)) continue;
      if (!first) out_.characters(u" ");
      out_.characters(fields_.view(type));
      first = false;
    }
    out_.end();
    if (has(PostalCode)) {
      out_.start(QLatin1StringView("AddressCode"));
      out_.attribute(QLatin1StringView("codeDomain"),
                     language_.japanese ? QLatin1StringView("ZIP7") : QLatin1StringView("UserDefined"));
      out_.characters(fields_.view(PostalCode));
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
    out_.characters(fields_.view(type));
    out_.end();
  }

  void occupation() {
    const bool organization = has(CompanyName) || has(CompanyNameKana);
    if (!organization && !has(Department) && !has(Position)) return;
    out_.start(QLatin1StringView("Occupation"));
    out_.start(QLatin1StringView("OccupationItem"));
    languageAttribute();
    if (organization) {
      out_.start(QLatin1StringView("OrganizationName"));
      if (const std::optional<QStringView> reading = fields_.present(CompanyNameKana))
        out_.attribute(QLatin1StringView("pronunciation"), *reading);
      if (has(CompanyName)) out_.characters(fields_.view(CompanyName));
      out_.end();
    }
    if (has(Department)) out_.textElement(QLatin1StringView("Department"), fields_.view(Department));
    if (has(Position)) out_.textElement(QLatin1StringView("JobTitle"), fields_.view(Position));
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
      out_.characters(fields_.view(type));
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
    out_.characters(fields_.view(type));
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
  QVariantMap result = ExportFrame::startResult(records);
  QVariantList entries;
  ExportFrame::ExportFile file(destination);
  XmlText out(file.block(), encoding);
  bool anyItem = false, converted = true;
  Fields fields;
  for (const RecordRef& record : records) {
    fields.read(*record);
    if (!hasItem(fields)) {
      entries.append(RecordBatchUpdate::failureItem(record, ExportFrame::notDigitized()));
      continue;
    }
    // The document begins with the first item: without one nothing is written.
    if (!anyItem) {
      out.prologue();
      out.start(QLatin1StringView("ContactXML"));
      out.attribute(QLatin1StringView("xmlns"), QLatin1StringView(kNamespace));
      out.attribute(QLatin1StringView("version"), QLatin1StringView("1.1"));
      out.attribute(QLatin1StringView("creator"), QLatin1StringView(kCreator));
    }
    ItemWriter(out, fields, lang).write();
    anyItem = true;
    entries.append(ExportFrame::exportedEntry(record, StatusFlagExportedToContactXML));
    if (!(converted = out.written())) break;
    file.written();
  }
  if (anyItem) {
    out.end();
    out.newLine();
  }
  // A document the encoding cannot hold is not written at all.
  if (!converted || !out.written())
    ExportFrame::failResult(result, ExportFrame::encodingFailed(encoding));
  else
    file.finish(result, entries, out.replaced());
  return result;
}

}  // namespace ContactXmlExporter
