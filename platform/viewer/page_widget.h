// The page as the viewer's window shows it: a page view's current page at
// the page view's zoom, drawn by the host's own page drawing into bitmaps
// of the display's format, as a plug-in's export draws it. The widget is as
// large as the page in the page view's device space (AVPageViewRectToDevice
// of the page's box); it draws only what is exposed, in tiles, so a page at
// a high zoom needs no bitmap of its whole size, and draws in the screen's
// own pixels (twice as many each way at a device pixel ratio of 2).
//
// The widget holds the page acquired while it shows it, so the page's
// display list is built once and replayed by every paint. Nothing here
// raises a host error.
#pragma once

#include <QSizeF>
#include <QWidget>
#include <functional>

#include "platform/sdk/as_fixed.h"
#include "platform/sdk/as_types.h"

namespace viewer {

class PageWidget : public QWidget {
 public:
  // The widget calls onDrawFailure (once per page shown) when the page
  // could be read but not drawn completely.
  explicit PageWidget(std::function<void()> onDrawFailure, QWidget* parent = nullptr);
  ~PageWidget() override;
  PageWidget(const PageWidget&) = delete;
  PageWidget& operator=(const PageWidget&) = delete;

  // Shows a page view's current page at its zoom; null, or a document
  // without pages, shows nothing. Returns false when the page cannot be
  // read (it shows nothing then).
  bool ShowPageView(AVPageView pageView);
  // The page's size in points as it is shown (turned by its /Rotate);
  // empty while no page is shown.
  QSizeF PageSizeInPoints() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ReleasePage();

  std::function<void()> onDrawFailure_;
  PDPage page_ = nullptr;  // acquired while shown
  ASFixed zoom_ = 0;
  bool failureReported_ = false;
};

}  // namespace viewer
