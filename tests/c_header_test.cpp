// Visual RAW files as C headers: names, and headers that a C compiler takes and whose
// array holds the file's bytes.
#include "core/c_header.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/raw_files.h"
#include "tests/support.h"

namespace {

using testing_support::Bytes;
using testing_support::Le32;
using testing_support::Raw;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

// Each expected name also goes through NameProblem, so the maker of names and their judge have to
// agree; an empty string from NameProblem means the name is accepted.
TEST(ExportCNames, FileNamesBecomeCIdentifiers) {
  // The directory is dropped and each run of characters unfit for an identifier becomes one
  // underscore: the two bytes of the accented letter and the dot after them give the single one in
  // caf_raw. A name that starts with a digit or is a reserved word gets raw_ in front, and a path
  // that ends in a slash leaves just raw.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"logo.raw", "logo_raw"},
      {"/some/dir.x/Logo-2 big.RAW", "Logo_2_big_RAW"},
      {"2nd.raw", "raw_2nd_raw"},
      {"int", "raw_int"},
      {"new", "raw_new"},
      {"caf\xC3\xA9.raw", "caf_raw"},
      {"dir/", "raw"},
      {"__x..y_.raw", "x_y_raw"},
      {"size_t", "raw_size_t_raw"},
  };
  for (const auto& [file, name] : cases) {
    EXPECT_EQ(pz::IdentifierFor(file), name) << file;
    EXPECT_EQ(pz::NameProblem(name), "") << name;
  }
  // Only the presence of a message is checked, not its wording. Words that are reserved in C++
  // alone, such as class and xor, are refused as well, because a header may be included from
  // either language.
  for (const char* bad : {"", "2x", "a-b", "a b", "static", "_Bool", "caf\xC3\xA9", "_a",
                          "uint8_t_", "uint8", "class", "xor"})
    EXPECT_NE(pz::NameProblem(bad), "") << bad;
  // Reserved words count only as whole names: statics and intro merely begin with one.
  for (const char* good : {"a", "A_9", "statics", "intro", "size2", "Logo"})
    EXPECT_EQ(pz::NameProblem(good), "") << good;
}

// Headers for names that C or C++ would not take as they are, all in one unit: each
// compiles as C and as C++, in the strict and the GNU modes, with every warning an error.
TEST(ExportCNames, HeadersCompileAsCAndAsCpp) {
  TempDir dir;
  const Bytes file = Raw({Le32(2), Le32(1), {0x03}});
  WriteFile(dir.File("in.raw"), file);
  pz::TRawInfo info;
  ASSERT_TRUE(pz::InspectRaw({file.data(), file.size()}, info).Ok());
  // Names that differ only in case would share an include guard here.
  std::string unit;
  // Numbers the headers from 0 and their functions from 1: the increment happens while the file
  // name is built, so h0.h is used by use_1.
  int n = 0;
  for (const char* fileName :
       {"new",    "class",    "bool",     "true",  "nullptr", "constexpr",   "and",    "std",
        "linux",  "unix",     "main",     "_X",    "__y",     "a__b",        "logo_",  "uint8_t",
        "int8_t", "INT8_MAX", "SIZE_MAX", "size",  "wchar",   "Uint_Fast16", "intptr", "2x",
        "-",      "typeof",   "import",   "errno", "NULL"}) {
    const std::string name = pz::IdentifierFor(fileName);
    const std::string header = "h" + std::to_string(n++) + ".h";
    std::ofstream(dir.File(header))
        << pz::MakeHeader({file.data(), file.size()}, info, name, fileName);
    unit += "#include \"" + header + "\"\n";
    // Returning the array from an external function counts as a use of it, so -Werror has no
    // unused array to stop at, and shows that the name works in an expression.
    unit += "const void* use_" + std::to_string(n) + "(void) { return " + name + "; }\n";
  }
  std::ofstream(dir.File("all.c")) << unit;
  std::ofstream(dir.File("all.cpp")) << unit;
  // The last entry of each list is the source file. It is held back while the options are added
  // and then appended with its full path.
  for (const std::vector<std::string>& compiler :
       {std::vector<std::string>{"cc", "-std=c99", "all.c"},
        {"cc", "-std=gnu17", "all.c"},
        {"cc", "-std=c2x", "all.c"},
        {"c++", "-std=c++98", "all.cpp"},
        {"c++", "-std=gnu++17", "all.cpp"},
        {"c++", "-std=c++23", "all.cpp"}}) {
    std::vector<std::string> command{"/usr/bin/env"};
    command.insert(command.end(), compiler.begin(), compiler.end() - 1);
    // -I has to stay last, since the directory pushed next is its argument. -Wno-long-long keeps
    // -pedantic from objecting to long long in C++98 mode, and the object file is thrown away
    // because only the diagnostics matter.
    for (const char* option : {"-Wall", "-Wextra", "-Werror", "-pedantic", "-Wno-long-long", "-c",
                               "-o", "/dev/null", "-I"})
      command.push_back(option);
    command.push_back(dir.Path().string());
    command.push_back(dir.File(compiler.back()));
    const auto build = RunProgram(command);
    EXPECT_EQ(build.exitCode, 0) << compiler[0] << " " << compiler[1] << "\n" << build.err;
  }
}

