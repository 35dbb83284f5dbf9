#include "export/VCardExporter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <span>
#include <vector>

#include "prefs/PreferenceStore.h"
#include "records/FieldCatalogue.h"
#include "records/PelluxFileObject.h"
#include "records/RecordBatchUpdate.h"

namespace VCardExporter {

namespace {

using namespace FieldCatalogue;

// Which characters go quoted-printable, fixed for the life of the process at the first property
// written: only control and format characters when "ExportFile_vcf_less_quoted_printable" is on,
// else everything outside printable ASCII.
std::optional<bool>& lessQuotedPrintable() {
  static std::optional<bool> chosen;
  return chosen;
}

bool needsQuotedPrintable(QStringView value) {
  if (!*lessQuotedPrintable())
    return std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() > 0x7E; });
  // Control and format characters, also those beyond the first plane (the tag characters).
  for (const char32_t codePoint : value.toUcs4()) {
    const QChar::Category category = QChar::category(codePoint);
    if (category == QChar::Other_Control || category == QChar::Other_Format) return true;
  }
  return false;
}

// The Japanese encodings that may stand in for one another, and which of them keep the backslash
// at 0x5C. A file asked for in one that does not (Mac Japanese writes it at 0x80) is written in
// the first that does, its CHARSET still naming the chosen one: vCard readers take 0x5C as the
// escape character.
struct SjisSubstitute {
  bool known = false;
  std::array<bool, 3> keepsBackslash{};
  std::optional<TextEncoding> substitute;
};
constexpr std::array<const char*, 3> kSjisEncodingNames = {"Shift_JIS", "CP932", "x-Mac-Japanese"};

SjisSubstitute& sjisSubstitute() {
  static SjisSubstitute state;
  if (state.known) return state;
  for (size_t index = 0; index < kSjisEncodingNames.size(); ++index) {
    const std::optional<TextEncoding> encoding = TextEncoding::named(QLatin1String(kSjisEncodingNames[index]));
    const std::optional<TextEncoding::Encoded> backslash =
        encoding ? encoding->encode(QStringLiteral("\\")) : std::nullopt;
    state.keepsBackslash[index] = backslash && backslash->bytes == "\\";
    if (state.keepsBackslash[index] && !state.substitute) state.substitute = encoding;
  }
  state.known = state.substitute.has_value();
  return state;
}

TextEncoding vcardEncoding(const TextEncoding& chosen, const QString& upperName) {
  const SjisSubstitute& sjis = sjisSubstitute();
  if (!sjis.substitute) return chosen;
  for (size_t index = 0; index < kSjisEncodingNames.size(); ++index)
    if (upperName.compare(QLatin1String(kSjisEncodingNames[index]), Qt::CaseInsensitive) == 0)
      return sjis.keepsBackslash[index] ? chosen : *sjis.substitute;
  return chosen;
}

// Appends the text with each ";" written "\\;".
void appendEscaped(QString& out, QStringView text) {
  for (qsizetype from = 0;;) {
    const qsizetype semicolon = text.indexOf(u';', from);
    out += text.sliced(from, (semicolon < 0 ? text.size() : semicolon) - from);
    if (semicolon < 0) return;
    out += QLatin1StringView("\\;");
    from = semicolon + 1;
  }
}

// Whether the name is written in Latin letters: it has a letter, and every one is Latin. Such a
// name is printed given name first; a Japanese one (kanji, kana) family name first.
bool isLatinName(QStringView name) {
  bool letters = false;
  for (const QChar character : name) {
    if (character.isSurrogate()) return false;  // beyond the first plane: the kanji of the extensions
    if (!character.isLetter()) continue;
    if (character.script() != QChar::Script_Latin) return false;
    letters = true;
  }
  return letters;
}

