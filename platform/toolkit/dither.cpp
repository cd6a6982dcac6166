#include <algorithm>

#include "platform/toolkit/dither_impl.h"

namespace toolkit {

namespace {

// ITU-R BT.601 luma weights in 256ths: 0.299, 0.587, 0.114. They add up to
// 256, so black stays 0 and white stays 255.
constexpr int kRedWeight = 77;
constexpr int kGreenWeight = 150;
constexpr int kBlueWeight = 29;
// Floyd-Steinberg: 7/16 ahead, 3/16 below behind, 5/16 below, 1/16 below
// ahead. Errors are carried in sixteenths of a grey level.
constexpr int kAhead = 7;
constexpr int kBelowBehind = 3;
constexpr int kBelow = 5;
constexpr int kBelowAhead = 1;
constexpr int kWeightShift = 4;
constexpr int kThreshold = 128;
// A strong edge: the window's lightest pixel at least this light, and this
// much lighter than its darkest. Measured on text, scanned and grey pages
// drawn at 200 and 300 dpi: a smaller contrast lets dithered dots back into
// the rims of thin strokes; a larger one leaves hairlines dotted. Asking
// for near white keeps edges inside dark pictures diffused.
constexpr int kNearWhite = 192;
constexpr int kEdgeContrast = 96;
// Passes over the first row before it is given out; even, so that the
// first row given out still runs left to right.
constexpr int kSettlingPasses = 4;

uint8_t Luminance(uint32_t red, uint32_t green, uint32_t blue) {
  return static_cast<uint8_t>((kRedWeight * red + kGreenWeight * green + kBlueWeight * blue + 128) >> 8);
}

// Sets the bits of pixels first to last (inclusive) of a packed row.
void SetWhite(uint8_t* packed, int32_t first, int32_t last) {
  const int32_t firstByte = first >> 3;
  const int32_t lastByte = last >> 3;
  const auto headMask = static_cast<uint8_t>(0xFF >> (first & 7));
  const auto tailMask = static_cast<uint8_t>(0xFF << (7 - (last & 7)));
  if (firstByte == lastByte) {
    packed[firstByte] |= headMask & tailMask;
    return;
  }
  packed[firstByte] |= headMask;
  std::fill(packed + firstByte + 1, packed + lastByte, uint8_t{0xFF});
  packed[lastByte] |= tailMask;
}

}  // namespace

OneBitDither::OneBitDither(const TkBitmap& b)
    : bitmap_(b),
      nextRow_(b.height - 1),
      edgeLevel_(static_cast<size_t>(b.width)),
      errorHere_(static_cast<size_t>(b.width) + 2, 0),
      errorNext_(static_cast<size_t>(b.width) + 2, 0),
      // "Each scan line is zero-padded to the nearest 4-byte boundary."
      packed_((static_cast<size_t>(b.width) + 31) / 32 * 4, 0) {
  // Entries past colorCount are black, as in the record.
  for (int i = 0; i < 256; ++i) greyOfIndex_[i] = Luminance(b.palette[i].red, b.palette[i].green, b.palette[i].blue);
  for (WindowRow* row : {&above_, &here_, &below_}) {
    row->grey.resize(static_cast<size_t>(b.width));
    row->low.resize(static_cast<size_t>(b.width));
    row->high.resize(static_cast<size_t>(b.width));
  }
  // Past the picture's edges the window sees the edge row again.
  Fetch(nextRow_, below_);
  Fetch(nextRow_, here_);
  Fetch(std::max(nextRow_ - 1, 0), above_);
  // The engine dithers a page band by band. A scan that starts with no
  // error carried in draws its first rows differently from the steady
  // state, which shows as a line where two bands meet: run over the first
  // row a few times (output dropped) so that it starts with a settled error.
  EdgeLevels();
  for (int pass = 0; pass < kSettlingPasses; ++pass) {
    DitherRow((pass & 1) == 0);
    errorHere_.swap(errorNext_);
  }
}

const uint8_t* OneBitDither::NextRow() {
  const int32_t rowsDone = bitmap_.height - 1 - nextRow_;
  EdgeLevels();
  DitherRow((rowsDone & 1) == 0);
  errorHere_.swap(errorNext_);
  // The window moves up one row.
  --nextRow_;
  if (nextRow_ >= 0) {
    std::swap(below_, here_);
    std::swap(here_, above_);
    Fetch(std::max(nextRow_ - 1, 0), above_);
  }
  return packed_.data();
}

void OneBitDither::Fetch(int32_t row, WindowRow& into) const {
  const uint8_t* src = bitmap_.pixels + static_cast<size_t>(row) * bitmap_.bytesPerLine;
  const int32_t width = bitmap_.width;
  uint8_t* grey = into.grey.data();
  switch (bitmap_.bitsPerPixel) {
    case 24:  // blue, green, red
      for (int32_t x = 0; x < width; ++x, src += 3) grey[x] = Luminance(src[2], src[1], src[0]);
      break;
    case 8:
      for (int32_t x = 0; x < width; ++x) grey[x] = greyOfIndex_[src[x]];
      break;
    case 4:
      for (int32_t x = 0; x < width; ++x) grey[x] = greyOfIndex_[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
      break;
    default:  // 1
      for (int32_t x = 0; x < width; ++x) grey[x] = greyOfIndex_[(src[x >> 3] >> (7 - (x & 7))) & 1];
      break;
  }
  // Most rows of a page are blank: nothing to look at in them.
  into.allWhite = std::all_of(grey, grey + width, [](uint8_t g) { return g == 255; });
  if (into.allWhite) {
    std::fill(into.low.begin(), into.low.end(), uint8_t{255});
    std::fill(into.high.begin(), into.high.end(), uint8_t{255});
    return;
  }
  // Each pixel with its left and right neighbours; the row's end pixels
  // have one neighbour only.
  uint8_t* low = into.low.data();
  uint8_t* high = into.high.data();
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t left = grey[x > 0 ? x - 1 : x];
    const uint8_t right = grey[x + 1 < width ? x + 1 : x];
    low[x] = std::min({left, grey[x], right});
    high[x] = std::max({left, grey[x], right});
  }
}

void OneBitDither::EdgeLevels() {
  // Only pixels other than pure white look at their level.
  if (here_.allWhite) return;
  const int32_t width = bitmap_.width;
  for (int32_t x = 0; x < width; ++x) {
    const int low = std::min({above_.low[x], here_.low[x], below_.low[x]});
    const int high = std::max({above_.high[x], here_.high[x], below_.high[x]});
    edgeLevel_[x] = high >= kNearWhite && high - low >= kEdgeContrast ? static_cast<uint8_t>((low + high + 1) >> 1) : 0;
  }
}

void OneBitDither::DitherRow(bool forward) {
  std::fill(packed_.begin(), packed_.end(), 0);
  std::fill(errorNext_.begin(), errorNext_.end(), 0);
  if (forward)
    DitherRowToward<1>();
  else
    DitherRowToward<-1>();
}

// One row scanned in the direction kStep (1: left to right). Pages are
// mostly white: a run of pure white is set in whole bytes, and pure black
// needs no bit at all.
template <int kStep>
void OneBitDither::DitherRowToward() {
  const int32_t width = bitmap_.width;
  const uint8_t* grey = here_.grey.data();
  const uint8_t* edgeLevel = edgeLevel_.data();
  int32_t* current = errorHere_.data() + 1;
  int32_t* below = errorNext_.data() + 1;
  uint8_t* packed = packed_.data();
  const int32_t end = kStep > 0 ? width : -1;
  int32_t x = kStep > 0 ? 0 : width - 1;
  while (x != end) {
    int value = grey[x];
    if (value == 255) {
      const int32_t runStart = x;
      do x += kStep;
      while (x != end && grey[x] == 255);
      SetWhite(packed, std::min(runStart, x - kStep), std::max(runStart, x - kStep));
      continue;
    }
    if (value != 0) {
      if (edgeLevel[x] != 0) {
        if (value >= edgeLevel[x]) packed[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      } else {
        // The carried sixteenths, rounded to whole grey levels (the shift
        // floors, so half is added first).
        value += (current[x] + (1 << (kWeightShift - 1))) >> kWeightShift;
        const bool white = value >= kThreshold;
        const int error = value - (white ? 255 : 0);
        current[x + kStep] += error * kAhead;
        below[x - kStep] += error * kBelowBehind;
        below[x] += error * kBelow;
        below[x + kStep] += error * kBelowAhead;
        if (white) packed[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    }
    x += kStep;
  }
}

}  // namespace toolkit
