// The window opens no larger than the screen's available area, at any
// scale factor: a scale factor is fixed before the application starts, so
// the test runs itself again at another one.
#include <QScreen>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/viewer/window_support.h"

namespace {

using WindowScreen = velquin_test::WindowTest;

TEST_F(WindowScreen, TheWindowOpensWithinTheAvailableArea) {
  ASSERT_NE(window_->screen(), nullptr);
  const QRect area = window_->screen()->availableGeometry();
  for (viewer::ViewerWindow* window : windows_->Windows()) {
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << "window " << window->frameGeometry().width() << " x " << window->frameGeometry().height() << " at "
        << window->frameGeometry().x() << ", " << window->frameGeometry().y() << "; area " << area.width() << " x "
        << area.height();
  }
  // New windows too, each a step from the one before, until the next step
  // would leave the area.
  std::vector<QPoint> places{window_->pos()};
  for (int i = 0; i < 20; ++i) {
    viewer::ViewerWindow* next = windows_->OpenInNewWindow(VELQUIN_SAMPLE_PDF);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(area.contains(next->frameGeometry())) << "window " << i + 2;
    places.push_back(next->pos());
  }
  EXPECT_NE(places[1], places[0]);
}

TEST(WindowScreenScaled, TheWindowOpensWithinTheAvailableAreaAtScaleFactorTwo) {
  const velquin_test::ScopedEnv scale("QT_SCALE_FACTOR", "2");
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string printed;
  EXPECT_EQ(
      velquin_test::RunProgram({self, "--gtest_filter=WindowScreen.TheWindowOpensWithinTheAvailableArea"}, &printed), 0)
      << printed;
  EXPECT_NE(printed.find("[  PASSED  ] 1 test."), std::string::npos) << printed;
}

}  // namespace
