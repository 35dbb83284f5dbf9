/*
 * Compares byte output with a file line by line, so that a failure points at one line instead of
 * two whole texts. Both public functions go through compare(); only expectMatches() can write the
 * file.
 */
#include "GoldenFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QList>

namespace GoldenFile {

namespace {

void compare(const QString& goldenPath, const QByteArray& actual, const char* hint) {
  QFile golden(goldenPath);
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << goldenPath.toStdString();
  const QList<QByteArray> want = golden.readAll().split('\n');
  const QList<QByteArray> got = actual.split('\n');
  // Stops at the first difference, as later lines would often differ only because of it.
  for (qsizetype i = 0; i < std::min(want.size(), got.size()); ++i)
    ASSERT_EQ(got[i].toStdString(), want[i].toStdString()) << goldenPath.toStdString() << ", line " << i + 1 << hint;
  // Catches extra or missing lines at the end, a final newline included: "a\n" splits into two
  // entries, "a" into one.
  EXPECT_EQ(got.size(), want.size()) << goldenPath.toStdString() << ": lines";
}

}  // namespace

void expectMatches(const QString& goldenPath, const QByteArray& actual) {
  if (qEnvironmentVariableIsSet("QUILLORY_UPDATE_GOLDEN")) {
    QFile golden(goldenPath);
    ASSERT_TRUE(golden.open(QIODevice::WriteOnly)) << goldenPath.toStdString();
    golden.write(actual);
    // A rewriting run compares nothing.
    return;
  }
  compare(goldenPath, actual, " (QUILLORY_UPDATE_GOLDEN=1 rewrites it)");
}

void expectSameAs(const QString& expectedPath, const QByteArray& actual) { compare(expectedPath, actual, ""); }

}  // namespace GoldenFile