// Appends family name, given name and the names between: a Latin name's words reordered, the last
// first ("John Ronald Tolkien" gives "Tolkien;John;Ronald"); any other name cut at every
// white-space character and the pieces joined by ";", as it is written family name first.
void appendName(QString& out, const Fields& fields) {
  const QStringView written = fields.has(Name) ? fields.view(Name) : fields.view(NameKana);
  if (!isLatinName(written)) {
    const qsizetype start = out.size();
    appendEscaped(out, written);
    for (qsizetype at = start; at < out.size(); ++at)
      if (isWhiteSpace(out[at])) out[at] = QLatin1Char(';');
    return;
  }
  std::vector<QStringView> words;
  qsizetype start = 0;
  for (qsizetype at = 0; at <= written.size(); ++at) {
    if (at < written.size() && !isWhiteSpace(written[at])) continue;
    if (at > start) words.push_back(written.sliced(start, at - start));
    start = at + 1;
  }
  appendEscaped(out, words.back());
  for (size_t index = 0; index + 1 < words.size(); ++index) {
    out += QLatin1Char(index < 2 ? ';' : ' ');
    appendEscaped(out, words[index]);
  }
}

void appendCompany(QString& out, const Fields& fields) {
  const QStringView company = fields.has(CompanyName) ? fields.view(CompanyName) : fields.view(CompanyNameKana);
  if (company.isEmpty() && !fields.has(Department)) return;
  appendEscaped(out, company);
  out += QLatin1Char(';');
  appendEscaped(out, fields.view(Department));
}

void appendAddress(QString& out, const Fields& fields) {
  if (!fields.has(Building) && !fields.has(Address) && !fields.has(PostalCode)) return;
  out += QLatin1Char(';');
  appendEscaped(out, fields.view(Building));
  out += QLatin1Char(';');
  appendEscaped(out, fields.view(Address));
  out += QLatin1StringView(";;;");
  appendEscaped(out, fields.view(PostalCode));
  out += QLatin1Char(';');
}

// How a byte is written in quoted-printable: itself, or "=" and its two hexadecimal digits.
struct PrintableForm {
  std::array<char, 3> bytes;
  int size;
};
constexpr PrintableForm escapedForm(uchar byte) {
  constexpr char kHex[] = "0123456789ABCDEF";
  return {{'=', kHex[byte >> 4], kHex[byte & 0xF]}, 3};
}
// Each byte's form inside a value (blanks at its end are escaped: see appendQuotedPrintable).
constexpr std::array<PrintableForm, 256> kPrintableForms = [] {
  std::array<PrintableForm, 256> forms{};
  for (int byte = 0; byte < 256; ++byte) {
    const bool literal = (byte >= 0x21 && byte <= 0x7E && byte != '=') || byte == ' ' || byte == '\t';
    forms[size_t(byte)] = literal ? PrintableForm{{char(byte), 0, 0}, 1} : escapedForm(uchar(byte));
  }
  return forms;
}();

// The most bytes the quoted-printable form of `size` bytes takes: three for each, a soft break for
// every 24 and the first break.
qsizetype quotedPrintableRoom(qsizetype size) { return size * 3 + (size / 24 + 1) * 3 + 3; }

// Writes the quoted-printable form of the bytes at `at`, into room for quotedPrintableRoom bytes,
// each byte's form from a table; gives the end of what was written.
char* writeQuotedPrintable(QByteArrayView bytes, char* at) {
  // Blanks at the end are escaped, so that nothing strips them.
  qsizetype kept = bytes.size();
  while (kept > 0 && (bytes[kept - 1] == ' ' || bytes[kept - 1] == '\t')) --kept;
  int column = 0;
  const auto put = [&at, &column](const PrintableForm& form) {
    // A line holds at most 76 characters before its soft break.
    if (column + form.size > 76) {
      std::memcpy(at, "=\r\n", 3);
      at += 3;
      column = 0;
    }
    std::memcpy(at, form.bytes.data(), 3);  // the room holds three bytes for each
    at += form.size;
    column += form.size;
  };
  std::memcpy(at, "=\r\n", 3);
  at += 3;
  for (qsizetype index = 0; index < kept; ++index) put(kPrintableForms[uchar(bytes[index])]);
  for (qsizetype index = kept; index < bytes.size(); ++index) put(escapedForm(uchar(bytes[index])));
  return at;
}

