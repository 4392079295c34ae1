/*
 * Exercises TSaveFile on real folders: a save opens a target, takes bytes through Write and
 * replaces the target only at Commit, so leaving scope earlier must keep the old contents. Most
 * tests prepare a target, save or provoke a failure, then check both the bytes and the folder's
 * list of names, which would reveal a leftover temporary file. The termination tests fork, because
 * the signal has to end a process; the child registers files and dies, and the parent inspects its
 * exit status and the folder they share.
 */
#include "platform/save_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/signals.h"
#include "tests/file_size_limit.h"
#include "tests/support.h"

namespace {

namespace fs = std::filesystem;
using platform::TSaveFile;
using testing_support::Bytes;
using testing_support::Names;
using testing_support::PassesWithPermissionChecks;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Old and new contents differ in length as well as bytes (12 against 3), so a target overwritten
// in place without truncation would show a leftover tail.
const Bytes kOld{'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'};
const Bytes kNew{'n', 'e', 'w'};

// Follows symbolic links and drops the file type bits, keeping permissions plus setuid, setgid and
// sticky. A failed stat gives 0, which matches none of the modes expected here.
unsigned Mode(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// A complete save. Commit has to come before out leaves scope, otherwise the save counts as
// abandoned; errors pass to the caller as exceptions.
void Save(const std::string& file, const Bytes& bytes) {
  TSaveFile out(file);
  out.Write(bytes.data(), bytes.size());
  out.Commit();
}

class SaveFileTest : public testing::Test {
 protected:
  // Declared before target because members are initialised in this order and target's path comes
  // from dir.
  TempDir dir;
  const std::string target = dir.File("picture.raw");
};

TEST_F(SaveFileTest, NewFileGetsTheBytesAndTheUmasksMode) {
  // The mask belongs to the whole process, so it is put back right after the save. It makes the
  // expected mode predictable: 0666 without the bits of 027 is 0640.
  const mode_t oldMask = ::umask(027);
  Save(target, kNew);
  ::umask(oldMask);
  EXPECT_EQ(ReadFile(target), kNew);
  EXPECT_EQ(Mode(target), 0640u);
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"picture.raw"});
}

TEST_F(SaveFileTest, ReplacedFileKeepsItsPermissionBits) {
  WriteFile(target, kOld);
  // Mode 0600 tells a kept mode from a fresh one: a new file under the common umask 022 would get
  // 0644.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  Save(target, kNew);
  EXPECT_EQ(ReadFile(target), kNew);
  EXPECT_EQ(Mode(target), 0600u);
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"picture.raw"});
}

TEST_F(SaveFileTest, AbandonedSaveLeavesTargetAsItWasAndNoTempFile) {
  WriteFile(target, kOld);
  {
    // The inner block destroys out without a Commit, which is what abandons the save; the checks
    // after it see the folder once the destructor has run.
    TSaveFile out(target);
    out.Write(kNew.data(), kNew.size());
    // The temporary file has no name before Commit (this file system makes unnamed ones).
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"picture.raw"});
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
    // Lives until the inner block ends, so the limit covers Write, Commit and the destructor of
    // the failed save. The 100000 bytes pass the limit of 1000 well before the end.
    testing_support::FileSizeLimit limit(1000);
    try {
      // The error may surface here or in Commit, depending on when buffered bytes reach the file,
      // so both calls stand in the try block.
      out.Write(big.data(), big.size());
      out.Commit();
      FAIL() << "no error";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.Code(), pz::TCode::kWriteError);
      EXPECT_STREQ(e.what(), "Stream write error");
      EXPECT_EQ(e.File(), target);
      // The system's text for EFBIG, the error of a write beyond the process's file size limit.
      EXPECT_EQ(e.Reason(), "File too large");
    }
  }
  EXPECT_EQ(ReadFile(target), kOld);
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"picture.raw"});
}

TEST_F(SaveFileTest, TargetIsHeldWhileTheSaveRuns) {
  WriteFile(target, kOld);
  {
    TSaveFile out(target);
    // The reader lives only inside the lambda, so even a wrongly successful open would not hold
    // the target for the next check.
    EXPECT_EQ(testing_support::ErrorCodeOf([&] { platform::TFileReadStream reader(target); }),
              pz::TCode::kOpenError);
    EXPECT_EQ(testing_support::ErrorCodeOf([&] { TSaveFile second(target); }),
              pz::TCode::kCreateError);
  }
  EXPECT_NO_THROW(platform::TFileReadStream reader(target));
}

