// What the window tests share: a host with the viewer's window shown on
// the offscreen platform, the window's parts by name, and the page view as
// the engine reads it through the host's tables.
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
#include "tests/support/scratch_dir.h"
#include "tests/viewer/drawing_support.h"

namespace velquin_test {

class WindowTest : public testing::Test {
 protected:
  WindowTest();
  ~WindowTest() override;

  // Opens samples/sample.pdf (three pages, the second turned by /Rotate
  // 90) as the active view, which the window then shows; the view, or null
  // when it could not be opened.
  AVDoc OpenSample(ASFixed zoom = fixedOne, int pageNum = 0);

  // The window's parts, found by name; each fails the test when missing.
  QAction* Action(const char* name) const;
  QWidget* PageWidget() const;
  QMenu* Menu(const char* name) const;

  // The picture the page widget shows now.
  QImage GrabPage() const;

  // The active page view as the engine reads it.
  AVPageView ActivePageView();
  ASInt32 PageNum();
  ASFixed Zoom();

  viewer::Host host_;
  ScratchDir dir_;
  std::unique_ptr<viewer::ViewerWindow> window_;
};

// A picture as RGB, for comparing with the host's drawings.
Picture ToRgb(const QImage& image);

}  // namespace velquin_test
