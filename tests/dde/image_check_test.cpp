// The clients' check of an output file: whole images of each format with
// their pages and pixel sizes, and every way a file can fail to be one.
#include "tools/client/image_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "image_support.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

using dde_test::CutTo;
using dde_test::SizeOf;

TEST(ImageCheck, WholeFilesGiveTheirPagesAndPixelSizes) {
  velquin_test::ScratchDir dir;
  dde_test::WriteTiff(dir.File("one.tif"), {{1700, 2200}});
  dde_test::WriteTiff(dir.File("three.tif"), {{1700, 2200}, {2200, 1700}, {1700, 2200}});
  dde_test::WriteTiff(dir.File("grey.tif"), {{100, 50}}, false);
  dde_test::WriteBmp(dir.File("colour.bmp"), {1275, 1650}, 24);
  dde_test::WriteBmp(dir.File("mono.bmp"), {33, 7}, 1);
  dde_test::WriteBmp(dir.File("palette.bmp"), {5, 3}, 8);
  dde_test::WriteJpeg(dir.File("page.jpg"), {640, 480});
  const struct {
    const char* name;
    FormatKind kind;
    std::vector<PixelSize> pages;
  } cases[] = {
      {"one.tif", FormatKind::Tiff, {{1700, 2200}}},
      {"three.tif", FormatKind::Tiff, {{1700, 2200}, {2200, 1700}, {1700, 2200}}},
      {"grey.tif", FormatKind::Tiff, {{100, 50}}},
      {"colour.bmp", FormatKind::Bmp, {{1275, 1650}}},
      {"mono.bmp", FormatKind::Bmp, {{33, 7}}},
      {"palette.bmp", FormatKind::Bmp, {{5, 3}}},
      {"page.jpg", FormatKind::Jpeg, {{640, 480}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageCheck check = CheckImage(dir.File(c.name), c.kind);
    EXPECT_TRUE(check.whole()) << check.fault;
    EXPECT_EQ(check.pages, c.pages);
  }
}

TEST(ImageCheck, FilesCutShortAreNotWhole) {
  velquin_test::ScratchDir dir;
  struct Case {
    std::string name;
    FormatKind kind;
    size_t lessBytes;  // cut from the end
  };
  std::vector<Case> cases;
  for (FormatKind kind : {FormatKind::Tiff, FormatKind::Bmp, FormatKind::Jpeg})
    for (size_t less : {size_t{1}, size_t{200}}) {
      const std::string name = std::string(FormatExtension(kind)).substr(1) + "-" + std::to_string(less);
      dde_test::WriteImage(dir.File(name), kind, {300, 400});
      cases.push_back({name, kind, less});
    }
  // A multi-page file whose last page was not finished.
  dde_test::WriteTiff(dir.File("pages"), {{300, 400}, {300, 400}}, false);
  cases.push_back({"pages", FormatKind::Tiff, 500});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(CheckImage(dir.File(c.name), c.kind).whole());
    CutTo(dir.File(c.name), SizeOf(dir.File(c.name)) - c.lessBytes);
    const ImageCheck check = CheckImage(dir.File(c.name), c.kind);
    EXPECT_FALSE(check.whole());
    EXPECT_FALSE(check.fault.empty());
  }
}

// A page that could not be finished (a full disk) leaves its strips at the
// end of a multi-page file, after the finished pages and with no directory
// of its own: every reader shows the finished pages alone, but the file is
// not what the run was to write.
TEST(ImageCheck, AMultiPageFileWithAPageNeverFinishedIsNotWhole) {
  velquin_test::ScratchDir dir;
  for (const bool bilevel : {true, false}) {
    SCOPED_TRACE(bilevel ? "bilevel" : "grey");
    const std::string path = dir.File(bilevel ? "bilevel.tif" : "grey.tif");
    dde_test::WriteTiff(path, {{300, 400}, {400, 300}}, bilevel);
    ASSERT_TRUE(CheckImage(path, FormatKind::Tiff).whole());
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(3000, '\x55');
    const ImageCheck check = CheckImage(path, FormatKind::Tiff);
    EXPECT_FALSE(check.whole());
    EXPECT_NE(check.fault.find("never finished"), std::string::npos) << check.fault;
  }
}

TEST(ImageCheck, WhatIsNoImageOfItsFormatIsSaidSo) {
  velquin_test::ScratchDir dir;
  dde_test::WriteJpeg(dir.File("a.jpg"), {10, 10});
  dde_test::WriteBmp(dir.File("a.bmp"), {10, 10});
  velquin_test::WriteFile(dir.File("empty"), "");
  // The header of a TIFF file without a first directory: what a multi-page
  // export of a document without pages leaves.
  velquin_test::WriteFile(dir.File("header.tif"), std::string("II*\0\0\0\0\0", 8));
  velquin_test::WriteFile(dir.File("text"), "Internal error has occured\n");
  std::filesystem::create_directory(dir.File("folder"));
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir.File("a.jpg"), dir.File("link.jpg"));
  const struct {
    const char* name;
    FormatKind kind;
    const char* fault;  // a part of the sentence
  } cases[] = {
      {"a.jpg", FormatKind::Tiff, "not a readable TIFF"},
      {"a.jpg", FormatKind::Bmp, "not a BMP"},
      {"a.bmp", FormatKind::Jpeg, "not a JPEG"},
      {"empty", FormatKind::Tiff, "TIFF"},
      {"empty", FormatKind::Jpeg, "not a JPEG"},
      {"header.tif", FormatKind::Tiff, "holds no page"},
      {"text", FormatKind::Bmp, "not a BMP"},
      {"missing", FormatKind::Jpeg, "cannot be opened"},
      {"folder", FormatKind::Bmp, "not a regular file"},
      {"fifo", FormatKind::Jpeg, "not a regular file"},
      {"link.jpg", FormatKind::Jpeg, "cannot be opened"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageCheck check = CheckImage(dir.File(c.name), c.kind);
    EXPECT_FALSE(check.whole());
    EXPECT_NE(check.fault.find(c.fault), std::string::npos) << check.fault;
    EXPECT_TRUE(check.pages.empty());
  }
}

TEST(ImageCheck, PagesAreDescribedWithTheirPixelSizes) {
  EXPECT_EQ(DescribePages({{1275, 1650}}), "1 page, 1275 x 1650 pixels");
  EXPECT_EQ(DescribePages({{1275, 1650}, {1275, 1650}, {1275, 1650}}), "3 pages, 1275 x 1650 pixels");
  EXPECT_EQ(DescribePages({{1275, 1650}, {1650, 1275}}), "2 pages: 1275 x 1650, 1650 x 1275 pixels");
}

}  // namespace
