/*
 * Builds bitmap files byte by byte for the tests and reads results back, either as raw bytes or
 * through ImageMagick's command-line tools. The writer gathers the whole file in memory, headers
 * first, then colour table, then rows, and writes it in one go. The ImageMagick helpers share one
 * shell call that hands back only captured output, so a failed command shows up as empty or
 * unmatched text.
 */
#include "bmp_files_support.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

namespace toolkit_test {

namespace {
// Emits the least significant byte first whatever the machine's byte order: 3937 (0x0F61) in 4
// bytes becomes 61 0F 00 00.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
}  // namespace

void WriteBmp(const std::string& path, int width, int height, int bits, const std::vector<Rgb>& table,
              const PixelFn& pixel) {
  // Rounds each row up to whole 32-bit units: 37 pixels of 8 bits give (296 + 31) / 32 * 4 = 40
  // bytes, 3 of them padding.
  const uint32_t stride = (static_cast<uint32_t>(width) * bits + 31) / 32 * 4;
  const uint32_t image = stride * static_cast<uint32_t>(height);
  const uint32_t offset = 14 + 40 + 4 * static_cast<uint32_t>(table.size());
  std::vector<uint8_t> out;
  out.push_back('B');  // bfType
  out.push_back('M');
  Put(out, offset + image, 4);  // bfSize
  Put(out, 0, 4);               // bfReserved1, bfReserved2
  Put(out, offset, 4);          // bfOffBits
  Put(out, 40, 4);              // biSize
  Put(out, static_cast<uint32_t>(width), 4);
  Put(out, static_cast<uint32_t>(height), 4);
  Put(out, 1, 2);  // biPlanes
  Put(out, static_cast<uint32_t>(bits), 2);
  Put(out, 0, 4);                                    // biCompression
  Put(out, image, 4);                                // biSizeImage
  Put(out, 3937, 4);                                 // biXPelsPerMeter: 100 dpi
  Put(out, 3937, 4);                                 // biYPelsPerMeter
  Put(out, static_cast<uint32_t>(table.size()), 4);  // biClrUsed
  Put(out, 0, 4);                                    // biClrImportant
  for (const Rgb& c : table) {
    out.push_back(c.blue);
    out.push_back(c.green);
    out.push_back(c.red);
    out.push_back(0);
  }
  for (int fileRow = 0; fileRow < height; ++fileRow) {
    // Rows are stored bottom first, so file row 0 holds y = height - 1.
    const int y = height - 1 - fileRow;
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < width; ++x) {
      const uint32_t v = pixel(x, y);
      switch (bits) {
        case 24:
          row[3 * x] = static_cast<uint8_t>(v);
          row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
          row[3 * x + 2] = static_cast<uint8_t>(v >> 16);
          break;
        case 8:
          row[x] = static_cast<uint8_t>(v);
          break;
        case 4:
          row[x / 2] |= static_cast<uint8_t>((v & 0x0F) << ((x & 1) ? 0 : 4));
          break;
        default:
          // The leftmost pixel is the top bit: x = 10 lands in byte 1, shifted by 5. The OR relies
          // on the row starting zeroed.
          row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - (x & 7)));
          break;
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // A fatal failure returns from this function only; the calling test runs on.
  ASSERT_TRUE(file.good()) << path;
}

std::vector<Rgb> GreyTable() {
  std::vector<Rgb> table;
  for (int g = 0; g < 256; ++g) table.push_back({uint8_t(g), uint8_t(g), uint8_t(g)});
  return table;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // Stream buffer iterators keep whitespace bytes; a file that cannot be opened gives an empty
  // vector.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string RunCommand(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    ::pclose(pipe);
  }
  return output;
}

bool HaveImageMagick() {
  return RunCommand("command -v identify >/dev/null && command -v convert >/dev/null && echo yes") == "yes\n";
}

std::vector<uint32_t> ImageMagickPixels(const std::string& path, int& width, int& height) {
  width = height = 0;
  std::istringstream text(RunCommand("convert '" + path + "' -depth 8 txt:- 2>/dev/null"));
  std::string line;
  std::getline(text, line);  // "# ImageMagick pixel enumeration: W,H,..."
  if (std::sscanf(line.c_str(), "# ImageMagick pixel enumeration: %d,%d", &width, &height) != 2) return {};
  // The filler has bits above 0xFFFFFF, so a pixel absent from the listing can never match a real
  // colour.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFFFFFFFF);
  while (std::getline(text, line)) {
    int x, y;
    unsigned colour;
    const size_t hash = line.find('#');
    // Reads at most six hex digits after '#', so any alpha digits that follow are ignored.
    if (std::sscanf(line.c_str(), "%d,%d:", &x, &y) != 2 || hash == std::string::npos ||
        std::sscanf(line.c_str() + hash, "#%6x", &colour) != 1 || x < 0 || y < 0 || x >= width || y >= height)
      continue;
    pixels[static_cast<size_t>(y) * width + x] = colour;
  }
  return pixels;
}

}  // namespace toolkit_test
