// docs/architecture.md against the code: its reader list is the list pictures::Readers walks,
// in the same order, and every name it gives in a namespace (pictures::ReadPicture,
// pz::Reduce, ...) is declared in the headers of that namespace's layer.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pictures/readers.h"
#include "tests/support.h"

namespace {

std::string Source(const std::filesystem::path& file) {
  const testing_support::Bytes bytes =
      testing_support::ReadFile((std::filesystem::path(SOURCE_DIR) / file).string());
  return {bytes.begin(), bytes.end()};
}

std::string Section(const std::string& page, const std::string& heading) {
  const std::size_t start = page.find("## " + heading);
  if (start == std::string::npos) return {};
  return page.substr(start, page.find("\n## ", start + 1) - start);
}

bool StartsWord(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool InWord(char c) {
  return StartsWord(c) || std::isdigit(static_cast<unsigned char>(c));
}

// The identifiers of a text, each with where it starts, in order.
std::vector<std::pair<std::size_t, std::string>> Words(const std::string& text) {
  std::vector<std::pair<std::size_t, std::string>> words;
  for (std::size_t i = 0; i < text.size();) {
    if (!StartsWord(text[i]) || (i > 0 && InWord(text[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && InWord(text[end])) ++end;
    words.emplace_back(i, text.substr(i, end - i));
    i = end;
  }
  return words;
}

// Every identifier declared or used in the headers under folders: a name is declared there
// when it appears as a word.
std::set<std::string> WordsOfHeaders(const std::vector<std::string>& folders) {
  std::set<std::string> words;
  for (const std::string& folder : folders)
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::filesystem::path(SOURCE_DIR) / folder))
      if (entry.path().extension() == ".h")
        for (const auto& word : Words(Source(entry.path()))) words.insert(word.second);
  return words;
}

TEST(ArchitectureDoc, ListsTheReadersInTheirOrder) {
  const std::string section = Section(Source("docs/architecture.md"), "How a picture is read");
  ASSERT_FALSE(section.empty());
  std::size_t at = 0;
  int number = 0;
  for (const pictures::TReader& reader : pictures::Readers()) {
    const std::string entry = "\n" + std::to_string(++number) + ". " + reader.name + " ";
    const std::size_t found = section.find(entry, at);
    EXPECT_NE(found, std::string::npos) << "no reader" << entry << "after the one before";
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(section.find("\n" + std::to_string(number + 1) + ". "), std::string::npos)
      << "a reader the list does not have";
}

TEST(ArchitectureDoc, NamesOnlyWhatTheCodeDeclares) {
  const std::map<std::string, std::vector<std::string>> layers = {
      {"pz", {"core/include"}},
      {"platform", {"platform/include"}},
      {"pictures", {"pictures/include", "pictures"}},
      {"cli", {"cli"}},
  };
  std::map<std::string, std::set<std::string>> declared;
  for (const auto& [space, folders] : layers) declared[space] = WordsOfHeaders(folders);
  const std::string page = Source("docs/architecture.md");
  const auto words = Words(page);
  int names = 0;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const auto& [at, space] = words[i];
    const auto& [nameAt, name] = words[i + 1];
    if (!layers.contains(space) || page.compare(at + space.size(), 2, "::") != 0 ||
        nameAt != at + space.size() + 2)
      continue;
    ++names;
    EXPECT_TRUE(declared[space].contains(name)) << space << "::" << name << " is declared nowhere";
  }
  EXPECT_GT(names, 0);
}

}  // namespace
