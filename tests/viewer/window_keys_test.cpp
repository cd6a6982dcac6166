// The window's keys and wheel over the page, each rule a row: where the
// page view and the scroll area stand before, the key or the wheel's turn,
// and where they stand after, in the page view as the engine reads it.
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <ostream>

#include <gtest/gtest.h>

#include "tests/viewer/window_support.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 400;

ASFixed Percent(double percent) { return static_cast<ASFixed>(std::lround(percent * fixedOne / 100)); }

// Where the vertical scroll bar stands: at the page's top, at its bottom,
// a screen down from the top, a screen up from the bottom, or elsewhere
// between (after a wheel's ordinary scrolling).
enum class At { Top, Bottom, ScreenDown, ScreenUp, Between };

const char* Name(At at) {
  switch (at) {
    case At::Top:
      return "top";
    case At::Bottom:
      return "bottom";
    case At::ScreenDown:
      return "a screen down";
    case At::ScreenUp:
      return "a screen up";
    case At::Between:
      return "between";
  }
  return "?";
}

class WindowInput : public velquin_test::WindowTest {
 protected:
  void SetUp() override {
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    // Small enough that every page of the sample at 150 % is taller than
    // two screens.
    window_->resize(kWidth, kHeight);
    scroll_ = window_->findChild<QScrollArea*>();
    ASSERT_NE(scroll_, nullptr);
    scroll_->setFocus();
  }

  // The sample at a zoom on a 0-based page, the scroll bar at the top or
  // at the bottom.
  void Start(int pageNum, At at, double percent = 150) {
    ASSERT_NE(OpenSample(Percent(percent), pageNum), nullptr);
    QApplication::processEvents();
    QScrollBar* bar = scroll_->verticalScrollBar();
    ASSERT_GT(bar->maximum(), bar->pageStep()) << "the page must be taller than two screens' worth of scrolling";
    bar->setValue(at == At::Bottom ? bar->maximum() : 0);
  }

  // Where the scroll bar stands now.
  At Where() const {
    const QScrollBar* bar = scroll_->verticalScrollBar();
    const int value = bar->value();
    if (value == 0) return At::Top;
    if (value == bar->maximum()) return At::Bottom;
    if (value == bar->pageStep()) return At::ScreenDown;
    if (value == bar->maximum() - bar->pageStep()) return At::ScreenUp;
    return At::Between;
  }

