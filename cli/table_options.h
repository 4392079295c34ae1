// The core's option table (core/options.h) on a CLI11 command: each option's name, value
// name, help and choices come from there, so the help and the library cannot differ.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

#include "core/options.h"

namespace cli {

// Adds option name of the table's command to app, as --name (and shortName, such as
// "-l", when given). set is called with the value a user gave ("" for a flag); a choice
// is checked against the table's names when checkChoices.
CLI::Option* AddTableOption(CLI::App& app, const char* command, const char* name,
                            std::function<void(const std::string&)> set, bool checkChoices = true,
                            const std::string& shortName = "");

// The same for an option whose value is kept as it was typed.
CLI::Option* AddTableOption(CLI::App& app, const char* command, const char* name,
                            std::string& value, bool checkChoices = true,
                            const std::string& shortName = "");

// The table's entry, which must be there.
const pz::TOptionInfo& TableOption(const char* command, const char* name);

}  // namespace cli
