#pragma once

#include <QString>
#include <QVariantMap>

#include "export/ExportFrame.h"
#include "records/FieldCatalogue.h"

// CSV files: one row of twenty columns per digitized record, no header. The readings are followed
// by their hiragana and half-width forms, and the address by building and street combined.
namespace CsvExporter {

QVariantMap exportFilesToCsv(const RecordList& records, const QString& destination,
                             const ExportFrame::Sources& sources);

// Appends one record's row, ending in CR LF, to the file's text.
void appendCsvRow(QString& text, const FieldCatalogue::Fields& fields);

}  // namespace CsvExporter
