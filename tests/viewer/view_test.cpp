// Document views and page views, the page-to-device measure, cursors,
// alerts and modeless dialogs through the AcroView and Win tables.
#include <QWidget>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/viewer/alert.h"
#include "tests/support/host_calls.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

using velquin_test::HostEntry;

// Writes a fresh three-page PDF for each test and checks what the host answers about it, mostly
// through entries looked up by table name and selector, as a plug-in reaches them. A test opens a
// view, gets its page view from it, and asks that for page, zoom or device size. Opening, closing
// and turning pages also go straight to the host object, so a change made on one side is observed
// from the other. The cursor, alert and dialog tests need no document.
class Views : public testing::Test {
 protected:
  void SetUp() override {
    velquin_test::PdfPage turned = velquin_test::LetterPage();
    // The middle page alone is turned, so page indices 0 and 1 give the measuring test one upright
    // and one turned page.
    turned.rotate = 90;
    velquin_test::WriteFile(pdf_,
                            velquin_test::MakePdf({velquin_test::LetterPage(), turned, velquin_test::LetterPage()}));
  }

  AVDoc Active() { return HostEntry<AVAppGetActiveDocProc>(host_, kAcroViewHFTName, AVAppGetActiveDocSEL)(); }
  AVPageView PageView(AVDoc doc) {
    return HostEntry<AVDocGetPageViewProc>(host_, kAcroViewHFTName, AVDocGetPageViewSEL)(doc);
  }
  // The width and height of a page rectangle in device pixels.
  std::pair<int, int> Measure(AVPageView view, const ASFixedRect& rect) {
    AVDevRect device{};
    HostEntry<AVPageViewRectToDeviceProc>(host_, kAcroViewHFTName, AVPageViewRectToDeviceSEL)(view, &rect, &device);
    // The device edges must come back in order whatever the page's rotation; otherwise the
    // differences below would be negative.
    EXPECT_LE(device.left, device.right);
    EXPECT_LE(device.top, device.bottom);
    return {device.right - device.left, device.bottom - device.top};
  }

  viewer::Host host_;
  velquin_test::ScratchDir dir_;
  // Must stay declared after dir_, whose File() its initialiser calls.
  std::string pdf_ = dir_.File("three.pdf");
};

TEST_F(Views, NoDocumentIsActiveAtFirst) { EXPECT_EQ(Active(), nullptr); }

TEST_F(Views, AnOpenedViewIsActiveAndShowsItsDocument) {
  PDDoc doc = velquin_test::OpenThroughHost(host_, pdf_);
  ASSERT_NE(doc, nullptr);
  AVDoc view = HostEntry<AVDocOpenFromPDDocProc>(host_, kAcroViewHFTName, AVDocOpenFromPDDocSEL)(doc, nullptr);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Active(), view);
  EXPECT_EQ(HostEntry<AVDocGetPDDocProc>(host_, kAcroViewHFTName, AVDocGetPDDocSEL)(view), doc);
  AVPageView pageView = PageView(view);
  ASSERT_NE(pageView, nullptr);
  // This call takes no zoom or page, so the view starts at 100 % on the first page.
  EXPECT_EQ(HostEntry<AVPageViewGetZoomProc>(host_, kAcroViewHFTName, AVPageViewGetZoomSEL)(pageView), fixedOne);
  EXPECT_EQ(HostEntry<AVPageViewGetPageNumProc>(host_, kAcroViewHFTName, AVPageViewGetPageNumSEL)(pageView), 0);
  // The view owns the document now: closing the view closes it.
  host_.CloseDocumentView(view);
  EXPECT_EQ(Active(), nullptr);
  EXPECT_EQ(host_.OpenDocumentCount(), 0);
}

TEST_F(Views, TheLastOpenedViewIsActiveUntilItCloses) {
  AVDoc first = host_.OpenDocumentView(pdf_, fixedOne, 0, nullptr);
  AVDoc second = host_.OpenDocumentView(pdf_, fixedOne, 1, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Active(), second);
  host_.CloseDocumentView(second);
  // Closing the active view hands activity back to the earlier one, although both show the same
  // file.
  EXPECT_EQ(Active(), first);
}