// Writes the array back out through a C program, with the constants on stderr.
constexpr char kDumpProgram[] =
    "#include <stdio.h>\n"
    "#include \"picture.h\"\n"
    "#include \"picture.h\" /* twice: the guard must hold */\n"
    "int main(void) {\n"
    "  fwrite(NAME, 1, sizeof NAME, stdout);\n"
    "  fprintf(stderr, \"%d %d %d %d\", MACRO_WIDTH, MACRO_HEIGHT, MACRO_SIZE, MACRO_RLE);\n"
    "  return 0;\n"
    "}\n";

// The name becomes part of the test's name, so it may hold only letters and digits.
struct HeaderCase {
  const char* name;
  std::string cName;
  std::string sourceName;
  Bytes file;
  std::string constants;  // width, height, size, rle as the program prints them
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
  *os << c.name;
}

class ExportCHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(ExportCHeaderTest, CompilesAndHoldsTheFileByteForByte) {
  const HeaderCase& c = GetParam();
  TempDir dir;
  WriteFile(dir.File("in.raw"), c.file);
  pz::TRawInfo info;
  ASSERT_TRUE(pz::InspectRaw({c.file.data(), c.file.size()}, info).Ok());
  const std::string header =
      pz::MakeHeader({c.file.data(), c.file.size()}, info, c.cName, c.sourceName);
  std::ofstream(dir.File("picture.h")) << header;

  // The constants are expected under the array's name in capitals: logo_raw gives LOGO_RAW_WIDTH.
  // The cast to unsigned char is needed because toupper is undefined for negative values.
  std::string macro = c.cName;
  for (char& ch : macro) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The defines come before the fixed program text, which can then serve every case whatever its
  // array is called.
  std::ofstream(dir.File("dump.c"))
      << "#define NAME " << c.cName << "\n#define MACRO_WIDTH " << macro
      << "_WIDTH\n#define MACRO_HEIGHT " << macro << "_HEIGHT\n#define MACRO_SIZE " << macro
      << "_SIZE\n#define MACRO_RLE " << macro << "_RLE\n"
      << kDumpProgram;
  // The header alone, strictly, as firmware builds would take it.
  const auto alone = RunProgram({"/usr/bin/env", "cc", "-std=c99", "-Wall", "-Wextra", "-Werror",
                                 "-Wno-unused-const-variable", "-pedantic", "-x", "c", "-c",
                                 dir.File("picture.h"), "-o", dir.File("picture.o")});
  ASSERT_EQ(alone.exitCode, 0) << alone.err << header;
  const auto build = RunProgram({"/usr/bin/env", "cc", "-std=c99", "-Wall", "-Werror", "-I",
                                 dir.Path().string(), dir.File("dump.c"), "-o", dir.File("dump")});
  ASSERT_EQ(build.exitCode, 0) << build.err << header;
  const auto run = RunProgram({dir.File("dump")});
  ASSERT_EQ(run.exitCode, 0);
  // The program writes sizeof NAME bytes, so a missing or surplus array element shows up here as
  // well as a wrong one.
  EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), c.file);
  EXPECT_EQ(run.err, c.constants);
}

// Since 7 is odd, the first 256 products modulo 256 are all different: 36 gives 252 and 37 wraps
// round to 3.
Bytes Counting(std::size_t count) {
  Bytes bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
  return bytes;
}

// The third constant is the whole file's size. Rle has 8 header bytes, two row offsets of 4 bytes
// and 3 runs, 19 in all; each offset counts from its own entry, so 8 and 6 lead to table positions
// 8 and 10. The packed case has 512 pixels at two per byte, 256 bytes plus the header, 264.
INSTANTIATE_TEST_SUITE_P(
    Files, ExportCHeaderTest,
    testing::Values(HeaderCase{"Rle", "logo_raw", "logo.raw",
                               Raw({Le32(3), Le32(2), Le32(8), Le32(6), {0x08, 0x07, 0x0F}}),
                               "3 2 19 1"},
                    // Every byte value, over several lines of the array.
                    HeaderCase{"PackedEveryByteValue", "screen", "screen.raw",
                               Raw({Le32(32), Le32(16), Counting(256)}), "32 16 264 0"},
                    // A name that would end the comment, and a line break in it.
                    HeaderCase{"SourceNameCannotEndTheComment", "odd", "a*/b\n*/c.raw",
                               Raw({Le32(1), Le32(1), {0x03}}), "1 1 9 0"},
                    HeaderCase{"NegativeSize", "neg", "neg.raw",
                               Raw({Le32(-2), Le32(1), Le32(0), {0xAB}}), "-2 1 13 0"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ExportCRead, ATooShortFileIsNotARawFile) {
  // Three bytes cannot even hold the width, let alone the eight-byte header.
  const Bytes file{1, 2, 3};
  pz::TRawInfo info;
  const pz::TStatus status = pz::InspectRaw({file.data(), file.size()}, info);
  EXPECT_EQ(status.code, pz::TCode::kTooShort);
  EXPECT_EQ(status.text, "The file is too short to be a Visual RAW file.");
}

}  // namespace