// The quoted-printable form of the bytes appended to `out`.
void appendQuotedPrintable(QByteArrayView bytes, QByteArray& out) {
  const qsizetype start = out.size();
  out.resize(start + quotedPrintableRoom(bytes.size()));
  out.truncate(writeQuotedPrintable(bytes, out.data() + start) - out.constData());
}

// A card's bytes as they are built, at the end of the file's block. In an encoding that writes each
// ASCII character as bytes of its own (as itself, or in UTF-16 as two) the card's values are
// converted together, in one call, and each written from its part of the result, the markup and the
// quoted-printable forms put in as the encoding writes ASCII; in any other the card's text is
// gathered and converted whole at its end, as the encoding's own markers need. A card that cannot be put into the
// encoding leaves the buffer as it found it. One serves every card of the file, so that its own buffers
// keep their room from card to card.
class CardBytes {
 public:
  CardBytes(const TextEncoding& encoding, QByteArray& file)
      : encoding_(encoding), direct_(encoding.asciiWidth() > 0), file_(file) {}
  void begin() {
    start_ = used_ = file_.size();
    text_.resize(0);
    replaced_ = 0;
  }
  // Converts the card's values (in an encoding that writes ASCII as bytes of its own), joined by NUL,
  // which no record's text holds; false when the converter cannot run.
  bool convert(std::span<const QStringView> values) {
    if (!direct_) return true;
    joined_.resize(0);  // keeps its room for the next card
    for (const QStringView value : values) {
      joined_ += value;
      joined_ += QChar(0);
    }
    converted_.resize(0);
    if (!counted(encoding_.appendEncoded(joined_, converted_))) return false;
    parts_.clear();
    qsizetype from = 0;
    for (size_t index = 0; index < values.size(); ++index) {
      const qsizetype end = encoding_.indexOfNul(QByteArrayView(converted_).sliced(from));
      if (end < 0) return false;
      parts_.push_back(QByteArrayView(converted_.constData() + from, end));
      from += end + encoding_.asciiWidth();
    }
    return from == converted_.size();
  }
  void ascii(QLatin1StringView markup) { ascii({markup}); }
  // Pieces of markup, put into the buffer at once.
  void ascii(std::initializer_list<QLatin1StringView> pieces) {
    if (!direct_) {
      for (const QLatin1StringView piece : pieces) text_ += piece;
      return;
    }
    qsizetype length = 0;
    for (const QLatin1StringView piece : pieces) length += piece.size();
    char* at = room(length * encoding_.asciiWidth());
    for (const QLatin1StringView piece : pieces)
      at = encoding_.writeAscii(QByteArrayView(piece.data(), piece.size()), at);
    used(at);
  }
  // The value at this index of those converted, as written or in quoted-printable form; false when
  // it cannot be put into the encoding at all.
  bool value(size_t index, QStringView value, bool quoted) {
    if (direct_) {
      if (quoted && parts_[index].isEmpty()) return false;
      const QByteArrayView part = parts_[index];
      if (quoted && encoding_.writesAsciiAsItself()) {
        used(writeQuotedPrintable(part, room(quotedPrintableRoom(part.size()))));
      } else if (quoted) {
        printable_.resize(quotedPrintableRoom(part.size()));
        const char* end = writeQuotedPrintable(part, printable_.data());
        ascii(QLatin1StringView(printable_.constData(), end - printable_.constData()));
      } else {
        std::memcpy(room(part.size()), part.data(), size_t(part.size()));
        used(file_.data() + used_ + part.size());
      }
      return true;
    }
    if (!quoted) {
      text_ += value;
      return true;
    }
    valueBytes_.resize(0);  // both keep their room for the next value
    printable_.resize(0);
    if (!counted(encoding_.appendEncoded(value, valueBytes_)) || valueBytes_.isEmpty()) return false;
    appendQuotedPrintable(valueBytes_, printable_);
    text_ += QLatin1StringView(printable_.constData(), printable_.size());
    return true;
  }
  // Whether the card went into the buffer whole; when not, the buffer is as it was before the card.
  bool finish() {
    file_.truncate(used_);
    if (direct_) return true;
    const std::optional<int> encoded = text_.isEmpty() ? std::nullopt : encoding_.appendEncoded(text_, file_);
    return (counted(encoded) && file_.size() > start_) || abandon();
  }
  bool abandon() {
    file_.truncate(start_);
    return false;
  }
  int replaced() const { return replaced_; }

