// The window's page: what it shows against the host's own drawing of the
// page at the page view's zoom, and page navigation and zoom, which go into
// the page view where the engine reads them.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/process_state.h"
#include "tests/support/child_process.h"
#include "tests/support/host_calls.h"
#include "tests/support/pdf_fixture.h"
#include "tests/viewer/window_support.h"

namespace {

using velquin_test::HostEntry;

// The window and the reference are drawn by the same code through matrices
// that differ only in the fixed-point rounding of the engine's: antialiased
// edges may differ by a few levels, nothing else.
constexpr int kChannelTolerance = 24;
constexpr double kMaxFractionOver = 0.002;

ASFixed Percent(double percent) { return static_cast<ASFixed>(std::lround(percent * fixedOne / 100)); }

// The host's own drawing of a page of the sample at a zoom, as the engine
// draws a page for export: through PDPageDrawContentsToWindow with the
// engine's matrix for the page's rotation at a scale of the zoom, into a
// bitmap of the display's format.
velquin_test::Picture HostRender(viewer::Host& host, int pageNum, ASFixed zoom, int width, int height) {
  PDDoc doc = velquin_test::OpenThroughHost(host, VELQUIN_SAMPLE_PDF);
  EXPECT_NE(doc, nullptr);
  if (!doc) return {};
  PDPage page = HostEntry<PDDocAcquirePageProc>(host, kPDModelHFTName, PDDocAcquirePageSEL)(doc, pageNum);
  const ASFixedRect box = velquin_test::PageBox(host, page);
  const ASFixedMatrix m = velquin_test::RegionMatrix(host, box, velquin_test::PageRotation(host, page), zoom);
  velquin_test::MemoryBitmap bitmap(width, height);
  bitmap.FillBytes(0x55);
  EXPECT_TRUE(velquin_test::DrawThroughHost(host, page, bitmap.Dc(), m, box));
  HostEntry<PDPageReleaseProc>(host, kPDModelHFTName, PDPageReleaseSEL)(page);
  HostEntry<PDDocCloseProc>(host, kPDModelHFTName, PDDocCloseSEL)(doc);
  return bitmap.ToRgb();
}

struct ShownCase {
  int pageNum;     // from 0
  double percent;  // the page view's zoom
  int width;       // the page's size in device pixels at that zoom
  int height;
};
void PrintTo(const ShownCase& c, std::ostream* os) { *os << "page " << c.pageNum + 1 << " at " << c.percent << " %"; }

class WindowShows : public velquin_test::WindowTest, public testing::WithParamInterface<ShownCase> {};

// US letter is 612 x 792 points; the second page is turned by /Rotate 90.
TEST_P(WindowShows, ThePageAsTheHostDrawsItAtTheZoom) {
  const ShownCase c = GetParam();
  ASSERT_NE(OpenSample(Percent(c.percent), c.pageNum), nullptr);
  const QImage shown = GrabPage();
  ASSERT_EQ(shown.width(), c.width);
  ASSERT_EQ(shown.height(), c.height);
  const velquin_test::Picture reference = HostRender(host_, c.pageNum, Zoom(), c.width, c.height);
  const velquin_test::Difference d = velquin_test::Compare(velquin_test::ToRgb(shown), reference, kChannelTolerance);
  EXPECT_LE(d.fractionOver, kMaxFractionOver) << "largest difference " << d.maxChannel;
}

INSTANTIATE_TEST_SUITE_P(Pages, WindowShows,
                         testing::Values(ShownCase{0, 100, 612, 792}, ShownCase{1, 150, 1188, 918},
                                         ShownCase{2, 50, 306, 396}, ShownCase{0, 33.3333, 204, 264},
                                         ShownCase{1, 250, 1980, 1530}),
                         [](const testing::TestParamInfo<ShownCase>& info) {
                           return "Page" + std::to_string(info.param.pageNum + 1) + "Percent" +
                                  std::to_string(static_cast<int>(info.param.percent));
                         });

using Window = velquin_test::WindowTest;

// A tile of the window is a compatible bitmap too: one of the size of a call
// drawn ahead takes that drawing as its memory, yet shows only the page it
// draws; the plug-in's call that was guessed is then drawn in place.
TEST_F(Window, ATileThatTookADrawingAheadShowsItsOwnPage) {
  if (win32::DisplayDepth() != 32) GTEST_SKIP() << "only 32-bit bitmaps take a drawing ahead as their memory";
  ASSERT_NE(OpenSample(fixedOne, 0), nullptr);  // page 1 at 100 %: its first tile is 512 x 512
  PDDoc doc = velquin_test::OpenThroughHost(host_, VELQUIN_SAMPLE_PDF);
  ASSERT_NE(doc, nullptr);
  const auto acquire = HostEntry<PDDocAcquirePageProc>(host_, kPDModelHFTName, PDDocAcquirePageSEL);
  const auto release = HostEntry<PDPageReleaseProc>(host_, kPDModelHFTName, PDPageReleaseSEL);
  PDPage first = acquire(doc, 0);
  PDPage second = acquire(doc, 1);  // acquired: drawn ahead whatever its turn
  const ASFixedRect box = velquin_test::PageBox(host_, first);
  const ASFixedMatrix m = velquin_test::RegionMatrix(host_, box, velquin_test::PageRotation(host_, first), fixedOne);
  {
    velquin_test::MemoryBitmap bitmap(512, 512);
    EXPECT_TRUE(velquin_test::DrawThroughHost(host_, first, bitmap.Dc(), m, box));
  }
  ASSERT_TRUE(host_.HoldsAheadDrawing()) << "the second page is drawn ahead into 512 x 512";
  const QImage shown = GrabPage();
  {
    velquin_test::MemoryBitmap guessed(512, 512);
    EXPECT_TRUE(velquin_test::DrawThroughHost(host_, second, guessed.Dc(), m, box));
  }
  EXPECT_EQ(host_.DrawsTakenFromAhead(), 0) << "a call took what a tile drew into";
  release(first);
  release(second);
  HostEntry<PDDocCloseProc>(host_, kPDModelHFTName, PDDocCloseSEL)(doc);
  const velquin_test::Picture reference = HostRender(host_, 0, fixedOne, shown.width(), shown.height());
  const velquin_test::Difference d = velquin_test::Compare(velquin_test::ToRgb(shown), reference, kChannelTolerance);
  EXPECT_LE(d.fractionOver, kMaxFractionOver) << "largest difference " << d.maxChannel;
}

// At a device pixel ratio above 1 (a scale factor, a high-density screen)
// the page is drawn in the screen's own pixels, as the host draws it at the
// zoom times the ratio, not at the zoom and scaled up; the page view, which
// the plug-in exports through, keeps its zoom. The ratio is the one
// QT_SCALE_FACTOR sets (1 without it): the test below runs this one again
// at 2.
TEST_F(Window, ThePageIsDrawnAtTheDevicePixelRatio) {
  const char* factor = std::getenv("QT_SCALE_FACTOR");
  const double ratio = factor ? std::atof(factor) : 1;
  const struct {
    int pageNum;
    double percent;
    QSize size;  // in the widget's own pixels
  } cases[] = {{0, 100, {612, 792}}, {1, 150, {1188, 918}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pageNum);
    ASSERT_NE(OpenSample(Percent(c.percent), c.pageNum), nullptr);
    EXPECT_EQ(Zoom(), Percent(c.percent));
    EXPECT_DOUBLE_EQ(PageWidget()->devicePixelRatioF(), ratio);
    EXPECT_EQ(PageWidget()->size(), c.size);
    const QImage shown = GrabPage();
    ASSERT_EQ(shown.size(), c.size * ratio);
    const velquin_test::Picture reference =
        HostRender(host_, c.pageNum, Percent(c.percent * ratio), shown.width(), shown.height());
    const velquin_test::Difference d = velquin_test::Compare(velquin_test::ToRgb(shown), reference, kChannelTolerance);
    EXPECT_LE(d.fractionOver, kMaxFractionOver) << "largest difference " << d.maxChannel;
  }
}

TEST(WindowScaled, ThePageIsDrawnAtTheDevicePixelRatioOfScaleFactorTwo) {
  const velquin_test::ScopedEnv scale("QT_SCALE_FACTOR", "2");
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string printed;
  EXPECT_EQ(velquin_test::RunProgram({self, "--gtest_filter=Window.ThePageIsDrawnAtTheDevicePixelRatio"}, &printed), 0)
      << printed;
  EXPECT_NE(printed.find("[  PASSED  ] 1 test."), std::string::npos) << printed;
}

// Page 1 of the sample at 100 %: red, green and blue squares of 144
// points whose top edge is 168 points below the page's top, on white.
TEST_F(Window, ThePagesColoursStandWhereThePageHasThem) {
  ASSERT_NE(OpenSample(), nullptr);
  const QImage shown = GrabPage();
  struct Spot {
    int x, y;
    QRgb colour;
  };
  for (const Spot& s :
       {Spot{144, 240, qRgb(255, 0, 0)}, Spot{306, 240, qRgb(0, 255, 0)}, Spot{468, 240, qRgb(0, 0, 255)},
        Spot{306, 700, qRgb(255, 255, 255)}, Spot{5, 5, qRgb(255, 255, 255)}})
    EXPECT_EQ(shown.pixel(s.x, s.y) & 0xFFFFFF, s.colour & 0xFFFFFF) << s.x << ", " << s.y;
}

TEST_F(Window, NextAndPreviousTurnThePageViewAndThePicture) {
  ASSERT_NE(OpenSample(), nullptr);
  const QImage first = GrabPage();
  QAction* next = Action("nextPage");
  QAction* previous = Action("previousPage");
  EXPECT_FALSE(previous->isEnabled());
  next->trigger();
  EXPECT_EQ(PageNum(), 1);
  // The second page is turned: landscape.
  EXPECT_EQ(GrabPage().size(), QSize(792, 612));
  next->trigger();
  EXPECT_EQ(PageNum(), 2);
  EXPECT_FALSE(next->isEnabled());
  next->trigger();
  EXPECT_EQ(PageNum(), 2);
  previous->trigger();
  previous->trigger();
  EXPECT_EQ(PageNum(), 0);
  EXPECT_EQ(GrabPage(), first);
}

TEST_F(Window, ThePageNumberBoxGoesToAPage) {
  ASSERT_NE(OpenSample(), nullptr);
  auto* box = window_->findChild<QSpinBox*>("pageNumber");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->value(), 1);
  EXPECT_EQ(box->maximum(), 3);
  box->setValue(3);
  EXPECT_EQ(PageNum(), 2);
  Action("previousPage")->trigger();
  EXPECT_EQ(box->value(), 2);
}

