// What a black-and-white page costs and how clean it is, the same way for
// every tool's output:
//
//   bin/bw_metrics FILE...
//
// Each FILE is a 1-bit TIFF (every page of it) or a binary PBM. For each
// page one line: FILE PAGE WIDTH HEIGHT BLACK ISOLATED G4BYTES, where
// ISOLATED counts black pixels with no black pixel among their eight
// neighbours (the dots a dither leaves around glyphs) and G4BYTES is the
// size of the page coded as CCITT Group 4 by libtiff in one strip, so that
// the tools' pixels are compared and not their files' layouts. Exits 1 when
// a file cannot be read.
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One page: true for black, top row first.
struct Page {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> black;
  bool At(int x, int y) const { return black[static_cast<size_t>(y) * width + x] != 0; }
};

bool ReadTiff(const std::string& path, std::vector<Page>& pages) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return false;
  bool ok = true;
  do {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    if (bits != 1 || samples != 1) {
      std::fprintf(stderr, "bw_metrics: %s is not a 1-bit picture\n", path.c_str());
      ok = false;
      break;
    }
    const uint8_t blackBit = photometric == PHOTOMETRIC_MINISWHITE ? 1 : 0;
    Page page;
    page.width = static_cast<int>(width);
    page.height = static_cast<int>(height);
    page.black.resize(static_cast<size_t>(width) * height);
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tiff)));
    for (uint32_t y = 0; y < height && ok; ++y) {
      ok = TIFFReadScanline(tiff, row.data(), y, 0) >= 0;
      for (uint32_t x = 0; x < width; ++x)
        page.black[static_cast<size_t>(y) * width + x] = ((row[x >> 3] >> (7 - (x & 7))) & 1) == blackBit;
    }
    pages.push_back(std::move(page));
  } while (ok && TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return ok;
}

bool ReadPbm(const std::string& path, std::vector<Page>& pages) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  Page page;
  in >> magic >> page.width >> page.height;
  in.get();  // the one whitespace byte before the pixels
  if (!in || magic != "P4" || page.width <= 0 || page.height <= 0) return false;
  const size_t stride = (static_cast<size_t>(page.width) + 7) / 8;
  std::vector<uint8_t> row(stride);
  page.black.resize(static_cast<size_t>(page.width) * page.height);
  for (int y = 0; y < page.height; ++y) {
    if (!in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(stride))) return false;
    for (int x = 0; x < page.width; ++x)
      page.black[static_cast<size_t>(y) * page.width + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;  // 1 is black
  }
  pages.push_back(std::move(page));
  return true;
}

long Isolated(const Page& p) {
  long isolated = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (!p.At(x, y)) continue;
      bool alone = true;
      for (int dy = -1; dy <= 1 && alone; ++dy)
        for (int dx = -1; dx <= 1 && alone; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if ((dx || dy) && nx >= 0 && ny >= 0 && nx < p.width && ny < p.height && p.At(nx, ny)) alone = false;
        }
      isolated += alone;
    }
  return isolated;
}

long Black(const Page& p) {
  long black = 0;
  for (uint8_t b : p.black) black += b;
  return black;
}

// The page coded as Group 4 in one strip; -1 when it cannot be written.
long GroupFourBytes(const Page& p, const std::string& scratch) {
  TIFF* tiff = TIFFOpen(scratch.c_str(), "w");
  if (!tiff) return -1;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(p.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(p.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(p.height));
  std::vector<uint8_t> row((static_cast<size_t>(p.width) + 7) / 8);
  for (int y = 0; y < p.height; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < p.width; ++x)
      if (p.At(x, y)) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0);
  }
  TIFFWriteDirectory(tiff);
  uint64_t* counts = nullptr;
  long bytes = -1;
  TIFFSetDirectory(tiff, 0);
  if (TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) && counts) bytes = static_cast<long>(counts[0]);
  TIFFClose(tiff);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string scratch =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/bw_metrics-" + std::to_string(::getpid()) + ".tif";
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    std::vector<Page> pages;
    const bool pbm = path.size() > 4 && path.compare(path.size() - 4, 4, ".pbm") == 0;
    if (!(pbm ? ReadPbm(path, pages) : ReadTiff(path, pages))) {
      std::fprintf(stderr, "bw_metrics: cannot read %s\n", path.c_str());
      status = 1;
      continue;
    }
    for (size_t n = 0; n < pages.size(); ++n)
      std::printf("%s %zu %d %d %ld %ld %ld\n", path.c_str(), n + 1, pages[n].width, pages[n].height, Black(pages[n]),
                  Isolated(pages[n]), GroupFourBytes(pages[n], scratch));
  }
  ::unlink(scratch.c_str());
  return status;
}