TEST_F(SaveFileTest, ReplacesTheFileASymbolicLinkPointsTo) {
  fs::create_directory(dir.Path() / "real");
  WriteFile(dir.File("real/picture.raw"), kOld);
  fs::create_symlink("real/picture.raw", target);  // relative to the link's folder
  Save(target, kNew);
  // symlink_status looks at the link itself, where status would follow it. A save that renamed its
  // file over the link would leave a regular file here.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(target)));
  EXPECT_EQ(ReadFile(dir.File("real/picture.raw")), kNew);
  EXPECT_EQ(Names(dir.Path() / "real"), std::set<std::string>{"picture.raw"});
}

TEST_F(SaveFileTest, DanglingSymbolicLinkGetsItsFileCreated) {
  // Nothing exists at made.raw yet, so the save has to follow the link to learn where to create
  // the file.
  fs::create_symlink(dir.File("made.raw"), target);
  Save(target, kNew);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(target)));
  EXPECT_EQ(ReadFile(dir.File("made.raw")), kNew);
}

// Each case prepares the folder and names the file to save; the save must fail at once
// with "Cannot create file <name>" and the system's reason, and change nothing.
struct CannotCreateCase {
  // Also becomes the suffix of the test's name, so it must be unique and hold only letters, digits
  // or underscores, as GoogleTest requires.
  const char* name;
  bool needsPermissionChecks;  // root passes them all, so these run as another user
  // Runs in the test's own fresh folder and returns the path handed to TSaveFile.
  std::function<std::string(const TempDir&)> prepare;
  std::string reason;
};

class SaveFileCannotCreateTest : public testing::TestWithParam<CannotCreateCase> {};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CannotCreateCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const CannotCreateCase& c, std::ostream* os) {
  *os << c.name;
}

