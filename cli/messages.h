// What pallarizer-cli says on stderr: one line per failure, with the file and the
// system's reason where there are any, and the complaints of Qt and libpng folded into
// it instead of printed on lines of their own.
#pragma once

#include <string>

namespace cli {

// A closed stdin, stdout or stderr would be handed to the first file the program opens,
// and what is printed would land in that file. Holds each closed one with /dev/null,
// opened for reading only, so that printing to a closed stdout still fails.
void HoldClosedStandardStreams();

// True with PALLARIZER_DEBUG set in the environment: the complaints of Qt and the
// libraries are printed as well as kept.
bool Debugging();

// Drops what this thread kept, at the start of a conversion: a complaint about an earlier
// picture is not the reason of the next one's failure.
void ForgetComplaints();

// While several conversions run at once, a line on the held-back stderr cannot be told
// to be any one's, and FailureText leaves such lines out.
void SeveralAtOnce(bool several);

// While it lives, what is written to stderr by anything but the program's own lines
// (libpng prints its errors there itself, past Qt) is held back for FailureText. One at
// a time; the program's lines go to StderrDescriptor().
class HoldBackStderr {
 public:
  HoldBackStderr();
  ~HoldBackStderr();
  HoldBackStderr(const HoldBackStderr&) = delete;
  HoldBackStderr& operator=(const HoldBackStderr&) = delete;
};

// Where the program's own lines go: the real stderr, also while it is held back.
int StderrDescriptor();

// The line for the error being handled (call only inside a catch block), without the
// program's name: "out.raw: Cannot create file out.raw (Permission denied)". The file is
// left out when it is namedAlready (a batch's line starts with its input). An error
// without a system reason ends like the window's error box, or with Qt's or libpng's
// last complaint in parentheses.
std::string FailureText(const std::string& namedAlready = "");

// Flushes stdout; false, with the reason, when what was printed did not get out in full
// (a full disk, a closed descriptor).
bool FlushStandardOutput(std::string& reason);

}  // namespace cli
