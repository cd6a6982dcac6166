// Documents and pages through the PDModel table: what opens, what raises,
// and that the host goes on after a raise; page records, boxes, rotations,
// and the file behind a document.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/corpus.h"
#include "tests/support/host_calls.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/viewer/drawing_support.h"
#include "tests/viewer/encrypted_pdf_support.h"

namespace {

using velquin_test::HostEntry;
using velquin_test::ScratchDir;

class Documents : public testing::Test {
 protected:
  void SetUp() override { velquin_test::WriteFile(good_, velquin_test::MakePdf(velquin_test::NumberedPages(3))); }

  int Pages(PDDoc doc) { return HostEntry<PDDocGetNumPagesProc>(host_, kPDModelHFTName, PDDocGetNumPagesSEL)(doc); }
  void Close(PDDoc doc) { velquin_test::CloseDocument(host_, doc); }
  // A page, or null when the host raised.
  PDPage Acquire(PDDoc doc, int index) { return velquin_test::AcquirePage(host_, doc, index); }
  void Release(PDPage page) { velquin_test::ReleasePage(host_, page); }

  // The file cannot be opened, and the host opens a good file afterwards
  // with nothing left behind.
  void ExpectRefusedThenGoesOn(const std::string& path) {
    EXPECT_EQ(velquin_test::OpenThroughHost(host_, path), nullptr) << path;
    EXPECT_EQ(host_.LivePathCount(), 0);
    EXPECT_EQ(host_.OpenDocumentCount(), 0);
    PDDoc doc = velquin_test::OpenThroughHost(host_, good_);
    ASSERT_NE(doc, nullptr) << "after " << path;
    EXPECT_EQ(Pages(doc), 3);
    Close(doc);
    EXPECT_EQ(host_.OpenDocumentCount(), 0);
  }

  viewer::Host host_;
  ScratchDir dir_;
  std::string good_ = dir_.File("good.pdf");
};

struct Unopenable {
  const char* name;
  std::string (*make)(const ScratchDir& dir);
};
void PrintTo(const Unopenable& c, std::ostream* os) { *os << c.name; }

std::string Write(const ScratchDir& dir, const std::string& name, const std::string& bytes) {
  velquin_test::WriteFile(dir.File(name), bytes);
  return dir.File(name);
}

const Unopenable kUnopenable[] = {
    {"Truncated",
     [](const ScratchDir& d) {
       return Write(d, "truncated.pdf", velquin_test::Truncated(velquin_test::MakePdf(velquin_test::NumberedPages(3))));
     }},
    {"Garbage", [](const ScratchDir& d) { return Write(d, "garbage.pdf", velquin_test::Garbage(5000)); }},
    {"Empty", [](const ScratchDir& d) { return Write(d, "empty.pdf", ""); }},
    {"Missing", [](const ScratchDir& d) { return d.File("missing.pdf"); }},
    {"Folder", [](const ScratchDir& d) { return d.Path().string(); }},
    {"UserPassword", [](const ScratchDir& d) { return velquin_test::EncryptedPdf(d, "userpw", "secret", "owner"); }},
};

class Refused : public Documents, public testing::WithParamInterface<Unopenable> {};

TEST_P(Refused, RaisesAndTheHostGoesOn) { ExpectRefusedThenGoesOn(GetParam().make(dir_)); }

INSTANTIATE_TEST_SUITE_P(Fixtures, Refused, testing::ValuesIn(kUnopenable),
                         [](const testing::TestParamInfo<Unopenable>& info) { return info.param.name; });

TEST_F(Documents, TheCorpusFileWithAUserPasswordRaises) {
  VELQUIN_REQUIRE_CORPUS();
  ExpectRefusedThenGoesOn(velquin_test::CorpusFile("pypdf-libreoffice-userpw.pdf"));
}

// A file whose last update is damaged, so that as a whole it holds no page,
// opens as its revision before that update stood, with its pages. Two
// damaged updates in a row go back past both.
TEST_F(Documents, AFileWhoseLastUpdateIsDamagedOpensAsItStoodBefore) {
  const std::string sound = velquin_test::MakePdf(velquin_test::NumberedPages(2));
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"one damaged update", velquin_test::WithDamagedUpdate(sound)},
      {"two damaged updates", velquin_test::WithDamagedUpdate(velquin_test::WithDamagedUpdate(sound))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PDDoc doc = velquin_test::OpenThroughHost(host_, Write(dir_, "updated.pdf", c.bytes));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Pages(doc), 2);
    PDPage page = Acquire(doc, 1);
    ASSERT_NE(page, nullptr);
    ASFixedRect box{};
    HostEntry<PDPageGetMediaBoxProc>(host_, kPDModelHFTName, PDPageGetMediaBoxSEL)(page, &box);
    EXPECT_EQ(box.right, ASInt32ToFixed(612));
    Release(page);
    Close(doc);
  }
}

