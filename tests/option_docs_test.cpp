// The man page and the README against the library's option table: every option of each
// command, with its value or choices, and the ranges of its numbers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/options.h"
#include "tests/support.h"

namespace {

std::string Source(const std::string& file) {
  const testing_support::Bytes bytes =
      testing_support::ReadFile(std::string(SOURCE_DIR) + "/" + file);
  return {bytes.begin(), bytes.end()};
}

// A text as roff writes it: each '-' as "\-".
std::string Roff(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

std::string Number(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// The command whose part of the docs an option is in.
std::string CommandOf(const pz::TOptionInfo& option) {
  return std::string(option.command) == "reduce" ? "encode" : option.command;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The man page's paragraphs (.TP) of section ".SS command": each its heading line and
// its body, lines joined by spaces.
std::vector<std::pair<std::string, std::string>> ManParagraphs(const std::string& command) {
  std::vector<std::pair<std::string, std::string>> paragraphs;
  bool inSection = false;
  for (const std::string& line : Lines(Source("cli/pallarizer-cli.1"))) {
    if (line.starts_with(".SS ") || line.starts_with(".SH ")) {
      inSection = line == ".SS " + Roff(command);
      continue;
    }
    if (!inSection) continue;
    if (line == ".TP") {
      paragraphs.emplace_back();
    } else if (!paragraphs.empty() && paragraphs.back().first.empty()) {
      paragraphs.back().first = line;
    } else if (!paragraphs.empty()) {
      paragraphs.back().second += line + " ";
    }
  }
  return paragraphs;
}

TEST(OptionDocs, TheManPageDescribesEveryOptionOfTheTable) {
  for (const pz::TOptionInfo& option : pz::Options()) {
    SCOPED_TRACE(std::string(option.command) + " --" + option.name);
    const std::string flag = Roff("--" + std::string(option.name));
    bool found = false;
    for (const auto& [heading, body] : ManParagraphs(CommandOf(option))) {
      const std::size_t at = heading.find(flag);
      // The name whole: --serpentine is not --no-serpentine's.
      if (at == std::string::npos || (at > 0 && heading[at - 1] == '-') ||
          (at + flag.size() < heading.size() &&
           std::string(" =\"").find(heading[at + flag.size()]) == std::string::npos))
        continue;
      found = true;
      const std::string text = heading + " " + body;
      if (option.kind == pz::TOptionKind::kChoice) {
        for (const std::string& choice : pz::ChoiceNames(option.choices)) {
          if (choice == "none" || choice.starts_with("bayer:")) continue;
          EXPECT_NE(text.find("\\fB" + Roff(choice) + "\\fR"), std::string::npos) << choice;
        }
      }
      // A number in a few steps shows each step, one in many its range; a size its
      // sides' range.
      const bool fewSteps = option.step > 0 && option.high / option.step <= 32;
      if (option.kind == pz::TOptionKind::kNumber && fewSteps) {
        for (double v = option.step; v <= option.high; v += option.step)
          EXPECT_NE(text.find("\\fB" + Number(v) + "\\fR"), std::string::npos) << v;
      }
      if (option.kind == pz::TOptionKind::kNumber && option.step > 0 && !fewSteps) {
        EXPECT_NE(text.find(Roff(Number(option.low) + " to " + Number(option.high))),
                  std::string::npos);
      }
      if (option.kind == pz::TOptionKind::kSize) {
        EXPECT_NE(text.find(Roff(Number(option.low) + " to " + Number(option.high))),
                  std::string::npos);
      }
      if (option.kind == pz::TOptionKind::kNumber && option.step == 0) {
        EXPECT_NE(text.find(Roff(Number(option.low) + " to " + Number(option.high))),
                  std::string::npos);
        if (option.secondHigh > option.secondLow) {
          EXPECT_NE(text.find(Roff(Number(option.secondLow) + " to " + Number(option.secondHigh))),
                    std::string::npos);
        }
      }
    }
    EXPECT_TRUE(found);
  }
}

// The README's synopsis: each option after its command, with its value's name, its
// choices or (a turn) its steps.
TEST(OptionDocs, TheReadmesSynopsisShowsEveryOptionOfTheTable) {
  const std::vector<std::string> lines = Lines(Source("README.md"));
  for (const pz::TOptionInfo& option : pz::Options()) {
    SCOPED_TRACE(std::string(option.command) + " --" + option.name);
    // The command's first synopsis line and the lines that go on from it.
    std::string synopsis;
    for (std::size_t i = 0; i < lines.size() && synopsis.empty(); ++i) {
      if (!lines[i].starts_with("pallarizer-cli " + CommandOf(option) + " ")) continue;
      synopsis = lines[i];
      while (i + 1 < lines.size() && lines[i + 1].starts_with("   ")) synopsis += lines[++i];
    }
    ASSERT_FALSE(synopsis.empty());
    const std::string flag = "--" + std::string(option.name);
    std::vector<std::string> values{option.valueName};
    if (option.kind == pz::TOptionKind::kChoice) values.emplace_back(option.choices);
    if (option.step > 0) {
      std::string steps;
      for (double v = option.step; v <= option.high; v += option.step)
        steps += (steps.empty() ? "" : "|") + Number(v);
      values.push_back(steps);
    }
    bool found = false;
    for (const std::string& value : values) {
      const std::string shown = value.empty() ? flag : flag + " " + value;
      for (std::size_t at = synopsis.find(shown); at != std::string::npos && !found;
           at = synopsis.find(shown, at + 1)) {
        const std::size_t end = at + shown.size();
        found =
            synopsis[at - 1] != '-' &&
            (end == synopsis.size() || std::string(" ]|").find(synopsis[end]) != std::string::npos);
      }
    }
    EXPECT_TRUE(found) << synopsis;
  }
}

}  // namespace
