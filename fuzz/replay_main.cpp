// Runs a fuzz target once on each file named on the command line, so that
// its corpus is replayed as ordinary tests in builds without libFuzzer, and
// a kept crashing input can be reproduced under a debugger.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  for (int i = 1; i < argc; i++) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot open %s\n", argv[i]);
      return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    // A buffer of exactly the input's size, as libFuzzer gives, so that the
    // sanitizers catch a read one byte past the end.
    const size_t size = bytes.size();
    const std::unique_ptr<uint8_t[]> data(new uint8_t[size]);
    bytes.copy(reinterpret_cast<char*>(data.get()), size);
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", argv[i], size);
    (void)LLVMFuzzerTestOneInput(data.get(), size);
  }
  return 0;
}
