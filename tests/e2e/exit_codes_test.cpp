// The exit codes that deployment tools are told of are one list: the winget manifest's return
// codes (packaging/winget), the README's table for deployment tools, the list of options (/?),
// and the codes that the scenarios see the installer end with.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scenario.h"

namespace e2e {
namespace {

const std::string kSource = LEXORIN_SOURCE_DIR;

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The value after "<key>:" on a line, or "" when the line has another key.
std::string ValueOf(const std::string& line, const std::string& key) {
  const std::string trimmed = Trim(line);
  const std::string bare = trimmed.rfind("- ", 0) == 0 ? trimmed.substr(2) : trimmed;
  return bare.rfind(key + ":", 0) == 0 ? Trim(bare.substr(key.size() + 1)) : "";
}

// The manifest's return codes and their responses.
std::map<int, std::string> ManifestCodes() {
  std::ifstream in(kSource + "/packaging/winget/Lexorin.LexorinForQuorlin.installer.yaml");
  std::map<int, std::string> codes;
  std::string line;
  int code = -1;
  while (std::getline(in, line)) {
    if (!ValueOf(line, "InstallerReturnCode").empty()) code = std::stoi(ValueOf(line, "InstallerReturnCode"));
    if (!ValueOf(line, "ReturnResponse").empty() && code >= 0) codes[code] = ValueOf(line, "ReturnResponse");
  }
  return codes;
}

// The README's table for deployment tools: each code and its winget response (the last column).
std::map<int, std::string> ReadmeCodes() {
  std::ifstream in(kSource + "/README.md");
  std::map<int, std::string> codes;
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    if (line.rfind("| Code | Outcome | Intune", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable || line.rfind("|---", 0) == 0) continue;
    if (line.empty() || line[0] != '|') break;
    std::vector<std::string> cells;
    std::istringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(Trim(cell));
    if (cells.size() >= 2 && !cells[0].empty() && std::isdigit(static_cast<unsigned char>(cells[0][0]))) {
      codes[std::stoi(cells[0])] = cells.back();
    }
  }
  return codes;
}

// The codes that the list of options names: "Exit codes with an option: 0 done, 1 cancelled, ...".
std::set<int> ListedCodes() {
  const std::string text = OptionListText();
  const size_t start = text.find("Exit codes with an option:");
  std::set<int> codes;
  if (start == std::string::npos) return codes;
  for (size_t at = start; (at = text.find_first_of("0123456789", at)) != std::string::npos; ++at) {
    const char before = text[at - 1];
    if (before == ' ' && (text[at - 2] == ':' || text[at - 2] == ',')) codes.insert(text[at] - '0');
  }
  return codes;
}

// Every exit status that a scenario expects of a run with options (a run without any ends with 0).
std::set<int> ScenarioCodes() {
  std::set<int> codes;
  for (const Scenario& scenario : AllScenarios()) {
    codes.insert(scenario.Exit);
    if (scenario.Second.AtStep != 0) codes.insert(scenario.Second.Exit);
    for (const PriorRun& prior : scenario.Before) codes.insert(prior.Exit);
  }
  return codes;
}

TEST(ExitCodes, ManifestReadmeOptionsAndScenariosAreOneList) {
  const std::map<int, std::string> manifest = ManifestCodes();
  const std::map<int, std::string> readme = ReadmeCodes();
  ASSERT_FALSE(manifest.empty()) << "no return codes read from the manifest";
  ASSERT_FALSE(readme.empty()) << "no table for deployment tools read from the README";
  EXPECT_EQ(manifest.count(0), 0u) << "winget takes 0 for success; the manifest may not list it";

  std::set<int> fromManifest = {0};
  for (const auto& code : manifest) fromManifest.insert(code.first);
  std::set<int> fromReadme;
  for (const auto& code : readme) fromReadme.insert(code.first);
  EXPECT_EQ(fromReadme, fromManifest) << "the README's table and the manifest";
  EXPECT_EQ(ListedCodes(), fromManifest) << "the list of options (/?) and the manifest";
  EXPECT_EQ(ScenarioCodes(), fromManifest) << "the codes that the scenarios see and the manifest";
  for (const auto& code : manifest) {
    const auto row = readme.find(code.first);
    if (row != readme.end()) {
      EXPECT_EQ(row->second, code.second) << "the winget response of code " << code.first;
    }
  }
}

}  // namespace
}  // namespace e2e
