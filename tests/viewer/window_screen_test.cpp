// The window opens no larger than the screen's available area, at any
// scale factor: a scale factor is fixed before the application starts, so
// the test runs itself again at another one.
#include <QScreen>
#include <filesystem>
#include <string>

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
  // A new window too.
  viewer::ViewerWindow* second = windows_->OpenInNewWindow(VELQUIN_SAMPLE_PDF);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(area.contains(second->frameGeometry()));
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
