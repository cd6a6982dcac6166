// What the TIFF output tests share: scratch folders, DIBs made in the test,
// requests and geometries, recorded message boxes, and pages written band
// by band as the engine writes them.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/windows_types.h"
#include "plugin/engine/page_geometry.h"
#include "plugin/engine/page_request.h"

#include "tests/support/message_recorder.h"
#include "tests/support/scratch_dir.h"

namespace tiff_test {

using velquin_test::ScratchDir;

// The colour of page pixel (x, y), y counted from the page's top, as
// 0xRRGGBB. Black-and-white pages use 0x000000 and 0xFFFFFF only.
using PagePixel = std::function<uint32_t(int x, int y)>;

// A packed DIB (40-byte header, colour table, bottom-up rows padded to 4
// bytes) of rows [top, top + height) of the page: 24 bits, or 1 bit with
// colour 0 black and colour 1 white.
HGLOBAL MakeBandDib(int width, int top, int height, bool colour, const PagePixel& pixel);

PageConversionRequest Request(TIFF* tiff, const char* compression, bool colour, int pageIndex = 0, int pageCount = 1,
                              bool silent = false);
PageGeometry Geometry(int width, int height, float dpi);

using velquin_test::MessageRecorder;

// Writes one page as the engine does: tags, then one DIB per band (the band
// heights add up to the page height), then the end of the page. Returns
// whether every band and the end were written; scanline gives the count.
bool WritePage(TIFF* tiff, const PageGeometry& geometry, const PageConversionRequest& request,
               const std::vector<int>& bandHeights, const PagePixel& pixel, uint32_t* scanlines = nullptr);

// From now on every write to the handle's file fails as on a full disk
// (ENOSPC); what was written before stays in the real file.
bool RedirectToFullDevice(TIFF* tiff);

// A small tmpfs mounted over a folder, in a mount namespace of this test
// process alone, so nothing is seen outside and nothing is left behind.
// Needs root; Mounted() tells.
class TinyDisk {
 public:
  TinyDisk(const std::string& folder, const char* size);
  ~TinyDisk();
  TinyDisk(const TinyDisk&) = delete;
  TinyDisk& operator=(const TinyDisk&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// Standard output (and, with 2>&1 in the command, errors) of a shell
// command built from the test's own paths; exitCode gets its status.
std::string RunCommand(const std::string& command, int* exitCode = nullptr);

// The pixels of the current directory as 0xRRGGBB, top row first, decoded
// by libtiff.
std::vector<uint32_t> ReadPixels(TIFF* tiff);

// The tag numbers of the first directory as tiffdump lists them.
std::vector<int> DumpedTags(const std::string& path);

}  // namespace tiff_test
