#include <gtest/gtest.h>

#include <QApplication>

#include "TestEnvironment.h"
#include "base/SystemLog.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  TestEnvironment::isolateUserFolders();
  // The system log's lines on standard error too, as the programs' --verbose shows them.
  setSystemLogEcho(true);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
