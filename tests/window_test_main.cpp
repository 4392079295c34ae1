// The window tests need a QApplication, made as the program makes it; listing the tests
// (CTest's discovery) needs none. Each run gets a home and configuration folder of its
// own, and fails when anything was left in them: nothing is remembered between runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <cstdio>

#include "tests/support.h"
#include "ui/application.h"
#include "ui/run_settings.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  const testing_support::TempDir home;
  const std::string config = home.File(".config");
  ::setenv("HOME", home.Path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

  int result = 0;
  {
    const ui::TRunSettings settings;
    QApplication app(argc, argv);
    QApplication::setApplicationName(ui::kApplicationTitle);
    result = RUN_ALL_TESTS();
  }
  for (const std::string& name : testing_support::Names(home.Path())) {
    std::fprintf(stderr, "left in the home folder: %s\n", name.c_str());
    result = 1;
  }
  return result;
}