TEST_F(Window, PageUpAndPageDownTurnThePage) {
  ASSERT_NE(OpenSample(), nullptr);
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  QWidget* target = window_->findChild<QScrollArea*>();
  ASSERT_NE(target, nullptr);
  target->setFocus();
  QTest::keyClick(target, Qt::Key_PageDown);
  EXPECT_EQ(PageNum(), 1);
  QTest::keyClick(target, Qt::Key_PageDown);
  EXPECT_EQ(PageNum(), 2);
  QTest::keyClick(target, Qt::Key_PageUp);
  EXPECT_EQ(PageNum(), 1);
}

TEST_F(Window, ZoomInAndOutStepTheZoomOfThePageViewAndThePicture) {
  ASSERT_NE(OpenSample(), nullptr);
  Action("zoomIn")->trigger();
  EXPECT_EQ(Zoom(), Percent(125));
  EXPECT_EQ(GrabPage().size(), QSize(765, 990));
  Action("zoomOut")->trigger();
  Action("zoomOut")->trigger();
  EXPECT_EQ(Zoom(), Percent(75));
  EXPECT_EQ(GrabPage().size(), QSize(459, 594));
  // Between two steps, the next one either way.
  ASSERT_NE(OpenSample(Percent(90)), nullptr);
  Action("zoomIn")->trigger();
  EXPECT_EQ(Zoom(), Percent(100));
  ASSERT_NE(OpenSample(Percent(90)), nullptr);
  Action("zoomOut")->trigger();
  EXPECT_EQ(Zoom(), Percent(75));
}

