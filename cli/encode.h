// `pallarizer-cli encode`: pictures into Visual RAW files.
#pragma once

#include <CLI/CLI.hpp>
#include <QColor>
#include <QSize>
#include <optional>
#include <string>

#include "cli/batch.h"
#include "core/format.h"
#include "pictures/reduce.h"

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
  bool reduce = false;  // any picture to the four greys, stored by level
  reduce::Dither dither = reduce::Dither::kFloydSteinberg;
  std::optional<Palette> palette;  // unset: census, or levels with reduce
  std::optional<QSize> resize;
  reduce::Fit fit = reduce::Fit::kContain;
  QColor background = Qt::white;
  std::string preview;  // a picture file of what the screen will show
  bool previewCompare = false;
};

// Adds the subcommand and its options to app; options is filled in when it is parsed.
CLI::App* AddEncodeCommand(CLI::App& app, EncodeOptions& options);

// Runs a parsed command line; returns the exit status.
int RunEncode(const EncodeOptions& options);

// "WxH" with both sides 1 .. reduce::kMaxResizeSide and the area within the bitmap cap.
std::optional<QSize> ParseScreenSize(const std::string& text);

// An opaque colour from "#RRGGBB", "RRGGBB" or a name ("white"); none when it is none of
// them or lets something through ("transparent", "#80FFFFFF").
std::optional<QColor> ParseColor(const std::string& text);

}  // namespace cli
