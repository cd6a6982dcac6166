// What the tests of export runs from the plug-in's menu share: fixture
// pages whose width tells them apart, the stored options a run starts
// from, and readers of the files written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <optional>

#include <gtest/gtest.h>

#include "platform/framework/file_dialog.h"
#include "platform/viewer/host.h"
#include "plugin/settings/export_settings.h"
#include "tests/export/dde_session_support.h"
#include "tests/settings/store_fixture.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scoped_env.h"

namespace export_test {

// Page i (from 1) of these pages is i inches wide and one inch high and
// shows its number, so at kDpi the width in pixels tells which page a file
// holds.
constexpr int kDpi = 100;
std::vector<velquin_test::PdfPage> InchWidePages(int n);

// Stored options: the compression at kDpi, black and white for the TIFF
// formats and colour for BMP and JPEG, 16 million colours.
ExportSettings StoredOptions(const char* compression = "TIFF Group 4", int outputPage = 0, int pageRange = 0);

// One TIFF page as libtiff reads it: its width and its page-number tag.
struct TiffPage {
  uint32_t width = 0;
  uint16_t index = 0;
  uint16_t count = 0;
  bool operator==(const TiffPage&) const = default;
};

// Every page of the file, in order; none when it cannot be read.
std::vector<TiffPage> TiffPagesOf(const std::string& path);

// What ImageMagick reads of a picture file: "<format> <width>x<height>
// <quality>", or "unreadable".
std::string Identify(const std::string& path);

// What a common file dialog was made with.
struct FileDialogSeen {
  bool openDialog = false;
  std::string defaultExtension;
  std::string filter;
  DWORD flags = 0;
};
FileDialogSeen SeenOf(const CFileDialog& dialog);

// A test of runs from the plug-in's menu: its own folders, runtime folder
// and settings store (through the application object, which this test
// program makes for itself), and the viewer's host binding the plug-in's
// own entry point with a document as the active view.
class MenuRunTest : public testing::Test {
 protected:
  // Binds and initialises the plug-in and opens the file as the active
  // document view, showing the page.
  void OpenView(const std::string& pdf, int shownPage = 0);
  // A run gave back all it took from the host: no page held, only the
  // view's document open, no path object, no modeless dialog, no cursor.
  void ExpectTheHostHasAllBack();
  // Whatever way the runs ended, their temporary files are gone.
  void TearDown() override { EXPECT_EQ(folders_.PrivateFiles(), std::vector<std::string>{}); }

  Folders folders_;
  velquin_test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", folders_.RuntimeDir()};
  velquin_test::ScopedEnv config_{"XDG_CONFIG_HOME", folders_.ConfigDir()};
  settings_test::StoreApp app_;
  std::optional<viewer::Host> host_;
  AVDoc view_ = nullptr;
};

}  // namespace export_test
