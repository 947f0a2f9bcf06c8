// ini-replay <script> <results>: runs an INI script through the real API (under Wine) and writes
// the results; the native side of the differential test replays its scripts in its own process.

#include <cstdio>
#include <string>

#include "ini_script.h"

namespace {

bool Load(const char* path, std::string* bytes) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->append(buffer, got);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool Save(const char* path, const std::string& bytes) {
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ini-replay <script> <results>\n");
    return 2;
  }
  std::string script;
  if (!Load(argv[1], &script)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string results = differential::Replay(script);
  if (results.empty() && !script.empty()) {
    std::fprintf(stderr, "the script cannot be run\n");
    return 1;
  }
  if (!Save(argv[2], results)) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
