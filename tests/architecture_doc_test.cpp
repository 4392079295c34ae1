// docs/architecture.md against the code: its reader list is the list pictures::Readers walks,
// in the same order, and every name it gives in a namespace (pictures::ReadPicture,
// pz::Reduce, ...) is declared in the headers of that namespace's layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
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

// Every identifier declared or used in the headers under folders: a name is declared there
// when it appears as a word.
std::set<std::string> WordsOfHeaders(const std::vector<std::string>& folders) {
  std::set<std::string> words;
  const std::regex word("[A-Za-z_][A-Za-z_0-9]*");
  for (const std::string& folder : folders)
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::filesystem::path(SOURCE_DIR) / folder))
      if (entry.path().extension() == ".h") {
        const std::string text = Source(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it)
          words.insert(it->str());
      }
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
  const std::regex qualified("\\b(pz|platform|pictures|cli)::([A-Za-z_][A-Za-z_0-9]*)");
  for (std::sregex_iterator it(page.begin(), page.end(), qualified), end; it != end; ++it)
    EXPECT_TRUE(declared[(*it)[1]].contains((*it)[2])) << it->str() << " is declared nowhere";
}

}  // namespace
