// The toolkit's dither over a whole page, in megapixels per second: a
// US-letter page at 200 dpi (1700 x 2200 pixels) held as an 8-bit picture,
// loaded from its packed DIB and saved dithered into a 1-bit DIB, as the
// engine's black-and-white step does. Goal: a few operations per pixel,
// at least 100 megapixels per second for either step on one core.
//
//   dither_bench [benchmark options]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/toolkit/bitmap_load.h"
#include "platform/toolkit/bitmap_save.h"

namespace {

constexpr int kWidth = 1700;
constexpr int kHeight = 2200;
constexpr int kStride = (kWidth + 3) / 4 * 4;

enum class Page { Text, Grey };

// The packed DIB of a grey page, bottom row first. Text: white with lines
// of dark strokes whose rims are anti-aliased greys. Grey: a smooth ramp
// over the whole page, every pixel diffused.
std::vector<uint8_t> PackedDib(Page kind) {
  std::vector<uint8_t> dib(40 + 1024 + static_cast<size_t>(kStride) * kHeight, 0);
  const uint32_t header[] = {40, kWidth, kHeight};
  std::memcpy(dib.data(), header, sizeof header);
  dib[12] = 1;  // biPlanes
  dib[14] = 8;  // biBitCount
  for (int i = 0; i < 256; ++i) std::memset(dib.data() + 40 + 4 * i, i, 3);
  uint8_t* rows = dib.data() + 40 + 1024;
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = rows + static_cast<size_t>(kHeight - 1 - y) * kStride;
    for (int x = 0; x < kWidth; ++x) {
      if (kind == Page::Grey) {
        row[x] = static_cast<uint8_t>((x + y) * 255 / (kWidth + kHeight));
        continue;
      }
      const bool textRow = y % 40 < 24;
      const int phase = x % 9;
      row[x] = !textRow ? 255 : phase < 2 ? 0 : phase == 2 ? 96 : phase == 3 ? 200 : 255;
    }
  }
  return dib;
}

void BM_Load(benchmark::State& state, Page kind) {
  const std::vector<uint8_t> dib = PackedDib(kind);
  for (auto _ : state) {
    TkBitmap picture;
    if (TkLoadBitmapMemory(dib.data(), dib.size(), &picture) != TK_SUCCESS) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(picture.pixels);
    TkFreeBitmap(&picture);
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(kWidth) * kHeight * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Dither(benchmark::State& state, Page kind) {
  const std::vector<uint8_t> dib = PackedDib(kind);
  TkBitmap picture;
  if (TkLoadBitmapMemory(dib.data(), dib.size(), &picture) != TK_SUCCESS) state.SkipWithError("load failed");
  std::vector<uint8_t> out(static_cast<size_t>(TkSavedDibBytes(&picture)));
  for (auto _ : state) {
    if (TkSaveBitmapMemory(&picture, out.data(), out.size()) != TK_SUCCESS) state.SkipWithError("save failed");
    benchmark::DoNotOptimize(out.data());
  }
  TkFreeBitmap(&picture);
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(kWidth) * kHeight * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// Both steps in turn, as the engine runs them: the load's copy leaves in
// the cache what the dither reads first.
void BM_LoadAndDither(benchmark::State& state, Page kind) {
  const std::vector<uint8_t> dib = PackedDib(kind);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    TkBitmap picture;
    if (TkLoadBitmapMemory(dib.data(), dib.size(), &picture) != TK_SUCCESS) state.SkipWithError("load failed");
    out.resize(static_cast<size_t>(TkSavedDibBytes(&picture)));
    if (TkSaveBitmapMemory(&picture, out.data(), out.size()) != TK_SUCCESS) state.SkipWithError("save failed");
    benchmark::DoNotOptimize(out.data());
    TkFreeBitmap(&picture);
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(kWidth) * kHeight * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(BM_Load, text, Page::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Dither, text, Page::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Dither, grey, Page::Grey)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAndDither, text, Page::Text)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
