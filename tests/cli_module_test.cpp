// The CLI's Qt module, loaded from beside the program: only this build's module, only from
// a place no one but the program's owner and root can change, and a module that cannot be
// loaded is a line and an exit status, never an abort. Each case lays out a copy of the
// program and a module as an install does (W/tools/, W/lib/pallarizer/).
#include <pwd.h>
#include <unistd.h>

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

uid_t Nobody() {
  const passwd* user = ::getpwnam("nobody");
  return user != nullptr ? user->pw_uid : 65534;
}

void Own(const fs::path& path, uid_t user) {
  ASSERT_EQ(::lchown(path.c_str(), user, static_cast<gid_t>(-1)), 0) << path;
}

// A place anyone but the program's owner and root could change is refused, the file or
// folder named; the sound layouts (and /tmp above them) load the module.
TEST(CliQtModule, OnlyFromAPlaceOthersCannotWrite) {
  struct Case {
    std::string name;
    bool needsRoot;  // files of another user: CI runs as root
    std::function<void(const Layout&)> change;
    std::function<std::string(const Layout&)> refusal;  // empty: loaded
  };
  const auto writable = [](fs::path Layout::*place, const char* mode) {
    return [place, mode](const Layout& l) {
      return (l.*place).string() + " is writable by others than its owner (mode " + mode + ")";
    };
  };
  const auto foreign = [](fs::path Layout::*place) {
    return [place](const Layout& l) {
      return (l.*place).string() + " belongs to user " + std::to_string(Nobody());
    };
  };
  const auto loaded = [](const Layout&) { return std::string(); };
  const auto mode = [](fs::path Layout::*place, unsigned bits) {
    return [place, bits](const Layout& l) { fs::permissions(l.*place, fs::perms(bits)); };
  };
  const std::vector<Case> cases{
      {"folders 0755", false, [](const Layout&) {}, loaded},
      {"W 0777", false, mode(&Layout::w, 0777), writable(&Layout::w, "0777")},
      {"W 0775", false, mode(&Layout::w, 0775), writable(&Layout::w, "0775")},
      {"W 1777, its entries root's", false, mode(&Layout::w, 01777), loaded},
      {"the module's folder 1777", false, mode(&Layout::folder, 01777),
       writable(&Layout::folder, "1777")},
      {"module 0666", false, mode(&Layout::module, 0666), writable(&Layout::module, "0666")},
      {"module 0664", false, mode(&Layout::module, 0664), writable(&Layout::module, "0664")},
      // A link is followed where the system follows it: each folder on the way counts.
      {"a link in a folder 0777 to a sound module", false,
       [](const Layout& l) {
         fs::rename(l.module, l.w / kModuleName);
         fs::create_symlink("../../" + std::string(kModuleName), l.module);
         fs::permissions(l.folder, fs::perms(0777));
       },
       writable(&Layout::folder, "0777")},
      {"lib a link to a sound folder", false,
       [](const Layout& l) {
         fs::rename(l.lib, l.w / "lib64");
         fs::create_symlink("lib64", l.lib);
       },
       loaded},
      {"module another user's", true, [](const Layout& l) { Own(l.module, Nobody()); },
       foreign(&Layout::module)},
      {"lib another user's below W 1777", true,
       [](const Layout& l) {
         fs::permissions(l.w, fs::perms(01777));
         Own(l.lib, Nobody());
       },
       foreign(&Layout::lib)},
      // The program's owner could change the program as well: their module is as sound.
      {"program and module the same user's", true,
       [](const Layout& l) {
         Own(l.program, Nobody());
         Own(l.module, Nobody());
       },
       loaded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) continue;  // only root makes another user's files
    const Layout layout;
    c.change(layout);
    ExpectLoadedOrRefused(layout, c.refusal(layout));
  }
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
      {"missing", "", false, ": No such file or directory"},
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