TEST_F(Window, ZoomStopsAtItsLimits) {
  ASSERT_NE(OpenSample(Percent(6400)), nullptr);
  EXPECT_FALSE(Action("zoomIn")->isEnabled());
  ASSERT_NE(OpenSample(Percent(5)), nullptr);
  EXPECT_FALSE(Action("zoomOut")->isEnabled());
  auto* box = window_->findChild<QDoubleSpinBox*>("zoom");
  ASSERT_NE(box, nullptr);
  box->setValue(100000);
  EXPECT_EQ(Zoom(), Percent(6400));
}

TEST_F(Window, TheZoomBoxSetsThePageViewsZoom) {
  ASSERT_NE(OpenSample(), nullptr);
  auto* box = window_->findChild<QDoubleSpinBox*>("zoom");
  ASSERT_NE(box, nullptr);
  EXPECT_DOUBLE_EQ(box->value(), 100);
  box->setValue(200);
  EXPECT_EQ(Zoom(), Percent(200));
  EXPECT_EQ(GrabPage().size(), QSize(1224, 1584));
  Action("zoomIn")->trigger();
  EXPECT_DOUBLE_EQ(box->value(), 300);
}

TEST_F(Window, FitWidthMakesThePageAsWideAsTheScrollArea) {
  ASSERT_NE(OpenSample(), nullptr);
  auto* scroll = window_->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  Action("fitWidth")->trigger();
  QApplication::processEvents();
  const int room = scroll->maximumViewportSize().width() - scroll->verticalScrollBar()->sizeHint().width();
  EXPECT_NEAR(PageWidget()->width(), room, 1);
  EXPECT_NEAR(ASFixedToDouble(Zoom()) * 612, room, 1);
  // The page is taller than the area: all of its width shows, no
  // horizontal scrolling.
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
}