 private:
  // Room for `size` more bytes after those of the card written so far, made ahead in larger steps:
  // a resize of the file's block costs more than most pieces of a card. The block is cut to the
  // card's end when the card is finished.
  char* room(qsizetype size) {
    if (file_.size() - used_ < size) file_.resize(used_ + size + kRoomAhead);
    return file_.data() + used_;
  }
  // The card's bytes now end here.
  void used(const char* end) { used_ = end - file_.constData(); }
  bool counted(const std::optional<int>& replaced) {
    if (!replaced) return false;
    replaced_ += *replaced;
    return true;
  }

  const TextEncoding& encoding_;
  const bool direct_;
  static constexpr qsizetype kRoomAhead = 4096;
  QByteArray& file_;
  qsizetype start_ = 0;
  qsizetype used_ = 0;  // the end of the card's bytes in the block (direct)
  QString text_;
  QString joined_;
  QByteArray converted_;
  std::vector<QByteArrayView> parts_;
  QByteArray valueBytes_;  // a quoted value's bytes (in an encoding without bytes of its own for ASCII)
  QByteArray printable_;   // a quoted value's quoted-printable form, but where the encoding writes ASCII as itself
  int replaced_ = 0;
};

// The properties in the card's order, with their bare parameters.
constexpr const char* kProperties[] = {
    "N",
    "SOUND;X-IRMC-N",
    "X-PHONETIC-LAST-NAME",
    "TEL;WORK",
    "TEL;FAX;WORK",
    "TEL;CELL;WORK",
    "EMAIL;WORK",
    "ADR;WORK",
    "ORG",
    "X-PELLUXCLIENT-COMPANY-NAME-KANA",
    "TITLE",
    "URL",
    "NOTE",
};

// Each property's name and parameters up to its ":", made once for the file in the four forms a
// value asks for: with CHARSET (a value beyond ASCII) or without, quoted-printable or not.
using PropertyHeads = std::array<std::array<QByteArray, 4>, std::size(kProperties)>;
PropertyHeads propertyHeads(QLatin1StringView encodingName) {
  PropertyHeads heads;
  for (size_t index = 0; index < heads.size(); ++index)
    for (size_t form = 0; form < 4; ++form) {
      QByteArray& head = heads[index][form];
      head = kProperties[index];
      if (form & 1) head += ";CHARSET=" + QByteArray(encodingName.data(), encodingName.size());
      if (form & 2) head += ";ENCODING=QUOTED-PRINTABLE";
      head += ':';
    }
  return heads;
}

// Appends one property line: its name with its parameters, then the value; an empty value writes
// nothing. False when the value cannot be put into the encoding at all.
bool addProperty(CardBytes& card, size_t index, const PropertyHeads& heads, QStringView value) {
  if (value.isEmpty()) return true;
  const bool nonAscii =
      std::any_of(value.cbegin(), value.cend(), [](QChar character) { return character.unicode() > 0x7F; });
  const bool quoted = needsQuotedPrintable(value);
  card.ascii(QLatin1StringView(heads[index][size_t(nonAscii) | size_t(quoted) << 1]));
  if (!card.value(index, value, quoted)) return false;
  card.ascii(QLatin1StringView("\r\n"));
  return true;
}

void addPhoto(CardBytes& card, const QByteArray& image) {
  const QByteArray base64 = image.toBase64();
  if (base64.isEmpty()) return;
  card.ascii(QLatin1StringView("PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n"));
  for (qsizetype at = 0; at < base64.size(); at += 64) {
    card.ascii(QLatin1StringView(" "));
    card.ascii(QLatin1StringView(base64.constData() + at, std::min<qsizetype>(64, base64.size() - at)));
    card.ascii(QLatin1StringView("\r\n"));
  }
  card.ascii(QLatin1StringView("\r\n"));
}

