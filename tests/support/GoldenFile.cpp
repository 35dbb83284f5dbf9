#include "GoldenFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QList>

namespace GoldenFile {

void expectMatches(const QString& goldenPath, const QByteArray& actual) {
  QFile golden(goldenPath);
  if (qEnvironmentVariableIsSet("QUILLORY_UPDATE_GOLDEN")) {
    ASSERT_TRUE(golden.open(QIODevice::WriteOnly)) << goldenPath.toStdString();
    golden.write(actual);
    return;
  }
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << goldenPath.toStdString();
  const QList<QByteArray> want = golden.readAll().split('\n');
  const QList<QByteArray> got = actual.split('\n');
  for (qsizetype i = 0; i < std::min(want.size(), got.size()); ++i)
    ASSERT_EQ(got[i].toStdString(), want[i].toStdString())
        << goldenPath.toStdString() << ", line " << i + 1 << " (QUILLORY_UPDATE_GOLDEN=1 rewrites it)";
  EXPECT_EQ(got.size(), want.size()) << goldenPath.toStdString() << ": lines";
}

}  // namespace GoldenFile
