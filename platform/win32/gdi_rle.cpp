// The run-length codings of 8- and 4-bit DIBs, as the BMP format defines
// them: encoded runs, absolute runs, end of line, end of bitmap, and moves.
#include <algorithm>
#include <cstring>

#include "gdi_impl.h"

namespace win32 {

namespace {

// A count byte holds at most 255 pixels; absolute runs need at least 3,
// below that the escape byte would mean end of line, bitmap or a move.
constexpr int kMaxRun = 255;
constexpr int kMinAbsolute = 3;

void PutPair(RleSink& sink, uint8_t a, uint8_t b) {
  const uint8_t pair[2] = {a, b};
  sink.Put(pair, 2);
}

// Identical pixels from i on.
int Run8(const uint8_t* p, int i, int width) {
  int n = 1;
  while (i + n < width && n < kMaxRun && p[i + n] == p[i]) ++n;
  return n;
}

// Pixels from i on that alternate between two values (one value included),
// which one RLE4 pair codes.
int Run4(const uint8_t* p, int i, int width) {
  if (i + 1 >= width) return 1;
  int n = 2;
  while (i + n < width && n < kMaxRun && p[i + n] == p[i + n - 2]) ++n;
  return n;
}

void EncodeRow8(const uint8_t* p, int width, RleSink& sink) {
  int i = 0;
  while (i < width) {
    int run = Run8(p, i, width);
    if (run >= 2) {
      PutPair(sink, static_cast<uint8_t>(run), p[i]);
      i += run;
      continue;
    }
    // Literal pixels up to where a run of three starts.
    int j = i;
    while (j < width && j - i < kMaxRun && !(j + 2 < width && p[j] == p[j + 1] && p[j] == p[j + 2])) ++j;
    int n = j - i;
    if (n >= kMinAbsolute) {
      PutPair(sink, 0, static_cast<uint8_t>(n));
      sink.Put(p + i, static_cast<size_t>(n));
      if (n & 1) {
        const uint8_t pad = 0;
        sink.Put(&pad, 1);
      }
    } else {
      for (int k = i; k < j; ++k) PutPair(sink, 1, p[k]);
    }
    i = j;
  }
}

void EncodeRow4(const uint8_t* p, int width, RleSink& sink) {
  int i = 0;
  while (i < width) {
    int run = Run4(p, i, width);
    if (run >= 4 || run == width - i) {
      uint8_t second = run > 1 ? p[i + 1] : 0;
      PutPair(sink, static_cast<uint8_t>(run), static_cast<uint8_t>(p[i] << 4 | second));
      i += run;
      continue;
    }
    // Literal pixels up to where an alternating run of four starts.
    int j = i;
    while (j < width && j - i < kMaxRun && !(j + 3 < width && p[j + 2] == p[j] && p[j + 3] == p[j + 1])) ++j;
    int n = j - i;
    if (n >= kMinAbsolute) {
      PutPair(sink, 0, static_cast<uint8_t>(n));
      int bytes = (n + 1) / 2;
      uint8_t packed[(kMaxRun + 1) / 2 + 1] = {};
      for (int k = 0; k < n; ++k) packed[k / 2] |= static_cast<uint8_t>((k & 1) ? p[i + k] : p[i + k] << 4);
      sink.Put(packed, static_cast<size_t>(bytes + (bytes & 1)));
    } else {
      // One or two pixels: a pair codes them as well as a literal would.
      uint8_t second = n > 1 ? p[i + 1] : 0;
      PutPair(sink, static_cast<uint8_t>(n), static_cast<uint8_t>(p[i] << 4 | second));
    }
    i = j;
  }
}

}  // namespace

void RleSink::Put(const uint8_t* bytes, size_t n) {
  if (out_ && !overflowed_) {
    if (n > capacity_ - size_) {
      overflowed_ = true;
    } else {
      std::memcpy(out_ + size_, bytes, n);
    }
  }
  size_ += n;
}

void EncodeRleRow(int bitCount, const uint8_t* indices, int width, bool lastRow, RleSink& sink) {
  if (bitCount == 8)
    EncodeRow8(indices, width, sink);
  else
    EncodeRow4(indices, width, sink);
  PutPair(sink, 0, lastRow ? 1 : 0);
}

void DecodeRle(int bitCount, const uint8_t* data, size_t size, int width, int height, uint8_t* rowBuffer,
               void (*row)(void* context, int y, const uint8_t* indices), void* context) {
  const size_t rowBytes = static_cast<size_t>(width);
  std::memset(rowBuffer, 0, rowBytes);
  int x = 0;
  int y = 0;
  auto advanceTo = [&](int targetY) {
    while (y < targetY && y < height) {
      row(context, y, rowBuffer);
      std::memset(rowBuffer, 0, rowBytes);
      ++y;
    }
  };
  auto put = [&](uint8_t pixel) {
    if (x < width) rowBuffer[x++] = pixel;
  };
  size_t pos = 0;
  while (y < height && size - pos >= 2) {
    uint8_t count = data[pos];
    uint8_t value = data[pos + 1];
    pos += 2;
    if (count > 0) {
      for (int k = 0; k < count; ++k)
        put(bitCount == 8 ? value : static_cast<uint8_t>((k & 1) ? value & 0x0F : value >> 4));
    } else if (value == 0) {  // end of line
      advanceTo(y + 1);
      x = 0;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // move right and up
      if (size - pos < 2) break;
      int dx = data[pos];
      int dy = data[pos + 1];
      pos += 2;
      advanceTo(y + dy);
      x = std::min(width, x + dx);
    } else {  // absolute run
      size_t bytes = bitCount == 8 ? value : (value + 1u) / 2;
      if (size - pos < bytes) break;
      for (int k = 0; k < value; ++k)
        put(bitCount == 8 ? data[pos + k]
                          : static_cast<uint8_t>((k & 1) ? data[pos + k / 2] & 0x0F : data[pos + k / 2] >> 4));
      pos += std::min(bytes + (bytes & 1), size - pos);
    }
  }
  advanceTo(height);
}

}  // namespace win32
