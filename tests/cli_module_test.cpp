// The CLI's Qt module, loaded from beside the program: only this build's module, and a
// module that cannot be loaded is a line and an exit status, never an abort. Each case lays out a
// copy of the program and a module as an install does (W/tools/, W/lib/pallarizer/).
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/cli_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Le32;
using testing_support::ProgramResult;
using testing_support::Raw;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr char kModuleName[] = "pallarizer-cli-qt.so";

// A copy of the program in w/tools/ and a copy of moduleFile (none when empty) in
// w/lib/pallarizer/, every folder 0755, the module 0644; and a Visual RAW file to decode.
struct Layout {
  TempDir dir;
  fs::path w = dir.Path() / "w";
  fs::path lib = w / "lib";
  fs::path folder = lib / "pallarizer";
  fs::path module = folder / kModuleName;
  fs::path program = w / "tools" / "pallarizer-cli";
  std::string raw = dir.File("in.raw");

  explicit Layout(const std::string& moduleFile = QT_MODULE_PATH) {
    fs::create_directories(folder);
    fs::create_directories(program.parent_path());
    for (const fs::path& f : {w, lib, folder, program.parent_path()})
      fs::permissions(f, fs::perms(0755));
    fs::copy_file(CLI_PATH, program);
    fs::permissions(program, fs::perms(0755));
    if (!moduleFile.empty()) {
      fs::copy_file(moduleFile, module);
      fs::permissions(module, fs::perms(0644));
    }
    WriteFile(raw, Raw({Le32(3), Le32(2), Le32(8), Le32(7), {0x04, 0x05, 0x06, 0x0F}}));
  }

  ProgramResult Run(std::vector<std::string> args) const {
    args.insert(args.begin(), program.string());
    return RunProgram(args);
  }
};

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Runs what needs Qt (a BMP is written by Qt's writer) and encode --help. With refusal
// empty, both work and the help lists the formats; else the first fails with one line
// holding refusal, and the help says the formats cannot be listed, and why.
void ExpectLoadedOrRefused(const Layout& layout, const std::string& refusal) {
  const ProgramResult decode = layout.Run({"decode", layout.raw, layout.dir.File("out.bmp")});
  const ProgramResult help = layout.Run({"encode", "--help"});
  EXPECT_EQ(help.exitCode, 0) << help.err;
  EXPECT_NE(help.out.find("--palette"), std::string::npos) << help.out;
  if (refusal.empty()) {
    EXPECT_EQ(decode.exitCode, 0) << decode.err;
    EXPECT_TRUE(fs::exists(layout.dir.File("out.bmp")));
    EXPECT_NE(help.out.find("Pictures are read in these formats: "), std::string::npos);
    return;
  }
  EXPECT_EQ(decode.exitCode, 1) << decode.err;
  EXPECT_EQ(Lines(decode.err), 1) << decode.err;
  EXPECT_NE(decode.err.find("Cannot load Qt's pictures: " + refusal), std::string::npos)
      << decode.err;
  EXPECT_FALSE(fs::exists(layout.dir.File("out.bmp")));
  EXPECT_NE(help.out.find("The picture formats Qt reads cannot be listed: " + refusal),
            std::string::npos)
      << help.out;
  EXPECT_EQ(help.err, "");
}

// A module that is missing or not this build's: every command's --help works, and what
// needs Qt fails with one line per file.
TEST(CliQtModule, MissingOrForeignIsALineNeverAnAbort) {
  struct Case {
    std::string name;
    std::string moduleFile;  // copied into the module's place; none when empty
    bool empty;              // an empty file instead
    std::string why;
  };
  const std::vector<Case> cases{
      {"missing", "", false, ": cannot open shared object file: No such file or directory"},
      {"an empty file", "", true, ": file too short"},
      {"a library without the entry point", UNRELATED_LIBRARY, false,
       " is not pallarizer-cli's module"},
      // Its entry point aborts: it must never be called.
      {"a module of another build", OTHER_BUILD_MODULE, false,
       " is the module of another pallarizer-cli"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Layout layout(c.moduleFile);
    if (c.empty) WriteFile(layout.module.string(), testing_support::Bytes{});
    ExpectLoadedOrRefused(layout, layout.module.string() + c.why);
    for (const char* command : {"decode", "info", "export-c", "export", "test-pattern"}) {
      const ProgramResult help = layout.Run({command, "--help"});
      EXPECT_EQ(help.exitCode, 0) << command << ": " << help.err;
    }
    EXPECT_EQ(layout.Run({"--help"}).exitCode, 0);
    // A batch, its conversions side by side: a line for each, then the summary.
    const fs::path out = layout.dir.Path() / "out";
    fs::create_directory(out);
    const std::string second = layout.dir.File("second.raw");
    fs::copy_file(layout.raw, second);
    const ProgramResult batch =
        layout.Run({"decode", layout.raw, second, "-o", out.string(), "--format", "bmp"});
    EXPECT_EQ(batch.exitCode, 1) << batch.err;
    EXPECT_EQ(Lines(batch.err), 3) << batch.err;
    for (const std::string& input : {layout.raw, second})
      EXPECT_NE(batch.err.find(input + ": Cannot load Qt's pictures: " + layout.module.string()),
                std::string::npos)
          << batch.err;
    EXPECT_TRUE(fs::is_empty(out));
  }
}

}  // namespace
