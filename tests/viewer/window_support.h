// What the window tests share: a host with the viewer's windows, the first
// shown on the offscreen platform, the window's parts by name, and the page
// view as the engine reads it through the host's tables. The viewer's
// settings (recent files, the dialogs' folder) go to a private
// configuration folder.
#pragma once

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QWidget>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/viewer/host.h"
#include "platform/viewer/viewer_window.h"
#include "platform/viewer/viewer_windows.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_dir.h"
#include "tests/viewer/drawing_support.h"

namespace velquin_test {

class WindowTest : public testing::Test {
 protected:
  WindowTest();
  ~WindowTest() override;

  // Opens samples/sample.pdf (three pages, the second turned by /Rotate
  // 90) in the first window, as File > Open does; the view, or null when it
  // could not be opened.
  AVDoc OpenSample(ASFixed zoom = fixedOne, int pageNum = 0);

  // The first window's parts, found by name; each fails the test when
  // missing.
  QAction* Action(const char* name) const;
  QWidget* PageWidget() const;
  QMenu* Menu(const char* name) const;
  // The same in any window.
  static QAction* ActionOf(const QWidget* window, const char* name);

  // Triggers an action that asks for a file (File > Open and its kin) and
  // answers the file dialog as a user does: types the path into the file
  // name field and accepts, or (an empty path) cancels. Typing, not
  // QFileDialog::selectFile, because selectFile leaves the field alone once
  // it has the keyboard focus. Returns the folder the dialog showed when it
  // opened (empty when no dialog came).
  static std::string ChooseThroughDialog(QAction* action, const std::string& path);

  // The picture the page widget shows now.
  QImage GrabPage() const;

  // The active page view as the engine reads it.
  AVPageView ActivePageView();
  ASInt32 PageNum();
  ASFixed Zoom();

  ScratchDir dir_;
  ScratchDir config_;
  ScopedEnv configHome_{"XDG_CONFIG_HOME", config_.Path().string()};
  ScopedEnv runtimeDir_{"XDG_RUNTIME_DIR", config_.Path().string()};
  viewer::Host host_;
  std::unique_ptr<viewer::ViewerWindows> windows_;
  viewer::ViewerWindow* window_;  // the first window
};

// A picture as RGB, for comparing with the host's drawings.
Picture ToRgb(const QImage& image);

}  // namespace velquin_test
