// What the tests under Wine share (the scenario backends in wine_backend.cpp, the fault walk in
// fault_walk_wine.cpp): the script that makes and runs prefixes, the template prefix, the test
// run's X display, and handing files to the user that Wine runs as.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

extern const std::string kPrefixScript;  // tests/wine/wine-prefix.sh
extern const std::string kWineTemplate;  // the template prefix that every prefix is copied from
extern const std::string kTrapPreload;   // handed to every emulated 32-bit process (trap_number.c)

// An exit status of this value or more is an exception code: the program crashed.
constexpr unsigned long kFirstExceptionCode = 0xC0000000UL;

// The X display of the test run, from the record that the display fixture keeps.
std::string WineDisplay();

// Runs wine-prefix.sh with `arguments`; a failure, or no end within `seconds`, throws.
void RunPrefixScript(const std::vector<std::string>& arguments, int seconds);

// Hands `path`, and with `tree` everything below it, to the user that Wine runs as, when the
// tests run as root (wine-prefix.sh runs Wine as "nobody" then). A missing path is passed over.
void HandToWine(const std::filesystem::path& path, bool tree);

}  // namespace e2e