TEST_F(Views, AFileThatCannotBeOpenedSaysWhy) {
  std::string error;
  EXPECT_EQ(host_.OpenDocumentView(dir_.File("missing.pdf"), fixedOne, 0, &error), nullptr);
  EXPECT_EQ(error, "there is no such file");
  velquin_test::WriteFile(dir_.File("garbage.pdf"), velquin_test::Garbage(300));
  // The same string is passed again, so the new reason must replace the old one, not be appended
  // to it.
  EXPECT_EQ(host_.OpenDocumentView(dir_.File("garbage.pdf"), fixedOne, 0, &error), nullptr);
  EXPECT_EQ(error, "it is not a PDF file, or it is damaged beyond repair");
  EXPECT_EQ(Active(), nullptr);
}

TEST_F(Views, ThePageShownStaysInRange) {
  // Pages count from 0, so 99 is past the end of three pages and opening settles on the last,
  // index 2.
  AVDoc view = host_.OpenDocumentView(pdf_, fixedOne, 99, nullptr);
  AVPageView pageView = PageView(view);
  const auto pageNum = HostEntry<AVPageViewGetPageNumProc>(host_, kAcroViewHFTName, AVPageViewGetPageNumSEL);
  EXPECT_EQ(pageNum(pageView), 2);
  host_.SetPageNum(pageView, 1);
  EXPECT_EQ(pageNum(pageView), 1);
  // Index 3 is one past the end. Unlike opening, turning to a page out of range is ignored, so
  // page 1 stays instead of becoming 2.
  host_.SetPageNum(pageView, 3);
  EXPECT_EQ(pageNum(pageView), 1);
}

