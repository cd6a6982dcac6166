// What the page conversion tests share: the real viewer host with the
// plug-in bound in-process, documents opened as the active view, pages
// acquired and released, requests, recorded message boxes and alerts, a
// private directory of the test's own, and pictures as independent readers
// see them.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/viewer/host.h"
#include "plugin/engine/page_request.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/picture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace engine_test {

using velquin_test::Picture;

// A file read by an independent reader: BMP by ImageMagick's convert,
// JPEG by djpeg, TIFF (directory `page`) by libtiff.
Picture ReadBmpFile(const std::string& path, const velquin_test::ScratchDir& dir);
Picture ReadJpegFile(const std::string& path, const velquin_test::ScratchDir& dir);
Picture ReadTiffPage(const std::string& path, int page = 0);

// The share of blocks of block × block pixels whose mean luminance is more
// than `levels` from the reference's: a picture whose content is in place
// (dithered, or sampled at another phase) keeps the shades on average.
double BlocksUnlike(const Picture& picture, const Picture& reference, int block, double levels);

// The mean luminance (0 black to 255 white) of a rectangle.
double MeanLuminance(const Picture& picture, int left, int top, int width, int height);

// Distinct colours as 0xRRGGBB.
size_t DistinctColours(const Picture& picture);

// Whether every pixel is pure black or pure white.
bool OnlyBlackAndWhite(const Picture& picture);

// The fixture: a viewer host with the plug-in bound in-process, message
// boxes and alerts recorded (and answered OK), and the user's private
// directory moved into the test's scratch folder (XDG_RUNTIME_DIR), so that
// what the engine leaves there can be listed.
class ConversionTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens a file as the active document view at a zoom (0x10000 is 100 %);
  // fails the test when it cannot be opened.
  AVDoc OpenView(const std::string& pdf, ASFixed zoom = 0x10000);
  // Writes the pages as a PDF file in the scratch folder and opens it.
  AVDoc OpenPages(const std::vector<velquin_test::PdfPage>& pages, const std::string& name = "doc.pdf");
  // A page (from 0) of the view's document, acquired; release it with
  // Release. Null (failing the test) when the host raised.
  PDPage Acquire(AVDoc view, int index);
  void Release(PDPage page);

  // velquin_test::UsualRequest: 24-bit colour, quality 75, page 0 of 1,
  // not silent; `tiff` for TIFF formats.
  static PageConversionRequest Request(PDPage page, const std::string& output, const char* compression, float dpi,
                                       TIFF* tiff = nullptr);

  // The files in the private directory (none when it does not exist).
  std::vector<std::string> PrivateFiles() const;
  std::string PrivateDirectory() const;

  // Converts one page (from 0) of the view's document into a one-page
  // file; returns ConvertPage's result.
  int ConvertToFile(AVDoc view, int index, PageConversionRequest request);

  std::string File(const std::string& name) const { return dir_.File(name); }

  // Live GDI objects and device contexts of the process: what a page
  // leaves behind shows here.
  static size_t GdiObjects();

  viewer::Host host_;
  velquin_test::ScratchDir dir_;
  std::vector<std::string> messages_;
  std::vector<std::string> alerts_;

 private:
  std::optional<velquin_test::ScopedEnv> runtimeDir_;
};

}  // namespace engine_test
