// Export presets: the layout and container a display library or driver takes, by its
// name. Each stands for settings of export's options, set as a user would set them, so
// that any option given with the preset overrides one of its settings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/layout.h"

namespace pz {

// One of export's options (by its name in the option table) and its value; "" for a flag.
struct TPresetSetting {
  const char* option;
  const char* value;
};

struct TPreset {
  const char* name;     // as --preset takes it
  const char* library;  // the library or driver, with the versions its facts come from
  const char* format;   // the function or format that takes the bytes
  const char* draw;     // how firmware draws them, NAME standing for the array
  std::vector<TPresetSetting> settings;
  std::string options = {};  // the settings as typed: "--to micropython --pack 2bpp ..."
};

// Every preset, in the order --list-presets shows them.
const std::vector<TPreset>& Presets();

// The preset of that name, or null.
const TPreset* FindPreset(std::string_view name);

// MicroPython's framebuf format that lays out bytes as layout does, for a module's
// FORMAT ("GS2_HMSB", "MONO_HLSB", "MONO_HMSB", "MONO_VLSB", "GS4_HMSB", "GS8"), or "" when
// it is none of them: rows (pages for MONO_VLSB) from the top left, padded to a byte.
const char* FramebufFormatOf(const TLayout& layout);

}  // namespace pz
