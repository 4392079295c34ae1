// The window tests need a QApplication, made as the program makes it; listing the tests
// (CTest's discovery) needs none.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  QApplication app(argc, argv);
  QApplication::setApplicationName(ui::kApplicationTitle);
  return RUN_ALL_TESTS();
}
