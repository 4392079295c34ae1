// What the page needs beyond the C API: the names of the reduce options with their help,
// for the page's hints.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "core/reduce.h"

extern "C" {

// {"options": [{"name", "value", "help"}...]}: what pz_reduce_options_set takes; freed
// with free. Null when memory is short.
char* pzw_option_infos() {
  try {
    nlohmann::json options = nlohmann::json::array();
    for (const pz::TReduceOptionInfo& info : pz::ReduceOptionInfos())
      options.push_back({{"name", info.name}, {"value", info.valueName}, {"help", info.help}});
    const std::string text = nlohmann::json{{"options", options}}.dump();
    auto* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // extern "C"
