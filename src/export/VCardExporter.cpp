#include "export/VCardExporter.h"

#include <QVarLengthArray>
#include <algorithm>
#include <array>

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

Parameters bare(std::initializer_list<const char*> names) {
  Parameters parameters;
  for (const char* name : names) parameters.append({QLatin1String(name), std::nullopt});
  return parameters;
}

void addPhoto(QString& card, const QByteArray& image) {
  const QByteArray base64 = image.toBase64();
  if (base64.isEmpty()) return;
  card += QStringLiteral("PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n");
  for (qsizetype at = 0; at < base64.size(); at += 64)
    card += QLatin1Char(' ') + QLatin1String(base64.mid(at, 64)) + QStringLiteral("\r\n");
  card += QStringLiteral("\r\n");
}

struct Card {
  QString text;
  bool written = true;
};

Card buildCard(const Record& record, const Fields& fields, const TextEncoding& encoding, const QString& name,
               const ExportFrame::Sources& sources, int* replaced) {
  Card card{QStringLiteral("BEGIN:VCARD\r\nVERSION:2.1\r\n")};
  card.text.reserve(2048);
  // The properties in the card's order, with their bare parameters.
  static const std::pair<QString, Parameters> kProperties[] = {
      {QStringLiteral("N"), bare({})},
      {QStringLiteral("SOUND"), bare({"X-IRMC-N"})},
      {QStringLiteral("X-PHONETIC-LAST-NAME"), bare({})},
      {QStringLiteral("TEL"), bare({"WORK"})},
      {QStringLiteral("TEL"), bare({"FAX", "WORK"})},
      {QStringLiteral("TEL"), bare({"CELL", "WORK"})},
      {QStringLiteral("EMAIL"), bare({"WORK"})},
      {QStringLiteral("ADR"), bare({"WORK"})},
      {QStringLiteral("ORG"), bare({})},
      {QStringLiteral("X-PELLUXCLIENT-COMPANY-NAME-KANA"), bare({})},
      {QStringLiteral("TITLE"), bare({})},
      {QStringLiteral("URL"), bare({})},
      {QStringLiteral("NOTE"), bare({})},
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
  for (size_t index = 0; index < std::size(kProperties) && card.written; ++index)
    card.written = addVCard(card.text, kProperties[index].first, kProperties[index].second, values[index], encoding,
                            name, replaced);
  if (!card.written) return card;
  if (ExportFrame::exportsWithImage(record, sources.preferences))
    if (const std::optional<QByteArray> image = ExportFrame::imageDataForExport(record, sources))
      addPhoto(card.text, *image);
  card.text += QStringLiteral("END:VCARD\r\n");
  return card;
}

}  // namespace

namespace {

// Appends the quoted-printable form of the bytes to the text: written into a buffer first, then
// appended at once, since appending character by character costs more than the encoding itself.
void appendQuotedPrintable(QString& out, const QByteArray& bytes) {
  qsizetype kept = bytes.size();
  while (kept > 0 && (bytes[kept - 1] == ' ' || bytes[kept - 1] == '\t')) --kept;
  static const char kHex[] = "0123456789ABCDEF";
  QVarLengthArray<char, 1024> buffer;
  buffer.reserve(bytes.size() * 3 + (bytes.size() / 24 + 1) * 3 + 3);
  buffer.append("=\r\n", 3);
  int column = 0;
  for (qsizetype at = 0; at < bytes.size(); ++at) {
    const uchar byte = uchar(bytes[at]);
    const bool literal = (byte >= 0x21 && byte <= 0x7E && byte != '=') || (at < kept && (byte == ' ' || byte == '\t'));
    // A line holds at most 76 characters before its soft break.
    if (column > (literal ? 75 : 73)) {
      buffer.append("=\r\n", 3);
      column = 0;
    }
    if (literal) {
      buffer.append(char(byte));
      column += 1;
    } else {
      buffer.append('=');
      buffer.append(kHex[byte >> 4]);
      buffer.append(kHex[byte & 0xF]);
      column += 3;
    }
  }
  out += QLatin1String(buffer.constData(), buffer.size());
}

}  // namespace

QString quotedPrintable(const QByteArray& bytes) {
  QString out;
  appendQuotedPrintable(out, bytes);
  return out;
}

bool addVCard(QString& card, const QString& name, const Parameters& parameters, const QString& value,
              const TextEncoding& encoding, const QString& encodingName, int* replaced) {
  if (!lessQuotedPrintable()) lessQuotedPrintable() = false;
  if (value.isEmpty()) return true;
  const bool nonAscii =
      std::any_of(value.cbegin(), value.cend(), [](QChar character) { return character.unicode() > 0x7F; });
  const bool quoted = needsQuotedPrintable(value);
  std::optional<TextEncoding::Encoded> bytes;
  if (quoted) {
    bytes = encoding.encode(value);
    if (!bytes || bytes->bytes.isEmpty()) return false;
    *replaced += bytes->replaced;
  }
  card += name;
  for (const auto& [parameter, parameterValue] : parameters) {
    card += QLatin1Char(';');
    card += parameter;
    if (!parameterValue) continue;
    card += QLatin1Char('=');
    card += *parameterValue;
  }
  if (nonAscii) {
    card += QLatin1String(";CHARSET=");
    card += encodingName;
  }
  if (quoted) card += QLatin1String(";ENCODING=QUOTED-PRINTABLE");
  card += QLatin1Char(':');
  if (quoted)
    appendQuotedPrintable(card, bytes->bytes);
  else
    card += value;
  card += QLatin1String("\r\n");
  return true;
}

void useQuotedPrintableSet(bool less) { lessQuotedPrintable() = less; }

QVariantMap exportFilesToVCard(const RecordList& records, const QString& destination,
                               const ExportFrame::Sources& sources) {
  if (!lessQuotedPrintable())
    useQuotedPrintableSet(sources.preferences.boolValue(QStringLiteral("ExportFile_vcf_less_quoted_printable")));
  const TextEncoding chosen = ExportFrame::encodingFor(QStringLiteral("vcf"), sources);
  const QString name = chosen.ianaName().toUpper();
  const TextEncoding encoding = vcardEncoding(chosen, name);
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
    const Card card = buildCard(*record, fields, encoding, name, sources, &cardReplaced);
    const std::optional<TextEncoding::Encoded> bytes = card.written ? encoding.encode(card.text) : std::nullopt;
    if (!bytes || bytes->bytes.isEmpty()) {
      entries.append(RecordBatchUpdate::failureItem(record, ExportFrame::encodingFailed(encoding)));
      continue;
    }
    file += bytes->bytes;
    replaced += cardReplaced + bytes->replaced;
    entries.append(ExportFrame::exportedEntry(record, StatusFlagExportedToVCard));
  }
  ExportFrame::finishResult(result, entries, file, destination, replaced);
  return result;
}

}  // namespace VCardExporter
