#pragma once

#include <QByteArray>
#include <QString>

// Compares what a test produced with a golden file kept beside the tests; a failure names the
// first line that differs. With QUILLORY_UPDATE_GOLDEN set, the golden file is written instead.
namespace GoldenFile {

void expectMatches(const QString& goldenPath, const QByteArray& actual);

}  // namespace GoldenFile