// The corpus's real-world file whose last update broke its cross references:
// the library alone recovers no page from it.
TEST_F(Documents, TheCorpusFileWithADamagedUpdateOpensWithItsPage) {
  VELQUIN_REQUIRE_CORPUS();
  PDDoc doc = velquin_test::OpenThroughHost(host_, velquin_test::CorpusFile("pdfjs-issue9418-broken-xref.pdf"));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Pages(doc), 1);
  Close(doc);
}

TEST_F(Documents, AFileWithAnOwnerPasswordOnlyOpens) {
  PDDoc doc = velquin_test::OpenThroughHost(host_, velquin_test::EncryptedPdf(dir_, "ownerpw", "", "owner"));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Pages(doc), 2);
  Close(doc);
}

// A sound document may have no pages: it opens, and exports nothing.
TEST_F(Documents, ASoundDocumentWithoutPagesOpens) {
  const std::string path = dir_.File("empty.pdf");
  velquin_test::WriteFile(path, velquin_test::MakePdf({}));
  PDDoc doc = velquin_test::OpenThroughHost(host_, path);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Pages(doc), 0);
  Close(doc);
}

// Damage the library repairs: the file opens with all its pages.
TEST_F(Documents, RepairableCorpusFilesOpen) {
  VELQUIN_REQUIRE_CORPUS();
  const std::pair<const char*, int> files[] = {{"qpdf-enc-r6-ownerpw-only.pdf", 30},
                                               {"derived-broken-xref-sizes.pdf", 3},
                                               {"derived-truncated-geotopo-90pct.pdf", 117},
                                               {"derived-garbage-alphatrans.pdf", 1}};
  for (const auto& [name, pages] : files) {
    PDDoc doc = velquin_test::OpenThroughHost(host_, velquin_test::CorpusFile(name));
    ASSERT_NE(doc, nullptr) << name;
    EXPECT_EQ(Pages(doc), pages) << name;
    Close(doc);
  }
}

