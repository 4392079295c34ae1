// Runs the built pallarizer-cli (CLI_PATH, set by the build) with the given arguments, and
// writes the picture files its tests feed it.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support.h"

namespace testing_support {

// For a program run under strace: the sanitizers' leak check stops the program with
// ptrace, which strace holds already.
inline void NoLeakCheck() {
  const char* options = std::getenv("ASAN_OPTIONS");
  const std::string all = std::string(options ? options : "") + ":detect_leaks=0";
  ::setenv("ASAN_OPTIONS", all.c_str(), 1);
}

inline ProgramResult RunCli(std::vector<std::string> args,
                            const std::string& stdinFile = "/dev/null",
                            const std::string& workingDir = "") {
  args.insert(args.begin(), CLI_PATH);
  return RunProgram(args, stdinFile, workingDir);
}

// Runs it with inChild called in the child first (limits, redirections).
inline ProgramResult RunCliWith(const std::function<void()>& inChild, std::vector<std::string> args,
                                const std::string& stdinFile = "/dev/null") {
  args.insert(args.begin(), CLI_PATH);
  return RunProgram(args, stdinFile, "", inChild);
}

// Writes a PNG of the pixels, given as 0xAARRGGBB row by row.
inline void WritePng(const std::string& file, int width, const std::vector<QRgb>& pixels) {
  const int height = static_cast<int>(pixels.size()) / width;
  QImage image(width, height, QImage::Format_ARGB32);
  for (int i = 0; i < width * height; ++i)
    image.setPixel(i % width, i / width, pixels[static_cast<std::size_t>(i)]);
  ASSERT_TRUE(image.save(QString::fromStdString(file), "PNG"));
}

}  // namespace testing_support
