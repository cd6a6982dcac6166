// libFuzzer target for the toolkit's bitmap load: each input is written to a
// private temporary file, since the load takes a path, and loaded. A load
// either holds a whole picture of a depth the toolkit knows, every pixel
// byte of it readable, or fails with one of the toolkit's error codes and
// leaves the record empty; AddressSanitizer watches every access.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/toolkit/bitmap_load.h"
#include "tests/fuzz/fuzz_input_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsErrorCode(int result) { return result >= TK_ERROR_INVALID_ARGUMENT && result <= TK_ERROR_FILE_NOT_FOUND; }

void CheckPicture(const TkBitmap& bitmap) {
  const int32_t bits = bitmap.bitsPerPixel;
  Check(bits == 1 || bits == 4 || bits == 8 || bits == 24);
  Check(bitmap.width > 0 && bitmap.height > 0 && bitmap.pixels);
  const uint64_t rowBits = uint64_t(bitmap.width) * uint64_t(bits);
  Check(bitmap.bytesPerLine >= (rowBits + 7) / 8 && bitmap.bytesPerLine % 4 == 0);
  Check(bits == 24 ? bitmap.colorCount == 0 : bitmap.colorCount <= (1u << bits));
  const size_t bytes = size_t(bitmap.bytesPerLine) * size_t(bitmap.height);
  uint8_t sum = 0;
  for (size_t i = 0; i < bytes; ++i) sum ^= bitmap.pixels[i];
  volatile uint8_t sink = sum;
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzInputFile input("input.bmp");
  const char* path = input.Write(data, size);

  TkBitmap bitmap;
  const int result = TkLoadBitmap(path, &bitmap);
  if (result == TK_SUCCESS) {
    CheckPicture(bitmap);
  } else {
    Check(IsErrorCode(result));
    Check(bitmap.pixels == nullptr && bitmap.bitsPerPixel == 0);
  }
  TkFreeBitmap(&bitmap);
  Check(bitmap.pixels == nullptr);
  return 0;
}