// A page far larger than any bitmap the window would make whole: what
// shows is drawn in tiles, and a tile deep inside is the page's.
TEST_F(Window, AHighZoomDrawsWhatShows) {
  ASSERT_NE(OpenSample(Percent(6400)), nullptr);
  EXPECT_EQ(PageWidget()->size(), QSize(39168, 50688));
  // Inside the red square: 72 to 216 points from the left, 168 to 312 from
  // the top.
  auto* scroll = window_->findChild<QScrollArea*>();
  scroll->horizontalScrollBar()->setValue(100 * 64);
  scroll->verticalScrollBar()->setValue(200 * 64);
  QApplication::processEvents();
  const QImage part = scroll->viewport()->grab().toImage();
  ASSERT_FALSE(part.isNull());
  EXPECT_EQ(part.pixel(part.width() / 2, part.height() / 2) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(Window, APageThatCannotBeDrawnCompletelyIsReported) {
  velquin_test::PdfPage damaged = velquin_test::LetterPage();
  damaged.damagedContent = true;
  const std::string pdf = dir_.File("damaged.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf({velquin_test::LetterPage(), damaged}));
  ASSERT_NE(viewer::OpenForUser(host_, pdf, fixedOne, 0), nullptr);
  GrabPage();
  EXPECT_EQ(window_->statusBar()->currentMessage(), "");
  Action("nextPage")->trigger();
  GrabPage();
  EXPECT_EQ(window_->statusBar()->currentMessage(), "Page 2 cannot be drawn completely.");
  Action("previousPage")->trigger();
  EXPECT_EQ(window_->statusBar()->currentMessage(), "");
}

TEST_F(Window, ADocumentWithoutPagesShowsNoPage) {
  const std::string pdf = dir_.File("empty.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf({}));
  ASSERT_NE(viewer::OpenForUser(host_, pdf, fixedOne, 3), nullptr);
  EXPECT_EQ(PageNum(), 0);
  EXPECT_EQ(PageWidget()->size(), QSize(0, 0));
  EXPECT_FALSE(Action("nextPage")->isEnabled());
  EXPECT_FALSE(Action("previousPage")->isEnabled());
  EXPECT_FALSE(Action("fitWidth")->isEnabled());
  EXPECT_FALSE(window_->findChild<QSpinBox*>("pageNumber")->isEnabled());
  EXPECT_EQ(host_.AcquiredPageCount(), 0);
}

// The window holds the page it shows, and only that one.
TEST_F(Window, OnlyThePageShownIsHeld) {
  ASSERT_NE(OpenSample(), nullptr);
  EXPECT_EQ(host_.AcquiredPageCount(), 1);
  Action("nextPage")->trigger();
  EXPECT_EQ(host_.AcquiredPageCount(), 1);
  windows_.reset();
  EXPECT_EQ(host_.AcquiredPageCount(), 0);
}

}  // namespace
