// The files of encode and decode: one INPUT OUTPUT pair, or a batch of inputs converted
// into a folder, in parallel, each on its own.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/streams.h"

namespace cli {

struct BatchOptions {
  std::vector<std::string> files;  // INPUT OUTPUT, or the inputs when outDir is given
  std::string outDir;              // -o: each input gives an output of its name in here
  bool noClobber = false;          // -n: an existing output is left alone, as a failure
  bool quiet = false;              // -q: no warnings, progress bar or summary
  int jobs = 0;                    // -j: a batch's workers; 0 for each CPU it may use

  // What the inputs are, which says how far standard input ("-") is read.
  TInput inputs = TInput::kPicture;
};

// Adds the files, -o, -n, -q and -j to a command; quietHelp says what -q silences.
void AddBatchOptions(CLI::App& command, BatchOptions& options, const std::string& quietHelp);

struct Conversion {
  std::string input;   // "-" for standard input
  std::string output;  // "-" for standard output
};

// What one conversion does. It raises on failure; platform::Abort when host has already
// said why. It tells host the steps of its long loops, for the progress bar.
using Convert = std::function<void(const Conversion&, ConsoleHost& host)>;

// A check of an option's value: a whole number from lowest to highest.
CLI::Validator WholeNumberFrom(int lowest, int highest);

// Converts each input: INPUT into OUTPUT, or each input into the out folder under the
// name outputName gives for it. In a batch the conversions run in parallel, one picture
// per worker: as many workers as -j says, or one per CPU the process may use, fewer when
// the open-file limit leaves too few descriptors for them. A failure is reported as
// "INPUT: message" and the others go on, and a summary line ends the batch. On a
// terminal, unless quiet, a progress bar shows on stderr while a batch or a single
// picture takes long. Returns the exit status: 1 when any conversion failed.
int RunConversions(const BatchOptions& options, const char* command,
                   const std::function<std::string(const std::string& input)>& outputName,
                   const Convert& convert);

}  // namespace cli
