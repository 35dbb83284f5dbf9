#include <gtest/gtest.h>

#include <QCoreApplication>

#include "TestEnvironment.h"
#include "base/SystemLog.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  TestEnvironment::isolateUserFolders();
  // The system log's lines on standard error too, as the programs' --verbose shows them.
  setSystemLogEcho(true);
  QCoreApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
