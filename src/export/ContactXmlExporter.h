#pragma once

#include <QString>
#include <QVariantMap>

#include "export/ExportFrame.h"

// ContactXML 1.1 files: one ContactXMLItem per record with something to export, in the file
// encoding, characters it cannot hold written as character references.
namespace ContactXmlExporter {

QVariantMap exportFilesToContactXML(const RecordList& records, const QString& destination,
                                    const ExportFrame::Sources& sources);

}  // namespace ContactXmlExporter
