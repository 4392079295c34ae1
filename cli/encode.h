// `pallarizer-cli encode`: pictures into Visual RAW files.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/console.h"
#include "core/format.h"
#include "core/reduce.h"

namespace cli {

// How colours become colour indexes: the window's census (colours sorted by brightness
// over the four indexes), or each of the four greys at its own index.
enum class Palette { kCensus, kLevels };

struct EncodeOptions {
  BatchOptions batch;  // files, -o, -n, -q (no colour-count warnings)
  pz::TRawLayout layout = pz::rlRLE;
  std::string extension = "RAW";  // of the outputs in a batch
  bool force = false;             // an output may have a picture's extension
  // Everything below is off unless asked for; without it encode saves as the window does.
  bool reduce = false;             // any picture to the four greys, stored by level
  pz::TReduceOptions reducing;     // every --reduce option, set by its name
  std::optional<Palette> palette;  // unset: census, or levels with reduce
  bool autoOrient = true;          // a photograph's EXIF orientation makes it upright
  std::string preview;             // a picture file of what the screen will show
  bool previewCompare = false;
  int previewScale = 1;  // each pixel of the preview as N x N
};

// Adds the subcommand and its options to app; options is filled in when it is parsed.
CLI::App* AddEncodeCommand(CLI::App& app, EncodeOptions& options);

// Runs a parsed command line; returns the exit status.
int RunEncode(const EncodeOptions& options);

// The options that say how a picture becomes four greys (--reduce and its options,
// --palette, --no-auto-orient), for encode and for export, which takes a picture through
// encode; the reduce options named in taken are the command's own (export's --panel-greys).
void AddPictureOptions(CLI::App& command, EncodeOptions& options,
                       const std::set<std::string>& taken);
// Refuses (UsageError) what those options cannot do together.
void CheckPictureOptions(const EncodeOptions& options);

// The Visual RAW file encode writes of the picture in input (a file name; "-" already made
// one), in memory: what export takes a picture through. Raises what encode raises; host
// tells encode's warnings.
std::vector<std::uint8_t> EncodeInMemory(const EncodeOptions& options, const std::string& input,
                                         ConsoleHost& host);

}  // namespace cli
