// The viewer's windows: one per document view. The set follows the host:
// a view that opens goes into the window that asked for it (File > Open),
// else into the active window while it shows nothing, else into a window
// of its own (a plug-in showing its guide, File > Open in New Window); a
// window whose view closes closes too while another window stays. The
// active window's view is the host's active view (AVAppGetActiveDoc).
//
// Closing a window closes its view; closing the last one, or File > Quit
// (which closes them all), ends the application's event loop, as SIGTERM
// does. The host must outlive the set. Nothing here raises a host error.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/sdk/as_fixed.h"
#include "platform/viewer/host.h"

namespace viewer {

class ViewerWindow;

class ViewerWindows {
 public:
  // Makes the first window (shown, with no document) and follows the host.
  explicit ViewerWindows(Host& host);
  ~ViewerWindows();
  ViewerWindows(const ViewerWindows&) = delete;
  ViewerWindows& operator=(const ViewerWindows&) = delete;

  // The open windows, in the order they were made.
  std::vector<ViewerWindow*> Windows() const;
  // The window the user works in: the active one, else the last made.
  ViewerWindow* Current() const;

  // Opens a file in a new window (at 100 %, first page). Returns the
  // window, or null after the alert (no window is left then).
  ViewerWindow* OpenInNewWindow(const std::string& path);
  // File > Quit: closes every window and ends the event loop.
  void Quit();

  // The windows' part. While a window opens a file, the view that opens is
  // its own.
  void BeginClaim(ViewerWindow* window) { claiming_ = window; }
  void EndClaim() { claiming_ = nullptr; }
  // A window became active, or is closing (its close event accepted).
  void Activated(ViewerWindow* window);
  void Closing(ViewerWindow* window);

 private:
  // A window added to the set, not shown yet; the same, shown and active.
  ViewerWindow* Make();
  ViewerWindow* NewWindow();
  ViewerWindow* WindowOf(AVDoc view) const;
  // Gives new views their windows, closes windows whose views closed, and
  // refreshes every window.
  void Follow();

  Host& host_;
  std::vector<std::unique_ptr<ViewerWindow>> windows_;
  // Windows closed one by one, kept until they are out of their close event.
  std::vector<std::unique_ptr<ViewerWindow>> closed_;
  std::set<AVDoc> known_;  // the views seen so far that are still open
  ViewerWindow* claiming_ = nullptr;
  bool quitting_ = false;
};

}  // namespace viewer
