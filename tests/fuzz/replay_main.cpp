// Runs a fuzz target over files without libFuzzer: each argument is a file, or a folder whose
// files are each one input. CTest replays the corpus of every target so in every build; the fuzz
// build has libFuzzer's own main instead.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (std::filesystem::is_directory(argv[i])) {
      for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
      }
    } else {
      inputs.emplace_back(argv[i]);
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 1;
  }
  for (const auto& input : inputs) {
    std::string bytes;
    if (!fuzz::ReadLinuxFile(input.string(), &bytes)) {
      std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
      return 1;
    }
    // Named first, so that the output of a failed check says which input it was.
    std::printf("replay: %s\n", input.c_str());
    std::fflush(stdout);
    // A copy of its own, so that a read past the input's end is one past a heap block.
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(copy.data(), copy.size());
  }
  std::printf("replay: %zu inputs, every check held\n", inputs.size());
  return 0;
}