// Appends the card in the encoding to the file's buffer, with the characters written as something
// else counted; false, the buffer as it was, when it cannot be put into the encoding.
// composed: room for the values made of fields, kept from card to card.
bool appendCard(CardBytes& card, const Record& record, const Fields& fields, const PropertyHeads& heads,
                const ExportFrame::Sources& sources, QString& composed, int* replaced) {
  card.begin();
  card.ascii(QLatin1StringView("BEGIN:VCARD\r\nVERSION:2.1\r\n"));
  composed.resize(0);
  appendName(composed, fields);
  const qsizetype nameEnd = composed.size();
  appendAddress(composed, fields);
  const qsizetype addressEnd = composed.size();
  appendCompany(composed, fields);
  const QStringView personName = QStringView(composed).first(nameEnd);
  const QStringView address = QStringView(composed).sliced(nameEnd, addressEnd - nameEnd);
  const QStringView company = QStringView(composed).sliced(addressEnd);
  const QStringView values[] = {
      personName,
      fields.view(NameKana),
      fields.view(NameKana),
      fields.view(PhoneNumber),
      fields.view(Fax),
      fields.view(Cellular),
      fields.view(Email),
      address,
      company,
      fields.has(CompanyName) ? fields.view(CompanyNameKana) : QStringView(),
      fields.view(Position),
      fields.view(Url),
      fields.view(Note),
  };
  if (!card.convert(values)) return card.abandon();
  for (size_t index = 0; index < std::size(kProperties); ++index)
    if (!addProperty(card, index, heads, values[index])) return card.abandon();
  if (ExportFrame::exportsWithImage(record, sources.preferences))
    if (const std::optional<QByteArray> image = ExportFrame::imageDataForExport(record, sources))
      addPhoto(card, *image);
  card.ascii(QLatin1StringView("END:VCARD\r\n"));
  if (!card.finish()) return false;
  *replaced += card.replaced();
  return true;
}

}  // namespace

QString quotedPrintable(const QByteArray& bytes) {
  QByteArray printable;
  appendQuotedPrintable(bytes, printable);
  return QString::fromLatin1(printable);
}

void useQuotedPrintableSet(bool less) { lessQuotedPrintable() = less; }

QVariantMap exportFilesToVCard(const RecordList& records, const QString& destination,
                               const ExportFrame::Sources& sources) {
  if (!lessQuotedPrintable())
    useQuotedPrintableSet(sources.preferences.boolValue(QStringLiteral("ExportFile_vcf_less_quoted_printable")));
  const TextEncoding chosen = ExportFrame::encodingFor(QStringLiteral("vcf"), sources);
  const QByteArray name = chosen.ianaName().toUpper().toLatin1();
  const TextEncoding encoding = vcardEncoding(chosen, QString::fromLatin1(name));
  QVariantMap result = ExportFrame::startResult(records);
  QVariantList entries;
  ExportFrame::ExportFile file(destination);
  CardBytes card(encoding, file.block());
  const PropertyHeads heads = propertyHeads(QLatin1StringView(name));
  int replaced = 0;
  Fields fields;
  QString composed;
  for (const RecordRef& record : records) {
    fields.read(*record);
    if (fields.isEmpty()) {
      entries.append(RecordBatchUpdate::failureItem(record, ExportFrame::notDigitized()));
      continue;
    }
    if (!appendCard(card, *record, fields, heads, sources, composed, &replaced)) {
      entries.append(RecordBatchUpdate::failureItem(record, ExportFrame::encodingFailed(encoding)));
      continue;
    }
    file.written();
    entries.append(ExportFrame::exportedEntry(record, StatusFlagExportedToVCard));
  }
  file.finish(result, entries, replaced);
  return result;
}

}  // namespace VCardExporter
