// libFuzzer target for BmpReader: each input is written to a private
// temporary file, since the reader takes a path, and read back. A read must
// either succeed with "OK" or fail with a text of its own, and never touch
// memory it does not own (AddressSanitizer watches that).
#include <cstddef>
#include <cstdint>

#include "plugin/imaging/bmp_reader.h"
#include "tests/fuzz/fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzInputFile input("input.bmp");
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
