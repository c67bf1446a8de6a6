// The main of a fuzz target outside the fuzz build: every file named on the command line, and every file
// of every folder named, goes once through the target. CI replays the seed corpora and the inputs that
// once found a fault this way; a fault shows as a sanitizer report or a non-zero exit.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

bool replayFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A copy of exactly the file's size, so that a read past the input is caught by the address sanitizer.
  std::vector<uint8_t> input(bytes.begin(), bytes.end());
  static uint8_t none;
  uint8_t* data = input.empty() ? &none : input.data();
  LLVMFuzzerTestOneInput(data, input.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  int replayed = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path arg(argv[i]);
    std::error_code error;
    if (std::filesystem::is_directory(arg, error)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& file : files) {
        ok = replayFile(file) && ok;
        ++replayed;
      }
    } else if (std::filesystem::exists(arg, error)) {
      ok = replayFile(arg) && ok;
      ++replayed;
    }
    // A folder that does not exist (no regression inputs yet) replays nothing.
  }
  std::printf("replayed %d inputs\n", replayed);
  return ok ? 0 : 1;
}