struct ZoomCase {
  double percent;
  int inch;  // device pixels of a one-inch square
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ZoomCase; failures then show the percentage, not raw bytes.
void PrintTo(const ZoomCase& c, std::ostream* os) { *os << c.percent << " %"; }

class OneInch : public Views, public testing::WithParamInterface<ZoomCase> {};

// 72 device pixels per inch at 100 %: a one-inch square measures 72 x zoom
// pixels, rounded, on an upright page and a turned one alike.
TEST_P(OneInch, MeasuresSeventyTwoTimesTheZoom) {
  // Percent to 16.16 fixed point, rounded to nearest. The product is a double, so no fraction is
  // lost before the 0.5 is added: 90 gives 58982.4, stored as 58982, and 72 x 0.9 = 64.8 pixels is
  // expected as 65.
  const ASFixed zoom = static_cast<ASFixed>(GetParam().percent * fixedOne / 100 + 0.5);
  for (int page : {0, 1}) {
    AVDoc view = host_.OpenDocumentView(pdf_, zoom, page, nullptr);
    // Left, top, right, bottom: page coordinates run upwards, so top is 72 and bottom 0, while
    // device rows run downwards.
    const auto [w, h] = Measure(PageView(view), {0, ASInt32ToFixed(72), ASInt32ToFixed(72), 0});
    EXPECT_EQ(w, GetParam().inch) << "page " << page;
    EXPECT_EQ(h, GetParam().inch) << "page " << page;
    // Anywhere on the page.
    const auto [w2, h2] = Measure(PageView(view), {ASDoubleToFixed(100.3), ASDoubleToFixed(472.7),
                                                   ASDoubleToFixed(172.3), ASDoubleToFixed(400.7)});
    // Still 72 units a side, but with fractional corners. Rounding each edge by itself could make
    // a 64.8 pixel side 64 (0.6 to 65.4 becomes 1 to 65), so the size must not depend on the
    // position.
    EXPECT_EQ(w2, GetParam().inch);
    EXPECT_EQ(h2, GetParam().inch);
    host_.CloseDocumentView(view);
  }
}

INSTANTIATE_TEST_SUITE_P(Zooms, OneInch,
                         testing::Values(ZoomCase{100, 72}, ZoomCase{90, 65}, ZoomCase{50, 36}, ZoomCase{150, 108},
                                         ZoomCase{33.3333, 24}, ZoomCase{400, 288}),
                         [](const testing::TestParamInfo<ZoomCase>& info) {
                           // Test names may hold no dot, so 33.3333 becomes Percent33. Two cases
                           // with the same whole percentage would clash.
                           return "Percent" + std::to_string(static_cast<int>(info.param.percent));
                         });

TEST_F(Views, TheWaitCursorIsTheOnlyStandardCursor) {
  const auto standard = HostEntry<AVSysGetStandardCursorProc>(host_, kAcroViewHFTName, AVSysGetStandardCursorSEL);
  const auto set = HostEntry<AVSysSetCursorProc>(host_, kAcroViewHFTName, AVSysSetCursorSEL);
  AVCursor wait = standard(kWaitCursorId);
  ASSERT_NE(wait, nullptr);
  // An unknown id yields null, not a fallback cursor.
  EXPECT_EQ(standard(kWaitCursorId + 1), nullptr);
  set(wait);
  EXPECT_EQ(host_.CurrentCursor(), wait);
  set(nullptr);
  EXPECT_EQ(host_.CurrentCursor(), nullptr);
}

TEST_F(Views, AlertsGoToTheHookWithTheirButtons) {
  std::vector<viewer::AlertRecord> shown;
  // The hook holds a reference to shown, so it must be removed before this test returns.
  viewer::SetAlertHook([&](const viewer::AlertRecord& a) {
    shown.push_back(a);
    return 2;
  });
  const auto alert = HostEntry<AVAlertProc>(host_, kAcroViewHFTName, AVAlertSEL);
  EXPECT_EQ(alert(2, "Go on?", "Yes", "No", nullptr, true), 2);
  // The answer is still 2 with no second button: the hook's value is passed back unchanged.
  EXPECT_EQ(alert(1, "Plain", nullptr, nullptr, nullptr, false), 2);
  // Removed before the assertion below, which would leave the test early on failure with the hook
  // still set.
  viewer::SetAlertHook({});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].iconType, 2);
  EXPECT_EQ(shown[0].message, "Go on?");
  // The null third button is left out of the list, not recorded as an empty label.
  EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"Yes", "No"}));
  EXPECT_TRUE(shown[0].beep);
  // No button given: a single "OK".
  EXPECT_EQ(shown[1].buttons, std::vector<std::string>{"OK"});
}

TEST_F(Views, HeadlessAlertsAreAnsweredWithTheFirstButton) {
  const auto alert = HostEntry<AVAlertProc>(host_, kAcroViewHFTName, AVAlertSEL);
  testing::internal::CaptureStderr();
  const ASInt32 answer = alert(1, "Error getting the help file", "OK", nullptr, nullptr, false);
  // Capturing ends before the checks, so their own output cannot mix with the alert's text.
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(printed, "velquin-viewer: Error getting the help file\n");
}

TEST_F(Views, ModelessDialogsAreKeptWhileHandedOver) {
  QWidget dialog;
  void* handle = &dialog;
  const auto hand = HostEntry<WinAppRegisterModelessDialogProc>(host_, kWinHFTName, WinAppRegisterModelessDialogSEL);
  const auto take =
      HostEntry<WinAppUnRegisterModelessDialogProc>(host_, kWinHFTName, WinAppUnRegisterModelessDialogSEL);
  EXPECT_TRUE(hand(handle));
  EXPECT_EQ(host_.ModelessDialogs().count(handle), 1u);
  EXPECT_TRUE(take(handle));
  EXPECT_TRUE(host_.ModelessDialogs().empty());
  // A handle already taken back is reported as unknown, and null is never accepted.
  EXPECT_FALSE(take(handle));
  EXPECT_FALSE(hand(nullptr));
}

}  // namespace
