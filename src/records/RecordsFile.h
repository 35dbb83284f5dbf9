#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <optional>

#include "base/PropertyList.h"
#include "records/Record.h"

// The records file: an XML property list holding an array with a dictionary for each record.
namespace RecordsFile {

// The records of a document, read straight into their compact form; none (with the reason) when
// it cannot be read. progress: as PropertyList::read takes it.
std::optional<RecordList> parse(const QByteArray& document, QString* problem,
                                const PropertyList::Progress& progress = {});

// Writes the records to a device, one at a time. Gives the reason when they could not be written,
// else an empty string.
QString write(const RecordList& records, QIODevice& device);

}  // namespace RecordsFile
