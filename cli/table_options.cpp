/*
 * Turns entries of the core's option table into CLI11 options; both AddTableOption forms look the
 * entry up through TableOption, and the values arrive later, when app parses the command line.
 */
#include "cli/table_options.h"

#include <stdexcept>

namespace cli {

const pz::TOptionInfo& TableOption(const char* command, const char* name) {
  const pz::TOptionInfo* info = pz::FindOption(command, name);
  if (info == nullptr)
    throw std::logic_error(std::string("no option ") + command + " --" + name + " in the table");
  return *info;
}

CLI::Option* AddTableOption(CLI::App& app, const char* command, const char* name,
                            std::function<void(const std::string&)> set, bool checkChoices,
                            const std::string& shortName) {
  const pz::TOptionInfo& info = TableOption(command, name);
  const std::string names = (shortName.empty() ? "" : shortName + ",") + "--" + info.name;
  // A flag takes no value, so it returns before the value name and the choice check, and
  // checkChoices has no effect on it. set is captured by copy because it runs after this function
  // has returned.
  if (info.kind == pz::TOptionKind::kFlag)
    return app.add_flag_callback(
        names, [set] { set(""); }, info.help);
  CLI::Option* option = app.add_option_function<std::string>(names, set, info.help);
  option->type_name(info.valueName);
  if (info.kind == pz::TOptionKind::kChoice && checkChoices)
    option->check(CLI::IsMember(pz::ChoiceNames(info.choices)));
  return option;
}

CLI::Option* AddTableOption(CLI::App& app, const char* command, const char* name,
                            std::string& value, bool checkChoices, const std::string& shortName) {
  // Holds value by reference, so the string must outlive the parsing.
  return AddTableOption(
      app, command, name, [&value](const std::string& text) { value = text; }, checkChoices,
      shortName);
}

}  // namespace cli
