#include "platform/save_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/errors.h"
#include "platform/file_stream.h"
#include "tests/file_size_limit.h"
#include "tests/support.h"

namespace {

namespace fs = std::filesystem;
using platform::TSaveFile;
using testing_support::Bytes;
using testing_support::PassesWithPermissionChecks;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

const Bytes kOld{'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'};
const Bytes kNew{'n', 'e', 'w'};

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

unsigned Mode(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

void Save(const std::string& file, const Bytes& bytes) {
  TSaveFile out(file);
  out.Write(bytes.data(), bytes.size());
  out.Commit();
}

class SaveFileTest : public testing::Test {
 protected:
  TempDir dir;
  const std::string target = dir.File("picture.raw");
};

TEST_F(SaveFileTest, NewFileGetsTheBytesAndTheUmasksMode) {
  const mode_t oldMask = ::umask(027);
  Save(target, kNew);
  ::umask(oldMask);
  EXPECT_EQ(ReadFile(target), kNew);
  EXPECT_EQ(Mode(target), 0640u);
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"picture.raw"});
}

TEST_F(SaveFileTest, ReplacedFileKeepsItsPermissionBits) {
  WriteFile(target, kOld);
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  Save(target, kNew);
  EXPECT_EQ(ReadFile(target), kNew);
  EXPECT_EQ(Mode(target), 0600u);
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"picture.raw"});
}

TEST_F(SaveFileTest, AbandonedSaveLeavesTargetAsItWasAndNoTempFile) {
  WriteFile(target, kOld);
  {
    TSaveFile out(target);
    out.Write(kNew.data(), kNew.size());
    EXPECT_EQ(Names(dir.Path()).size(), 2u);  // the temporary file sits next to the target
  }
  EXPECT_EQ(ReadFile(target), kOld);
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"picture.raw"});
}

TEST_F(SaveFileTest, AbandonedSaveOfANewFileLeavesNothing) {
  { TSaveFile out(target); }
  EXPECT_TRUE(Names(dir.Path()).empty());
}

TEST_F(SaveFileTest, FailedWriteRaisesWriteErrorAndKeepsTarget) {
  WriteFile(target, kOld);
  {
    TSaveFile out(target);
    const Bytes big(100000, 0x5A);  // more than the write buffer holds
    testing_support::FileSizeLimit limit(1000);
    try {
      out.Write(big.data(), big.size());
      out.Commit();
      FAIL() << "no error";
    } catch (const platform::EWriteError& e) {
      EXPECT_STREQ(e.what(), "Stream write error");
    }
  }
  EXPECT_EQ(ReadFile(target), kOld);
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"picture.raw"});
}

TEST_F(SaveFileTest, TargetIsHeldWhileTheSaveRuns) {
  WriteFile(target, kOld);
  {
    TSaveFile out(target);
    EXPECT_THROW(platform::TFileReadStream reader(target), platform::EFOpenError);
    EXPECT_THROW(TSaveFile second(target), platform::EFCreateError);
  }
  EXPECT_NO_THROW(platform::TFileReadStream reader(target));
}

TEST_F(SaveFileTest, ReplacesTheFileASymbolicLinkPointsTo) {
  fs::create_directory(dir.Path() / "real");
  WriteFile(dir.File("real/picture.raw"), kOld);
  fs::create_symlink("real/picture.raw", target);  // relative to the link's folder
  Save(target, kNew);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(target)));
  EXPECT_EQ(ReadFile(dir.File("real/picture.raw")), kNew);
  EXPECT_EQ(Names(dir.Path() / "real"), std::set<std::string>{"picture.raw"});
}

TEST_F(SaveFileTest, DanglingSymbolicLinkGetsItsFileCreated) {
  fs::create_symlink(dir.File("made.raw"), target);
  Save(target, kNew);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(target)));
  EXPECT_EQ(ReadFile(dir.File("made.raw")), kNew);
}

// Each case prepares the folder and names the file to save; the save must fail with
// "Cannot create file <name>" and change nothing.
struct CannotCreateCase {
  const char* name;
  bool needsPermissionChecks;  // root passes them all, so these run as another user
  std::function<std::string(const TempDir&)> prepare;
};

class SaveFileCannotCreateTest : public testing::TestWithParam<CannotCreateCase> {};

void PrintTo(const CannotCreateCase& c, std::ostream* os) {
  *os << c.name;
}

TEST_P(SaveFileCannotCreateTest, RaisesCreateErrorAndChangesNothing) {
  TempDir dir;
  const std::string file = GetParam().prepare(dir);
  const auto before = Names(dir.Path());
  const auto check = [&file] {
    try {
      TSaveFile out(file);
    } catch (const platform::EFCreateError& e) {
      return e.what() == "Cannot create file " + file;
    }
    return false;
  };
  EXPECT_TRUE(GetParam().needsPermissionChecks ? PassesWithPermissionChecks(dir.Path(), check)
                                               : check());
  fs::permissions(dir.Path(), fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(Names(dir.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SaveFileCannotCreateTest,
    testing::Values(
        CannotCreateCase{"MissingFolder", false,
                         [](const TempDir& d) { return d.File("missing/picture.raw"); }},
        CannotCreateCase{"TargetIsAFolder", false,
                         [](const TempDir& d) {
                           fs::create_directory(d.Path() / "picture.raw");
                           return d.File("picture.raw");
                         }},
        CannotCreateCase{"ReadOnlyTarget", true,
                         [](const TempDir& d) {
                           WriteFile(d.File("picture.raw"), kOld);
                           fs::permissions(d.File("picture.raw"), fs::perms::owner_read);
                           return d.File("picture.raw");
                         }},
        CannotCreateCase{"ReadOnlyFolder", true,
                         [](const TempDir& d) {
                           WriteFile(d.File("picture.raw"), kOld);
                           fs::permissions(d.Path(), fs::perms::owner_read | fs::perms::owner_exec);
                           return d.File("picture.raw");
                         }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SaveFileTest, TargetLockedByAReaderCannotBeCreated) {
  WriteFile(target, kOld);
  platform::TFileReadStream reader(target);
  EXPECT_THROW(TSaveFile out(target), platform::EFCreateError);
  EXPECT_EQ(ReadFile(target), kOld);
}

}  // namespace