TEST_F(Documents, APageIsSharedByItsAcquirersUntilTheLastRelease) {
  PDDoc doc = velquin_test::OpenThroughHost(host_, good_);
  ASSERT_NE(doc, nullptr);
  PDPage first = Acquire(doc, 1);
  PDPage second = Acquire(doc, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(host_.AcquiredPageCount(), 1);
  Release(first);
  EXPECT_EQ(host_.AcquiredPageCount(), 1);
  Release(second);
  EXPECT_EQ(host_.AcquiredPageCount(), 0);
  Close(doc);
}

TEST_F(Documents, APageNumberOutOfRangeRaises) {
  PDDoc doc = velquin_test::OpenThroughHost(host_, good_);
  ASSERT_NE(doc, nullptr);
  for (int index : {-1, 3, 1000}) EXPECT_EQ(Acquire(doc, index), nullptr) << index;
  PDPage last = Acquire(doc, 2);
  EXPECT_NE(last, nullptr);
  Release(last);
  Close(doc);
  // A closed document's handle is no longer one.
  EXPECT_EQ(Acquire(doc, 0), nullptr);
  EXPECT_EQ(Pages(doc), 0);
}

// A page acquired before its document was closed stays usable until it is
// released; then the document goes too.
TEST_F(Documents, ClosingADocumentKeepsItsAcquiredPagesUsable) {
  velquin_test::PdfPage turned = velquin_test::LetterPage();
  turned.rotate = 90;
  velquin_test::WriteFile(good_, velquin_test::MakePdf({turned}));
  PDDoc doc = velquin_test::OpenThroughHost(host_, good_);
  ASSERT_NE(doc, nullptr);
  PDPage page = Acquire(doc, 0);
  Close(doc);
  EXPECT_EQ(host_.OpenDocumentCount(), 0);
  EXPECT_EQ(HostEntry<PDPageGetRotateProc>(host_, kPDModelHFTName, PDPageGetRotateSEL)(page), 90);
  Release(page);
  EXPECT_EQ(host_.AcquiredPageCount(), 0);
}

// A page with a scanned picture: its decoded pixels are what the PDF
// library caches between draws.
velquin_test::PdfPage PageWithPicture(int period) {
  velquin_test::PdfPage page = velquin_test::LetterPage();
  velquin_test::BitImage picture{72, 300, 400, 400, 800, 800, {}};
  const int rowBytes = (picture.columns + 7) / 8;
  picture.bits.assign(static_cast<size_t>(rowBytes) * picture.rows, '\0');
  for (int y = 0; y < picture.rows; ++y)
    for (int x = 0; x < picture.columns; ++x)
      if ((x + y) / period % 2)
        picture.bits[static_cast<size_t>(y) * rowBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
  page.images.push_back(picture);
  return page;
}

// The page drawn whole at 100 dpi, as the bytes of the display's format.
std::vector<uint8_t> DrawWhole(viewer::Host& host, PDPage page) {
  const ASFixedRect box = velquin_test::PageBox(host, page);
  velquin_test::MemoryBitmap bitmap(850, 1100);
  EXPECT_TRUE(velquin_test::DrawThroughHost(
      host, page, bitmap.Dc(), velquin_test::RegionMatrix(host, box, 0, velquin_test::ScaleForDpi(100)), box));
  const win32::BitmapSurface s = bitmap.Surface();
  return std::vector<uint8_t>(s.bits, s.bits + s.stride * static_cast<size_t>(s.height));
}

// What the library cached for a document's pages goes when the document is
// dropped (no later document can find it: each has images of its own),
// and a page of another document still acquired draws as before.
TEST_F(Documents, ADroppedDocumentLeavesNothingCached) {
  const std::string kept = dir_.File("kept.pdf");
  velquin_test::WriteFile(kept, velquin_test::MakePdf({PageWithPicture(3)}));
  velquin_test::WriteFile(good_, velquin_test::MakePdf({PageWithPicture(5)}));
  PDDoc keptDoc = velquin_test::OpenThroughHost(host_, kept);
  ASSERT_NE(keptDoc, nullptr);
  PDPage keptPage = Acquire(keptDoc, 0);
  const std::vector<uint8_t> before = DrawWhole(host_, keptPage);

  PDDoc doc = velquin_test::OpenThroughHost(host_, good_);
  ASSERT_NE(doc, nullptr);
  PDPage page = Acquire(doc, 0);
  DrawWhole(host_, page);
  EXPECT_GT(host_.CachedBytes(), 0u);
  Release(page);
  Close(doc);
  EXPECT_EQ(host_.CachedBytes(), 0u);

  EXPECT_EQ(DrawWhole(host_, keptPage), before);
  Release(keptPage);
  Close(keptDoc);
  EXPECT_EQ(host_.CachedBytes(), 0u);
}

struct BoxCase {
  const char* name;
  int rotate;                                    // as written in the file
  std::optional<std::array<double, 4>> cropBox;  // left bottom right top
  int rotation;                                  // as the host reports it
  std::array<double, 4> box;                     // left top right bottom, as reported
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

const BoxCase kBoxes[] = {
    {"Plain", 0, std::nullopt, 0, {0, 792, 612, 0}},
    {"Rotate90", 90, std::nullopt, 90, {0, 792, 612, 0}},
    {"Rotate180", 180, std::nullopt, 180, {0, 792, 612, 0}},
    {"Rotate270", 270, std::nullopt, 270, {0, 792, 612, 0}},
    {"RotateMinus90", -90, std::nullopt, 270, {0, 792, 612, 0}},
    {"Rotate450", 450, std::nullopt, 90, {0, 792, 612, 0}},
    {"CropBoxInside", 0, std::array<double, 4>{18.5, 36, 594, 756.25}, 0, {18.5, 756.25, 594, 36}},
    {"CropBoxBeyondTheMediaBox", 0, std::array<double, 4>{-50, 100, 700, 900}, 0, {0, 792, 612, 100}},
};

class PageBoxes : public Documents, public testing::WithParamInterface<BoxCase> {};

// The box reported is the visible one: the CropBox within the MediaBox.
TEST_P(PageBoxes, ReportTheVisibleBoxAndTheRotation) {
  const BoxCase& c = GetParam();
  velquin_test::PdfPage page = velquin_test::LetterPage();
  page.rotate = c.rotate;
  page.cropBox = c.cropBox;
  velquin_test::WriteFile(good_, velquin_test::MakePdf({page}));
  PDDoc doc = velquin_test::OpenThroughHost(host_, good_);
  ASSERT_NE(doc, nullptr);
  PDPage p = Acquire(doc, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(HostEntry<PDPageGetRotateProc>(host_, kPDModelHFTName, PDPageGetRotateSEL)(p), c.rotation);
  ASFixedRect box{};
  HostEntry<PDPageGetMediaBoxProc>(host_, kPDModelHFTName, PDPageGetMediaBoxSEL)(p, &box);
  EXPECT_EQ(box.left, ASDoubleToFixed(c.box[0]));
  EXPECT_EQ(box.top, ASDoubleToFixed(c.box[1]));
  EXPECT_EQ(box.right, ASDoubleToFixed(c.box[2]));
  EXPECT_EQ(box.bottom, ASDoubleToFixed(c.box[3]));
  Release(p);
  Close(doc);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PageBoxes, testing::ValuesIn(kBoxes),
                         [](const testing::TestParamInfo<BoxCase>& info) { return info.param.name; });

TEST_F(Documents, TheFileOfADocumentNamesItsPath) {
  PDDoc doc = velquin_test::OpenThroughHost(host_, good_);
  ASSERT_NE(doc, nullptr);
  ASFile file = HostEntry<PDDocGetFileProc>(host_, kPDModelHFTName, PDDocGetFileSEL)(doc);
  ASSERT_NE(file, nullptr);
  ASPathName path = HostEntry<ASFileAcquirePathNameProc>(host_, kAcroSupportHFTName, ASFileAcquirePathNameSEL)(file);
  ASSERT_NE(path, nullptr);
  // The host's path object is its path text.
  EXPECT_EQ(std::filesystem::path(reinterpret_cast<const char*>(path)), std::filesystem::absolute(good_));
  EXPECT_EQ(host_.LivePathCount(), 1);
  const auto fileSys = HostEntry<ASGetDefaultFileSysProc>(host_, kAcroSupportHFTName, ASGetDefaultFileSysSEL)();
  HostEntry<ASFileSysReleasePathProc>(host_, kAcroSupportHFTName, ASFileSysReleasePathSEL)(fileSys, path);
  EXPECT_EQ(host_.LivePathCount(), 0);
  Close(doc);
  EXPECT_EQ(HostEntry<PDDocGetFileProc>(host_, kPDModelHFTName, PDDocGetFileSEL)(doc), nullptr);
}

// Handles the host never gave out are refused, not followed.
TEST_F(Documents, HandlesTheHostDidNotGiveAreRefused) {
  int notADocument = 0;
  PDDoc bogus = reinterpret_cast<PDDoc>(&notADocument);
  EXPECT_EQ(Pages(bogus), 0);
  EXPECT_EQ(Acquire(bogus, 0), nullptr);
  Close(bogus);
  const auto open = HostEntry<PDDocOpenProc>(host_, kPDModelHFTName, PDDocOpenSEL);
  char notAPath[] = "/tmp/not-a-host-path.pdf";
  EXPECT_TRUE(velquin_test::RaisesHostError(
      host_, [&] { open(reinterpret_cast<ASPathName>(notAPath), nullptr, nullptr, false); }));
}

}  // namespace
