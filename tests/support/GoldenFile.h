#pragma once

#include <QByteArray>
#include <QString>

// Compares what a test produced with a golden file kept beside the tests; a failure names the
// first line that differs. With QUILLORY_UPDATE_GOLDEN set, the golden file is written instead.
namespace GoldenFile {

void expectMatches(const QString& goldenPath, const QByteArray& actual);
// The same comparison for expected files that are made another way (by hand, or by a second
// writer of the same rules); never rewritten.
void expectSameAs(const QString& expectedPath, const QByteArray& actual);

}  // namespace GoldenFile
