// docs/viewer.png is what its program makes: the window with the sample at
// 100 % and the plug-in loaded, small enough for the README.
#include <QImage>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/viewer/window_support.h"

namespace {

constexpr std::uintmax_t kMaxScreenshotBytes = 200 * 1024;
// The picture may differ where the platform draws text a little otherwise
// (the tool bar's and menus' font), never in what it shows.
constexpr int kChannelTolerance = 24;
constexpr double kMaxFractionOver = 0.02;

TEST(WindowScreenshot, ItsProgramMakesTheCommittedPicture) {
  velquin_test::ScratchDir dir;
  const std::string made = dir.File("viewer.png");
  std::string printed;
  ASSERT_EQ(
      velquin_test::RunProgram(
          {VELQUIN_WINDOW_SCREENSHOT, std::string(VELQUIN_BIN_DIR) + "/plugins", VELQUIN_SAMPLE_PDF, made}, &printed),
      0)
      << printed;
  EXPECT_NE(printed.find("bound plug-in OKRD_Velquin2"), std::string::npos) << printed;
  const QImage fresh(QString::fromStdString(made));
  const QImage committed(VELQUIN_SCREENSHOT_PNG);
  ASSERT_FALSE(fresh.isNull());
  ASSERT_FALSE(committed.isNull());
  ASSERT_EQ(fresh.size(), committed.size());
  const velquin_test::Difference d =
      velquin_test::Compare(velquin_test::ToRgb(fresh), velquin_test::ToRgb(committed), kChannelTolerance);
  EXPECT_LE(d.fractionOver, kMaxFractionOver) << "make docs/viewer.png again: " << VELQUIN_WINDOW_SCREENSHOT;
  EXPECT_LE(std::filesystem::file_size(VELQUIN_SCREENSHOT_PNG), kMaxScreenshotBytes);
}

}  // namespace