TEST_P(SaveFileCannotCreateTest, RaisesCreateErrorAndChangesNothing) {
  TempDir dir;
  const std::string file = GetParam().prepare(dir);
  // Taken after prepare, so that the entries a case sets up belong to the expected state.
  const auto before = Names(dir.Path());
  // Gives one verdict as a bool, so the same check can run directly or through
  // PassesWithPermissionChecks. Reaching the final return means the constructor raised nothing,
  // which counts as failure.
  const auto check = [&file] {
    try {
      TSaveFile out(file);
    } catch (const platform::Error& e) {
      // The right-hand operand is a std::string, so what() is compared as text and not as a
      // pointer.
      return e.Code() == pz::TCode::kCreateError && e.what() == "Cannot create file " + file &&
             e.File() == file && e.Reason() == GetParam().reason;
    }
    return false;
  };
  EXPECT_TRUE(GetParam().needsPermissionChecks ? PassesWithPermissionChecks(dir.Path(), check)
                                               : check());
  // ReadOnlyFolder takes away the owner's write permission; without it back, an ordinary user
  // could not remove the folder's entries.
  fs::permissions(dir.Path(), fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(Names(dir.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SaveFileCannotCreateTest,
    testing::Values(CannotCreateCase{"MissingFolder", false,
                                     [](const TempDir& d) { return d.File("missing/picture.raw"); },
                                     "No such file or directory"},
                    CannotCreateCase{"TargetIsAFolder", false,
                                     [](const TempDir& d) {
                                       fs::create_directory(d.Path() / "picture.raw");
                                       return d.File("picture.raw");
                                     },
                                     "Is a directory"},
                    CannotCreateCase{"ReadOnlyTarget", true,
                                     [](const TempDir& d) {
                                       WriteFile(d.File("picture.raw"), kOld);
                                       // The folder stays writable, so renaming a new file over
                                       // this one would succeed. The case demands that the
                                       // target's own permission decides.
                                       fs::permissions(d.File("picture.raw"),
                                                       fs::perms::owner_read);
                                       return d.File("picture.raw");
                                     },
                                     "Permission denied"},
                    CannotCreateCase{"ReadOnlyFolder", true,
                                     [](const TempDir& d) {
                                       WriteFile(d.File("picture.raw"), kOld);
                                       // The reverse of ReadOnlyTarget: the file may be written,
                                       // but no entry can be added to or renamed in its folder.
                                       fs::permissions(
                                           d.Path(), fs::perms::owner_read | fs::perms::owner_exec);
                                       return d.File("picture.raw");
                                     },
                                     "Permission denied"},
                    // Neither waits for a reader nor is replaced by a regular file.
                    CannotCreateCase{"TargetIsAFifo", false,
                                     [](const TempDir& d) {
                                       ::mkfifo(d.File("picture.raw").c_str(), 0600);
                                       return d.File("picture.raw");
                                     },
                                     "not a regular file"},
                    CannotCreateCase{"LinkToADevice", false,
                                     [](const TempDir& d) {
                                       // The link is followed before the type is judged, so the
                                       // device is refused and the link stays.
                                       fs::create_symlink("/dev/null", d.Path() / "picture.raw");
                                       return d.File("picture.raw");
                                     },
                                     "not a regular file"},
                    CannotCreateCase{"SymbolicLinkLoop", false,
                                     [](const TempDir& d) {
                                       // Each link names the other, so resolving a.raw never ends
                                       // and the system reports ELOOP. A link may be created
                                       // before the name it points to exists.
                                       fs::create_symlink("b.raw", d.Path() / "a.raw");
                                       fs::create_symlink("a.raw", d.Path() / "b.raw");
                                       return d.File("a.raw");
                                     },
                                     "Too many levels of symbolic links"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SaveFileTest, TargetLockedByAReaderCannotBeCreated) {
  WriteFile(target, kOld);
  // Declared outside the try block so that it still holds the target throughout the attempted
  // save.
  platform::TFileReadStream reader(target);
  try {
    TSaveFile out(target);
    ADD_FAILURE() << "created a held file";
  } catch (const platform::Error& e) {
    EXPECT_EQ(e.Code(), pz::TCode::kCreateError);
    EXPECT_EQ(e.Reason(), "in use by another program");
  }
  EXPECT_EQ(ReadFile(target), kOld);
}

// Where the file system makes no unnamed files, the temporary file has a name while it is
// written (as it has everywhere for a moment in Commit). A termination signal removes it,
// however many there are: a batch's workers and held saves each have one.
TEST_F(SaveFileTest, TerminationSignalsRemoveNamedTemporaryFiles) {
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    std::vector<std::string> temps;
    for (int i = 0; i < 150; ++i) {
      // The files are made by the parent before the fork; the child only registers their paths.
      temps.push_back(dir.File(".picture" + std::to_string(i) + ".raw.abcdefgh.tmp"));
      WriteFile(temps.back(), kNew);
    }
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Needed before the raise: the default action would also end the child by the signal, but
      // would leave the files behind.
      platform::HandleTerminationSignals();
      for (const std::string& temp : temps)
        if (platform::RegisterTemporaryFile(temp) < 0) ::_exit(1);
      ::raise(signalNumber);
      ::_exit(0);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child must die of the signal itself. A failed registration exits with 1, and returning
    // from raise exits with 0, so both fail here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << signalNumber;
    for (const std::string& temp : temps) EXPECT_FALSE(fs::exists(temp)) << signalNumber << temp;
  }
}

// Workers of a batch name their finished files while a signal may arrive on any thread.
// A file named while the signal is handled on another thread is removed with the others:
// the handler waits for the naming. On the naming thread itself the signal ends the program
// before the file is made.
TEST_F(SaveFileTest, FilesNamedWhileASignalIsHandledAreRemovedToo) {
  for (const bool toTheNamingThread : {false, true}) {
    const std::string temp = dir.File(".picture.raw.abcdefgh.tmp");
    const std::string named = dir.File("named");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      platform::HandleTerminationSignals();
      // Taken outside the lambda, where pthread_self would name the new thread instead.
      const pthread_t mainThread = ::pthread_self();
      std::thread naming([&] {
        // From here until TemporaryFileMade the slot stands for a file that may not exist yet, and
        // a handler on another thread has to wait for it.
        const int slot = platform::RegisterTemporaryFileToMake(temp);
        ::pthread_kill(toTheNamingThread ? ::pthread_self() : mainThread, SIGTERM);
        ::usleep(200 * 1000);  // the other thread handles the signal meanwhile
        WriteFile(temp, kNew);
        // A witness that is never registered, so no handler removes it. Its presence shows that
        // the naming thread got this far before the process ended.
        WriteFile(named, kNew);
        platform::TemporaryFileMade(slot);
      });
      // When the signal goes to the main thread, it arrives around this join, while the naming
      // thread goes on to make its files.
      naming.join();
      ::pause();
      ::_exit(0);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << toTheNamingThread;
    EXPECT_EQ(fs::exists(named), !toTheNamingThread);
    EXPECT_FALSE(fs::exists(temp)) << toTheNamingThread;
    // Clears the witness for the second pass, which expects it to be absent; removing a missing
    // file is no error.
    fs::remove(named);
  }
}

TEST_F(SaveFileTest, UnregisteredTemporaryFilesStay) {
  const std::string kept = dir.File("kept.tmp");
  WriteFile(kept, kNew);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    platform::HandleTerminationSignals();
    // Registration returns the slot that unregistering takes, so the list is empty again when the
    // signal comes.
    platform::UnregisterTemporaryFile(platform::RegisterTemporaryFile(kept));
    ::raise(SIGTERM);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Shows that the signal did end the child; otherwise the file could have survived simply because
  // nothing was handled.
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(fs::exists(kept));
}

}  // namespace
