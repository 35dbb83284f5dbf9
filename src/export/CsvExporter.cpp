#include "export/CsvExporter.h"

#include "base/Format.h"
#include "base/Localization.h"
#include "records/FieldCatalogue.h"
#include "records/PelluxFileObject.h"
#include "records/RecordBatchUpdate.h"

namespace CsvExporter {

namespace {

using namespace FieldCatalogue;

std::optional<QString> combinedAddress(const Fields& fields) {
  const QStringView address = fields.view(Address);
  const QStringView building = fields.view(Building);
  if (!address.isEmpty() && !building.isEmpty())
    return formatted(localized(QStringLiteral("_FORMAT_Building_Address")), building.toString(), address.toString());
  if (!address.isEmpty()) return address.toString();
  if (!building.isEmpty()) return building.toString();
  return std::nullopt;
}

std::optional<QString> mapped(const std::optional<QStringView>& text, QString (*transform)(QStringView)) {
  if (!text) return std::nullopt;
  return transform(*text);
}

std::optional<QStringView> viewOf(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return QStringView(*text);
}

}  // namespace

void appendCsvRow(QString& text, const Fields& fields) {
  const auto present = [&fields](int type) { return fields.present(type); };
  const std::optional<QStringView> nameKana = present(NameKana);
  const std::optional<QStringView> companyKana = present(CompanyNameKana);
  // The texts made for the row; the others are read where the fields keep them.
  const std::optional<QString> made[] = {
      mapped(nameKana, Transliteration::katakanaToHiragana),
      mapped(nameKana, Transliteration::fullwidthToHalfwidth),
      mapped(companyKana, Transliteration::katakanaToHiragana),
      mapped(companyKana, Transliteration::fullwidthToHalfwidth),
      combinedAddress(fields),
  };
  const std::optional<QStringView> cells[] = {
      present(Name),        nameKana,          viewOf(made[0]), viewOf(made[1]),     present(CompanyName),
      companyKana,          viewOf(made[2]),   viewOf(made[3]), present(Department), present(Position),
      present(PhoneNumber), present(Fax),      present(Email),  present(Url),        present(PostalCode),
      present(Address),     present(Building), viewOf(made[4]), present(Cellular),   present(Note),
  };
  // The row written into room made for it at once, as if every character were a quote to double:
  // each cell quoted, with its own quotes doubled.
  qsizetype length = qsizetype(std::size(cells)) - 1 + 2;
  for (const std::optional<QStringView>& cell : cells)
    if (cell) length += 2 + 2 * cell->size();
  qsizetype at = text.size();
  text.resize(at + length);
  QChar* out = text.data();
  bool first = true;
  for (const std::optional<QStringView>& cell : cells) {
    if (!first) out[at++] = QLatin1Char(',');
    first = false;
    if (!cell) continue;
    out[at++] = QLatin1Char('"');
    for (const QChar character : *cell) {
      if (character == QLatin1Char('"')) out[at++] = character;
      out[at++] = character;
    }
    out[at++] = QLatin1Char('"');
  }
  out[at++] = QLatin1Char('\r');
  out[at++] = QLatin1Char('\n');
  text.truncate(at);
}

QVariantMap exportFilesToCsv(const RecordList& records, const QString& destination,
                             const ExportFrame::Sources& sources) {
  const TextEncoding encoding = ExportFrame::encodingFor(QStringLiteral("csv"), sources);
  QVariantMap result = ExportFrame::startResult(records);
  QVariantList entries;
  ExportFrame::ExportFile file(destination);
  // Rows are gathered and converted a piece of whole rows at a time, each ending on its line end.
  QString rows;
  rows.reserve(ExportFrame::ExportFile::kTextPiece + ExportFrame::ExportFile::kTextPiece / 4);
  const auto convertRows = [&] {
    const bool converted = file.appendEncoded(rows, encoding, TextEncoding::Unmappable::Question);
    rows.resize(0);  // keeps its room for the next piece
    return converted;
  };
  bool converted = true;
  Fields fields;
  for (const RecordRef& record : records) {
    fields.read(*record);
    if (fields.isEmpty()) {
      entries.append(RecordBatchUpdate::failureItem(record, ExportFrame::notDigitized()));
      continue;
    }
    appendCsvRow(rows, fields);
    entries.append(ExportFrame::exportedEntry(record, StatusFlagExportedToCsv));
    if (rows.size() >= ExportFrame::ExportFile::kTextPiece && !(converted = convertRows())) break;
  }
  // A file the encoding cannot hold is not written at all.
  if (!converted || !convertRows())
    ExportFrame::failResult(result, ExportFrame::encodingFailed(encoding));
  else
    file.finish(result, entries);
  return result;
}

}  // namespace CsvExporter
