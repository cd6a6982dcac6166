// The CCITT codings of black-and-white TIFF pages: the engine's coder
// against libtiff's own, on real pages.
//
//   bin/fax_coding_bench FILE.tif [RUNS [CODING]]
//
// Every page of a black-and-white TIFF file (a Group 4 export of the text
// manual, say) is read, then written again in Huffman's, Group 3 and
// Group 4 coding (or only CODING: huffman, g3 or g4) twice: through the
// engine's WriteTiffRows (its own coder, whole strips handed to libtiff),
// and row by row through libtiff's coder (TIFFWriteScanline), with the
// same tags. It prints the CPU milliseconds
// per page of each (the best of RUNS runs, 5 by default) and whether the
// two files are the same bytes; it exits with 1 when they are not. RUNS 0
// writes each file once through the engine only, for an instruction count
// of the engine's coder alone (valgrind --tool=callgrind
// --toggle-collect='WriteTiffRows*' bin/fax_coding_bench FILE.tif 0 g4).
#include <tiffio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/memory.h"
#include "plugin/engine/output_format.h"
#include "plugin/engine/tiff_output.h"

namespace {

// The engine's bands are about this many rows of a 200-dpi page.
constexpr int kBandRows = 240;

struct Page {
  uint32_t width = 0;
  uint32_t height = 0;
  float dpi = 200;
  std::vector<std::vector<uint8_t>> rows;  // as TIFF stores them: 1 black
};

std::vector<Page> ReadPages(const char* path) {
  std::vector<Page> pages;
  TIFF* tiff = TIFFOpen(path, "r");
  if (!tiff) return pages;
  do {
    Page page;
    uint16_t bits = 0, photometric = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &page.dpi);
    if (bits != 1) continue;
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tiff)));
    for (uint32_t y = 0; y < page.height; ++y) {
      if (TIFFReadScanline(tiff, row.data(), y, 0) < 0) break;
      if (photometric == PHOTOMETRIC_MINISBLACK)
        for (uint8_t& byte : row) byte = static_cast<uint8_t>(~byte);
      page.rows.push_back(row);
    }
    if (page.rows.size() == page.height) pages.push_back(std::move(page));
  } while (TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return pages;
}

void Put(uint8_t*& out, uint32_t value, int bytes) {
  // Little-endian, zeros past the value's four bytes.
  for (int i = 0; i < bytes; ++i) *out++ = i < 4 ? static_cast<uint8_t>(value >> (8 * i)) : 0;
}

// A 1-bit DIB of rows [top, top + count) of the page, colour 0 black,
// bottom-up rows padded to 4 bytes, as the colour step makes it.
HGLOBAL BandDib(const Page& page, uint32_t top, uint32_t count) {
  const uint32_t stride = (page.width + 31) / 32 * 4;
  HGLOBAL dib = ::GlobalAlloc(GHND, 48 + size_t{stride} * count);
  auto* p = static_cast<uint8_t*>(::GlobalLock(dib));
  Put(p, 40, 4);
  Put(p, page.width, 4);
  Put(p, count, 4);
  Put(p, 1, 2);
  Put(p, 1, 2);
  Put(p, 0, 4);  // BI_RGB
  Put(p, stride * count, 4);
  Put(p, 0, 16);
  Put(p, 0x00000000, 4);
  Put(p, 0x00FFFFFF, 4);
  for (uint32_t i = 0; i < count; ++i) {
    const std::vector<uint8_t>& row = page.rows[top + count - 1 - i];
    for (size_t b = 0; b < row.size(); ++b) p[size_t{stride} * i + b] = static_cast<uint8_t>(~row[b]);
  }
  ::GlobalUnlock(dib);
  return dib;
}

PageConversionRequest RequestFor(TIFF* tiff, const char* coding, int index, int count) {
  PageConversionRequest r{};
  r.outputPath = "page.tif";
  r.tiff = tiff;
  r.pageIndex = index;
  r.pageCount = count;
  r.format = ParseOutputFormat(coding);
  r.colorOutput = 0;
  r.colorBits = 24;
  r.silent = 1;
  return r;
}

