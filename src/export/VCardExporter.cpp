#include "export/VCardExporter.h"

#include <algorithm>
#include <array>
#include <cstring>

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

bool needsQuotedPrintable(const QString& value) {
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

QString escapeSemicolons(QString text) { return text.replace(QLatin1Char(';'), QStringLiteral("\\;")); }

// Family and given names: the name cut at every white-space character, the pieces joined by ";".
QString nameValue(const Fields& fields) {
  QString name = fields.text(Name);
  if (name.isEmpty()) name = fields.text(NameKana);
  name = escapeSemicolons(name);
  for (QChar& character : name)
    if (isWhiteSpace(character)) character = QLatin1Char(';');
  return name;
}

QString companyValue(const Fields& fields) {
  const QString company = fields.text(CompanyName).isEmpty() ? fields.text(CompanyNameKana) : fields.text(CompanyName);
  if (company.isEmpty() && fields.text(Department).isEmpty()) return {};
  return escapeSemicolons(company) + QLatin1Char(';') + escapeSemicolons(fields.text(Department));
}

QString addressValue(const Fields& fields) {
  const QString building = escapeSemicolons(fields.text(Building));
  const QString address = escapeSemicolons(fields.text(Address));
  const QString postalCode = escapeSemicolons(fields.text(PostalCode));
  if (building.isEmpty() && address.isEmpty() && postalCode.isEmpty()) return {};
  return QLatin1Char(';') + building + QLatin1Char(';') + address + QStringLiteral(";;;") + postalCode +
         QLatin1Char(';');
}

// A card's bytes as they are built. In an encoding that writes ASCII as itself each value is
// converted once and appended, the markup being ASCII already; in any other (UTF-16) the card's
// text is gathered and converted whole at its end, as the encoding's own markers need.
class CardBytes {
 public:
  explicit CardBytes(const TextEncoding& encoding) : encoding_(encoding), direct_(encoding.writesAsciiAsItself()) {
    if (direct_)
      bytes_.reserve(4096);
    else
      text_.reserve(2048);
  }
  void ascii(QLatin1StringView markup) {
    if (direct_)
      bytes_.append(markup.data(), markup.size());
    else
      text_ += markup;
  }
  // A value as written; false when it cannot be put into the encoding at all.
  bool text(const QString& value) {
    if (!direct_) {
      text_ += value;
      return true;
    }
    const std::optional<TextEncoding::Encoded> encoded = encoding_.encode(value);
    if (!encoded) return false;
    bytes_ += encoded->bytes;
    replaced_ += encoded->replaced;
    return true;
  }
  void countReplaced(int characters) { replaced_ += characters; }
  // The card in the encoding; none when it cannot be put into it.
  std::optional<QByteArray> finish() {
    if (!direct_) {
      const std::optional<TextEncoding::Encoded> encoded = encoding_.encode(text_);
      if (!encoded || encoded->bytes.isEmpty()) return std::nullopt;
      replaced_ += encoded->replaced;
      return encoded->bytes;
    }
    return bytes_;
  }
  int replaced() const { return replaced_; }

 private:
  const TextEncoding& encoding_;
  const bool direct_;
  QByteArray bytes_;
  QString text_;
  int replaced_ = 0;
};

// The quoted-printable form of the bytes, written into a buffer at once: appending character by
// character costs more than the encoding itself.
QByteArray quotedPrintableBytes(const QByteArray& bytes) {
  qsizetype kept = bytes.size();
  while (kept > 0 && (bytes[kept - 1] == ' ' || bytes[kept - 1] == '\t')) --kept;
  static const char kHex[] = "0123456789ABCDEF";
  QByteArray out(bytes.size() * 3 + (bytes.size() / 24 + 1) * 3 + 3, Qt::Uninitialized);
  char* at = out.data();
  const auto put = [&at](const char* text, int length) {
    std::memcpy(at, text, size_t(length));
    at += length;
  };
  put("=\r\n", 3);
  int column = 0;
  for (qsizetype index = 0; index < bytes.size(); ++index) {
    const uchar byte = uchar(bytes[index]);
    const bool literal =
        (byte >= 0x21 && byte <= 0x7E && byte != '=') || (index < kept && (byte == ' ' || byte == '\t'));
    // A line holds at most 76 characters before its soft break.
    if (column > (literal ? 75 : 73)) {
      put("=\r\n", 3);
      column = 0;
    }
    if (literal) {
      *at++ = char(byte);
      column += 1;
    } else {
      const char escaped[] = {'=', kHex[byte >> 4], kHex[byte & 0xF]};
      put(escaped, 3);
      column += 3;
    }
  }
  out.truncate(at - out.constData());
  return out;
}

// Appends one property line: its name with its parameters, then the value; an empty value writes
// nothing. False when the value cannot be put into the encoding at all.
bool addProperty(CardBytes& card, QLatin1StringView nameAndParameters, const QString& value,
                 const TextEncoding& encoding, QLatin1StringView encodingName) {
  if (value.isEmpty()) return true;
  const bool nonAscii =
      std::any_of(value.cbegin(), value.cend(), [](QChar character) { return character.unicode() > 0x7F; });
  const bool quoted = needsQuotedPrintable(value);
  std::optional<TextEncoding::Encoded> bytes;
  if (quoted) {
    bytes = encoding.encode(value);
    if (!bytes || bytes->bytes.isEmpty()) return false;
    card.countReplaced(bytes->replaced);
  }
  card.ascii(nameAndParameters);
  if (nonAscii) {
    card.ascii(QLatin1StringView(";CHARSET="));
    card.ascii(encodingName);
  }
  if (quoted) card.ascii(QLatin1StringView(";ENCODING=QUOTED-PRINTABLE"));
  card.ascii(QLatin1StringView(":"));
  if (quoted) {
    const QByteArray printable = quotedPrintableBytes(bytes->bytes);
    card.ascii(QLatin1StringView(printable.constData(), printable.size()));
  } else if (!card.text(value)) {
    return false;
  }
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

// The card in the encoding, with the characters written as something else counted; none when it
// cannot be put into the encoding.
std::optional<QByteArray> buildCard(const Record& record, const Fields& fields, const TextEncoding& encoding,
                                    QLatin1StringView name, const ExportFrame::Sources& sources, int* replaced) {
  CardBytes card(encoding);
  card.ascii(QLatin1StringView("BEGIN:VCARD\r\nVERSION:2.1\r\n"));
  // The properties in the card's order, with their bare parameters.
  static const char* const kProperties[] = {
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
  const bool companyFromField3 = !fields.text(CompanyName).isEmpty();
  const QString values[] = {
      nameValue(fields),     fields.text(NameKana),
      fields.text(NameKana), fields.text(PhoneNumber),
      fields.text(Fax),      fields.text(Cellular),
      fields.text(Email),    addressValue(fields),
      companyValue(fields),  companyFromField3 ? fields.text(CompanyNameKana) : QString(),
      fields.text(Position), fields.text(Url),
      fields.text(Note),
  };
  for (size_t index = 0; index < std::size(kProperties); ++index)
    if (!addProperty(card, QLatin1StringView(kProperties[index]), values[index], encoding, name)) return std::nullopt;
  if (ExportFrame::exportsWithImage(record, sources.preferences))
    if (const std::optional<QByteArray> image = ExportFrame::imageDataForExport(record, sources))
      addPhoto(card, *image);
  card.ascii(QLatin1StringView("END:VCARD\r\n"));
  std::optional<QByteArray> bytes = card.finish();
  *replaced = card.replaced();
  return bytes;
}

}  // namespace

QString quotedPrintable(const QByteArray& bytes) { return QString::fromLatin1(quotedPrintableBytes(bytes)); }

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
  QByteArray file;
  int replaced = 0;
  for (const RecordRef& record : records) {
    const Fields fields(ExportFrame::digitizedAttributes(*record));
    if (fields.isEmpty()) {
      entries.append(RecordBatchUpdate::failureItem(record, ExportFrame::notDigitized()));
      continue;
    }
    int cardReplaced = 0;
    const std::optional<QByteArray> card =
        buildCard(*record, fields, encoding, QLatin1StringView(name), sources, &cardReplaced);
    if (!card || card->isEmpty()) {
      entries.append(RecordBatchUpdate::failureItem(record, ExportFrame::encodingFailed(encoding)));
      continue;
    }
    file += *card;
    replaced += cardReplaced;
    entries.append(ExportFrame::exportedEntry(record, StatusFlagExportedToVCard));
  }
  ExportFrame::finishResult(result, entries, file, destination, replaced);
  return result;
}

}  // namespace VCardExporter
