// The DIB transfers over a whole page, in megapixels per second: a US-letter
// page at 600 dpi (5100 x 6600 pixels) drawn on the display, fetched as the
// colour step fetches it, and DIBs made back into device bitmaps.
//
//   dib_bench [--display-depth=8|16|24|32] [benchmark options]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/gdi.h"
#include "platform/win32/process_state.h"
#include "plugin/imaging/dib_bitmap.h"

namespace {

constexpr int kPageWidth = 5100;
constexpr int kPageHeight = 6600;

enum class Page { Text, GreyText, Photo };

// Text: white with dark strokes in lines and a few coloured headings, as
// most pages are. Grey text: the same lines of black strokes with rims of
// every grey, as a page of black text drawn anti-aliased is. Photo: smooth
// colour gradients with noise, every pixel different from its neighbour.
std::vector<uint8_t> DrawPage(Page kind) {
  std::vector<uint8_t> bgra(static_cast<size_t>(kPageWidth) * kPageHeight * 4, 0xFF);
  uint32_t noise = 1;
  for (int y = 0; y < kPageHeight; ++y) {
    uint8_t* row = bgra.data() + static_cast<size_t>(y) * kPageWidth * 4;
    for (int x = 0; x < kPageWidth; ++x) {
      uint8_t* p = row + 4 * x;
      if (kind == Page::Photo) {
        noise = noise * 1103515245u + 12345u;
        int n = static_cast<int>(noise >> 28) - 8;
        p[0] = static_cast<uint8_t>(std::clamp(x * 255 / kPageWidth + n, 0, 255));
        p[1] = static_cast<uint8_t>(std::clamp(y * 255 / kPageHeight + n, 0, 255));
        p[2] = static_cast<uint8_t>(std::clamp((x + y) * 255 / (kPageWidth + kPageHeight) - n, 0, 255));
        continue;
      }
      int line = y % 100;
      bool inText = x > 600 && x < 4500 && line > 30 && line < 80;
      if (kind == Page::GreyText) {
        int phase = (x * 7 + line * 3) % 23;
        if (inText && phase < 6) {
          uint8_t v = phase == 0 || phase == 5 ? static_cast<uint8_t>((x * 13 + y * 7) % 256) : 0;
          p[0] = p[1] = p[2] = v;
        }
        continue;
      }
      if (inText && (x * 7 + line * 3) % 23 < 4) {
        bool heading = y % 2000 < 100;
        p[0] = heading ? 40 : 20;
        p[1] = heading ? 40 : 20;
        p[2] = heading ? 190 : 25;
      }
    }
  }
  return bgra;
}

HBITMAP DrawnBitmap(Page kind) {
  static std::vector<uint8_t> pages[3];
  std::vector<uint8_t>& bgra = pages[static_cast<int>(kind)];
  if (bgra.empty()) bgra = DrawPage(kind);
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kPageWidth, kPageHeight);
  ReleaseDC(nullptr, screen);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ stock = SelectObject(memory, bitmap);
  win32::StoreBgra(win32::SelectedSurface(memory), 0, 0, kPageWidth, kPageHeight, bgra.data(),
                   static_cast<size_t>(kPageWidth) * 4);
  SelectObject(memory, stock);
  DeleteDC(memory);
  return bitmap;
}

void SetRate(benchmark::State& state) {
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kPageWidth) * kPageHeight / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// DibFromBitmap as the colour step calls it: the page's memory context and,
// below 32 bits, the captured system palette.
void BM_DibFromBitmap(benchmark::State& state, Page kind, DWORD bits, DWORD compression) {
  HBITMAP bitmap = DrawnBitmap(kind);
  HDC memory = CreateCompatibleDC(nullptr);
  HPALETTE palette = win32::DisplayDepth() < 32 ? CaptureSystemPalette() : nullptr;
  for (auto _ : state) {
    DibHandle dib = DibFromBitmap(memory, bitmap, bits, compression, palette);
    if (!dib) {
      state.SkipWithError("DibFromBitmap failed");
      break;
    }
    FreeDib(dib);
  }
  SetRate(state);
  if (palette) DeleteObject(palette);
  DeleteDC(memory);
  DeleteObject(bitmap);
}

// DibToDeviceBitmap of a fetched DIB; at 4 and 8 bits this is the first half
// of the TIFF path's widening to 24 bits (ConvertDibFormat).
void BM_DibToDeviceBitmap(benchmark::State& state, Page kind, DWORD bits) {
  HBITMAP bitmap = DrawnBitmap(kind);
  HDC memory = CreateCompatibleDC(nullptr);
  DibHandle dib = DibFromBitmap(memory, bitmap, bits, BI_RGB, nullptr);
  HPALETTE palette = bits <= 8 ? DibPalette(dib) : nullptr;
  for (auto _ : state) {
    HBITMAP made = DibToDeviceBitmap(dib, palette);
    if (!made) {
      state.SkipWithError("DibToDeviceBitmap failed");
      break;
    }
    DeleteObject(made);
  }
  SetRate(state);
  if (palette) DeleteObject(palette);
  FreeDib(dib);
  DeleteDC(memory);
  DeleteObject(bitmap);
}

void Register() {
  struct Fetch {
    const char* name;
    DWORD bits;
    DWORD compression;
  };
  const Fetch fetches[] = {{"24", 24, BI_RGB}, {"8", 8, BI_RGB},       {"4", 4, BI_RGB},
                           {"1", 1, BI_RGB},   {"8/RLE8", 8, BI_RLE8}, {"4/RLE4", 4, BI_RLE4}};
  for (auto [pageName, page] :
       {std::pair{"text", Page::Text}, std::pair{"greytext", Page::GreyText}, std::pair{"photo", Page::Photo}}) {
    for (const Fetch& f : fetches)
      benchmark::RegisterBenchmark((std::string("DibFromBitmap/") + pageName + "/" + f.name).c_str(), BM_DibFromBitmap,
                                   page, f.bits, f.compression)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    for (DWORD bits : {24u, 8u, 4u})
      benchmark::RegisterBenchmark((std::string("DibToDeviceBitmap/") + pageName + "/" + std::to_string(bits)).c_str(),
                                   BM_DibToDeviceBitmap, page, bits)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The display's depth is set before anything makes a device context.
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--display-depth=", 16) == 0) {
      if (!win32::SetDisplayDepth(std::atoi(argv[i] + 16))) {
        std::fprintf(stderr, "dib_bench: the display depth is 8, 16, 24 or 32\n");
        return 2;
      }
      std::memmove(argv + i, argv + i + 1, static_cast<size_t>(argc - i) * sizeof *argv);
      --argc;
      --i;
    }
  }
  std::printf("display: %d bits per pixel, page %d x %d\n", win32::DisplayDepth(), kPageWidth, kPageHeight);
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