  // A turn of the wheel over the middle of the scroll area, delivered to
  // the area's viewport, or to the page widget there when onThePage.
  void Wheel(int angle, Qt::KeyboardModifiers modifiers, bool onThePage = false) {
    QWidget* viewport = scroll_->viewport();
    QWidget* receiver = onThePage ? PageWidget() : viewport;
    const QPointF local = receiver->mapFrom(viewport, QPointF(viewport->width() / 2.0, viewport->height() / 2.0));
    QWheelEvent event(local, receiver->mapToGlobal(local), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(receiver, &event);
    QApplication::processEvents();
  }

  QScrollArea* scroll_ = nullptr;
};

struct KeyCase {
  const char* rule;
  int pageNum;  // from 0; the sample has three pages
  At at;
  double percent;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  int pageAfter;
  At atAfter;
  double percentAfter;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.rule; }

class WindowKeys : public WindowInput, public testing::WithParamInterface<KeyCase> {};

TEST_P(WindowKeys, MoveThePageViewAsTheRuleSays) {
  const KeyCase c = GetParam();
  Start(c.pageNum, c.at, c.percent);
  QTest::keyClick(scroll_, c.key, c.modifiers);
  EXPECT_EQ(PageNum(), c.pageAfter);
  EXPECT_STREQ(Name(Where()), Name(c.atAfter));
  EXPECT_EQ(Zoom(), Percent(c.percentAfter));
}

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

INSTANTIATE_TEST_SUITE_P(
    Rules, WindowKeys,
    testing::Values(
        KeyCase{"Home goes to the first page", 2, At::Bottom, 150, Qt::Key_Home, kNone, 0, At::Top, 150},
        KeyCase{"Home on the first page goes to its top", 0, At::Bottom, 150, Qt::Key_Home, kNone, 0, At::Top, 150},
        KeyCase{"End on the last page goes to its end", 2, At::Top, 150, Qt::Key_End, kNone, 2, At::Bottom, 150},
        KeyCase{"Ctrl+Home goes to the first page", 1, At::Top, 150, Qt::Key_Home, kCtrl, 0, At::Top, 150},
        KeyCase{"End goes to the last page's end", 0, At::Top, 150, Qt::Key_End, kNone, 2, At::Bottom, 150},
        KeyCase{"Ctrl+End goes to the last page's end", 1, At::Bottom, 150, Qt::Key_End, kCtrl, 2, At::Bottom, 150},
        KeyCase{"Space scrolls a screen down", 0, At::Top, 150, Qt::Key_Space, kNone, 0, At::ScreenDown, 150},
        KeyCase{"Space at the page's end goes on to the next page", 0, At::Bottom, 150, Qt::Key_Space, kNone, 1,
                At::Top, 150},
        KeyCase{"Space at the last page's end stays", 2, At::Bottom, 150, Qt::Key_Space, kNone, 2, At::Bottom, 150},
        KeyCase{"Shift+Space scrolls a screen up", 0, At::Bottom, 150, Qt::Key_Space, kShift, 0, At::ScreenUp, 150},
        KeyCase{"Shift+Space at the page's start goes back to the previous page's end", 1, At::Top, 150, Qt::Key_Space,
                kShift, 0, At::Bottom, 150},
        KeyCase{"Shift+Space at the first page's start stays", 0, At::Top, 150, Qt::Key_Space, kShift, 0, At::Top, 150},
        KeyCase{"Ctrl+0 is 100 %", 0, At::Top, 200, Qt::Key_0, kCtrl, 0, At::Top, 100},
        KeyCase{"Ctrl+= zooms in", 0, At::Top, 150, Qt::Key_Equal, kCtrl, 0, At::Top, 200},
        KeyCase{"Ctrl++ zooms in", 0, At::Top, 150, Qt::Key_Plus, kCtrl, 0, At::Top, 200},
        KeyCase{"Ctrl+- zooms out", 0, At::Top, 150, Qt::Key_Minus, kCtrl, 0, At::Top, 125},
        KeyCase{"Page Down turns the page", 0, At::Bottom, 150, Qt::Key_PageDown, kNone, 1, At::Top, 150},
        KeyCase{"Page Up turns the page back", 1, At::Bottom, 150, Qt::Key_PageUp, kNone, 0, At::Top, 150}),
    [](const testing::TestParamInfo<KeyCase>& info) { return "Rule" + std::to_string(info.index); });

struct WheelCase {
  const char* rule;
  int pageNum;
  At at;
  int angle;  // eighths of a degree: 120 is a notch, away from the user (up) when positive
  Qt::KeyboardModifiers modifiers;
  int pageAfter;
  At atAfter;
  double percentAfter;
};
void PrintTo(const WheelCase& c, std::ostream* os) { *os << c.rule; }

class WindowWheel : public WindowInput, public testing::WithParamInterface<WheelCase> {};

TEST_P(WindowWheel, MovesThePageViewAsTheRuleSays) {
  const WheelCase c = GetParam();
  Start(c.pageNum, c.at);
  Wheel(c.angle, c.modifiers);
  EXPECT_EQ(PageNum(), c.pageAfter);
  EXPECT_STREQ(Name(Where()), Name(c.atAfter));
  EXPECT_EQ(Zoom(), Percent(c.percentAfter));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, WindowWheel,
    testing::Values(
        WheelCase{"the wheel down scrolls the page", 0, At::Top, -120, kNone, 0, At::Between, 150},
        WheelCase{"the wheel up scrolls the page", 0, At::Bottom, 120, kNone, 0, At::Between, 150},
        WheelCase{"the wheel down past the page's end goes on to the next page", 0, At::Bottom, -120, kNone, 1, At::Top,
                  150},
        WheelCase{"the wheel up before the page's start goes back to the previous page's end", 1, At::Top, 120, kNone,
                  0, At::Bottom, 150},
        WheelCase{"the wheel down past the last page's end stays", 2, At::Bottom, -120, kNone, 2, At::Bottom, 150},
        WheelCase{"the wheel up before the first page's start stays", 0, At::Top, 120, kNone, 0, At::Top, 150},
        WheelCase{"a small step past the end does not turn the page yet", 0, At::Bottom, -30, kNone, 0, At::Bottom,
                  150},
        WheelCase{"Ctrl with the wheel up zooms in", 0, At::Top, 120, kCtrl, 0, At::Top, 200},
        WheelCase{"Ctrl with the wheel down zooms out", 0, At::Top, -120, kCtrl, 0, At::Top, 125},
        WheelCase{"Ctrl with the wheel two notches zooms two steps", 0, At::Top, 240, kCtrl, 0, At::Top, 300}),
    [](const testing::TestParamInfo<WheelCase>& info) { return "Rule" + std::to_string(info.index); });

// A touchpad's small steps past the end add up to a notch's worth before
// the page turns; a step back the other way starts the count again.
TEST_F(WindowInput, SmallWheelStepsPastTheEndTurnThePageOnceTheyMakeANotch) {
  Start(0, At::Bottom);
  for (int i = 0; i < 3; ++i) Wheel(-30, kNone);
  EXPECT_EQ(PageNum(), 0);
  Wheel(30, kNone);
  EXPECT_EQ(PageNum(), 0);
  scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
  for (int i = 0; i < 3; ++i) Wheel(-30, kNone);
  EXPECT_EQ(PageNum(), 0);
  Wheel(-30, kNone);
  EXPECT_EQ(PageNum(), 1);
  EXPECT_STREQ(Name(Where()), Name(At::Top));
}

// The wheel over the page itself reaches the window first too.
TEST_F(WindowInput, TheWheelOverThePageTurnsAndZoomsIt) {
  Start(0, At::Bottom);
  Wheel(-120, kNone, true);
  EXPECT_EQ(PageNum(), 1);
  Wheel(120, kCtrl, true);
  EXPECT_EQ(Zoom(), Percent(200));
}

// While the page number box has the keys, Home, End and Space edit it.
TEST_F(WindowInput, TheKeysEditThePageNumberBoxWhileItHasTheFocus) {
  Start(1, At::Top);
  QWidget* box = window_->findChild<QWidget*>("pageNumber");
  ASSERT_NE(box, nullptr);
  box->setFocus();
  QTest::keyClick(box, Qt::Key_End);
  QTest::keyClick(box, Qt::Key_Home);
  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_EQ(PageNum(), 1);
}

}  // namespace
