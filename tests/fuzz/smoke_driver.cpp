// Runs a fuzz entry point over a fixed-seed stream of random inputs for a bounded time, so that every
// build exercises each fuzz target without a coverage-guided engine. Arguments: seconds to run, and the
// target's kept corpus (the inputs that once found a fault), whose files run first when it is given.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::mt19937_64 rng(0x5eed);
  // Bytes that matter to most of our parsers: quotes, escapes, brackets, separators, UTF-8 leads.
  static const std::string alphabet = "ab09 \t\n\r'\"\\$`(){}[]<>|&;=*?!#~-:,.@/%\xc3\xa9\xcc\x81\xe2\x80\x8b\xf0\x9f\x98\x80\xff";
  std::vector<uint8_t> input;
  uint64_t runs = 0;
  if (argc > 2) {
    for (const auto& entry : std::filesystem::directory_iterator(argv[2])) {
      std::ifstream file(entry.path(), std::ios::binary);
      input.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(input.data(), input.size());
      ++runs;
    }
  }
  while (std::chrono::steady_clock::now() < deadline) {
    const size_t length = rng() % (runs % 64 == 0 ? 4096 : 128);
    if (rng() % 4 == 0 && !input.empty()) {
      // Mutate the previous input a little, so deeper states get reached.
      for (int i = 0; i < 3; ++i) input[rng() % input.size()] = static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
      if (rng() % 2) input.insert(input.begin() + static_cast<long>(rng() % input.size()), input.begin(), input.begin() + static_cast<long>(rng() % input.size()));
      if (input.size() > 65536) input.resize(65536);
    } else {
      input.resize(length);
      for (auto& b : input) b = rng() % 8 == 0 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++runs;
  }
  std::printf("%llu inputs, no crash\n", static_cast<unsigned long long>(runs));
  return 0;
}
