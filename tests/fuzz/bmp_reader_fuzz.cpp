// libFuzzer target for BmpReader: each input is written to a private
// temporary file, since the reader takes a path, and read back. A read must
// either succeed with "OK" or fail with a text of its own, and never touch
// memory it does not own (AddressSanitizer watches that).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "plugin/imaging/bmp_reader.h"

namespace {

// One file in a folder of our own, made on the first input and removed when
// the fuzzer exits.
class InputFile {
 public:
  InputFile() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velquin-bmp-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    folder_ = pattern;
    path_ = folder_ + "/input.bmp";
  }
  ~InputFile() {
    unlink(path_.c_str());
    rmdir(folder_.c_str());
  }

  const char* Write(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) abort();
    return path_.c_str();
  }

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static InputFile input;
  const char* path = input.Write(data, size);

  BmpReader reader;
  int32_t width = 0, height = 0;
  RgbImage* pixels = reader.ReadBmp(path, width, height);
  if (pixels) {
    if (reader.errorText != "OK" || width < 0 || height < 0) abort();
    // Every byte of the width × height × 3 is ours and has been written.
    const size_t bytes = size_t(width) * size_t(height) * 3;
    uint8_t sum = 0;
    for (size_t i = 0; i < bytes; ++i) sum ^= pixels[i];
    volatile uint8_t sink = sum;
    (void)sink;
    FreeRgbImage(pixels);
  } else if (reader.errorText == "OK") {
    abort();
  }
  return 0;
}