PageGeometry GeometryOf(const Page& page) {
  PageGeometry g;
  g.dpi = page.dpi;
  g.width = static_cast<int>(page.width);
  g.height = static_cast<int>(page.height);
  g.deviceRect = {0, 0, g.width, g.height};
  return g;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Writes every page through the engine; the band DIBs are made before the
// clock starts. CPU seconds of the writing.
double WriteWithEngine(const std::vector<Page>& pages, const char* coding, const std::string& path) {
  std::vector<std::vector<HGLOBAL>> bands(pages.size());
  for (size_t i = 0; i < pages.size(); ++i)
    for (uint32_t top = 0; top < pages[i].height; top += kBandRows)
      bands[i].push_back(BandDib(pages[i], top, std::min<uint32_t>(kBandRows, pages[i].height - top)));
  const double start = CpuSeconds();
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  for (size_t i = 0; i < pages.size(); ++i) {
    const PageConversionRequest request = RequestFor(tiff, coding, static_cast<int>(i), static_cast<int>(pages.size()));
    WriteTiffTags(tiff, GeometryOf(pages[i]), request);
    uint32_t scanline = 0;
    for (size_t b = 0; b < bands[i].size(); ++b) {
      const int rows = static_cast<int>(std::min<uint32_t>(kBandRows, pages[i].height - scanline));
      if (!WriteTiffRows(tiff, bands[i][b], request, static_cast<int>(pages[i].width), rows, scanline)) break;
    }
    EndTiffPage(tiff);
  }
  TIFFClose(tiff);
  const double seconds = CpuSeconds() - start;
  for (auto& page : bands)
    for (HGLOBAL dib : page) ::GlobalFree(dib);
  return seconds;
}

double WriteWithLibtiff(const std::vector<Page>& pages, const char* coding, const std::string& path) {
  const double start = CpuSeconds();
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  std::vector<uint8_t> row;
  for (size_t i = 0; i < pages.size(); ++i) {
    WriteTiffTags(tiff, GeometryOf(pages[i]),
                  RequestFor(tiff, coding, static_cast<int>(i), static_cast<int>(pages.size())));
    for (uint32_t y = 0; y < pages[i].height; ++y) {
      row = pages[i].rows[y];
      TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
  return CpuSeconds() - start;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
  struct Coding {
    const char* name;
    const char* format;
  };
  constexpr Coding kCodings[] = {{"huffman", "TIFF Huffman's"}, {"g3", "TIFF Group 3"}, {"g4", "TIFF Group 4"}};
  const char* only = argc > 3 ? argv[3] : nullptr;
  if (argc < 2 || (only && std::none_of(std::begin(kCodings), std::end(kCodings),
                                        [&](const Coding& c) { return std::strcmp(c.name, only) == 0; }))) {
    std::fprintf(stderr, "usage: %s FILE.tif [RUNS [huffman|g3|g4]]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 5;
  const std::vector<Page> pages = ReadPages(argv[1]);
  if (pages.empty()) {
    std::fprintf(stderr, "%s: no black-and-white pages\n", argv[1]);
    return 2;
  }
  const std::string folder = "/tmp/fax_coding_bench." + std::to_string(::getpid());
  const std::string ours = folder + ".engine.tif";
  const std::string theirs = folder + ".libtiff.tif";
  std::printf("%zu pages of %u x %u\n\n", pages.size(), pages[0].width, pages[0].height);
  std::printf("| coding | engine ms/page | libtiff ms/page | libtiff / engine | same bytes |\n|---|---|---|---|---|\n");
  bool same = true;
  for (const Coding& c : kCodings) {
    if (only && std::strcmp(c.name, only) != 0) continue;
    const char* coding = c.format;
    if (runs == 0) {
      const double seconds = WriteWithEngine(pages, coding, ours);
      std::printf("| %s | %.2f | | | |\n", coding, seconds * 1e3 / static_cast<double>(pages.size()));
      continue;
    }
    double engine = 1e9, libtiff = 1e9;
    for (int run = 0; run < runs; ++run) {
      engine = std::min(engine, WriteWithEngine(pages, coding, ours));
      libtiff = std::min(libtiff, WriteWithLibtiff(pages, coding, theirs));
    }
    const bool identical = Bytes(ours) == Bytes(theirs);
    same = same && identical;
    const double n = static_cast<double>(pages.size());
    std::printf("| %s | %.2f | %.2f | %.1f | %s |\n", coding, engine * 1e3 / n, libtiff * 1e3 / n, libtiff / engine,
                identical ? "yes" : "NO");
  }
  std::remove(ours.c_str());
  std::remove(theirs.c_str());
  return same ? 0 : 1;
}
