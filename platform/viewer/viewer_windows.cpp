/*
 * Owns the viewer's windows and keeps them matched to the host's open views. The host's listener
 * runs Follow, which compares the open views with those seen before, empties windows whose view is
 * gone and finds windows for new views. Closing works the other way: a window that closes takes
 * its view along, except the last one or during Quit.
 */
#include "platform/viewer/viewer_windows.h"

#include <QApplication>
#include <algorithm>

#include "platform/viewer/viewer_window.h"

namespace viewer {

ViewerWindows::ViewerWindows(Host& host) : host_(host) {
  NewWindow();
  host_.SetActiveViewListener([this] { Follow(); });
  // Takes in views opened before the listener was set; the first goes into the empty window made
  // above.
  Follow();
}

ViewerWindows::~ViewerWindows() {
  // The listener holds this set, so it goes before the windows do.
  host_.SetActiveViewListener({});
  closed_.clear();
  windows_.clear();
}

std::vector<ViewerWindow*> ViewerWindows::Windows() const {
  std::vector<ViewerWindow*> windows;
  for (const auto& window : windows_) windows.push_back(window.get());
  return windows;
}

ViewerWindow* ViewerWindows::Current() const {
  QWidget* active = QApplication::activeWindow();
  for (const auto& window : windows_)
    if (window.get() == active) return window.get();
  return windows_.empty() ? nullptr : windows_.back().get();
}

ViewerWindow* ViewerWindows::Make() {
  // Read before the new window joins the set: with none active, Current would return the new
  // window itself.
  ViewerWindow* before = Current();
  windows_.push_back(std::make_unique<ViewerWindow>(host_, *this));
  if (before) windows_.back()->PlaceAfter(*before);
  return windows_.back().get();
}

ViewerWindow* ViewerWindows::NewWindow() {
  ViewerWindow* window = Make();
  window->show();
  window->activateWindow();
  return window;
}

ViewerWindow* ViewerWindows::OpenInNewWindow(const std::string& path) {
  ViewerWindow* window = Make();
  if (window->OpenFile(path)) {
    window->show();
    window->activateWindow();
    return window;
  }
  // Never shown and in no event of its own: it goes at once.
  windows_.erase(std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == window; }));
  return nullptr;
}

void ViewerWindows::Quit() {
  // Set before the closes, so that Closing keeps windows and views in place and Activated leaves
  // the active view alone.
  quitting_ = true;
  for (ViewerWindow* window : Windows()) window->close();
  QCoreApplication::quit();
}

void ViewerWindows::Activated(ViewerWindow* window) {
  if (!quitting_) host_.SetActiveView(window->ShownView());
}

void ViewerWindows::Closing(ViewerWindow* window) {
  // A window closed before is out of its own close event by now.
  closed_.clear();
  if (quitting_) return;
  if (windows_.size() <= 1) {
    // The last window keeps its view until the program unloads.
    QCoreApplication::quit();
    return;
  }
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == window; });
  if (it == windows_.end()) return;
  // Out of windows_ and emptied before its view closes: a Follow run by that close cannot find
  // this window and close it again.
  closed_.push_back(std::move(*it));
  windows_.erase(it);
  const AVDoc view = window->ShownView();
  window->ShowView(nullptr);
  if (view) host_.CloseDocumentView(view);
}

ViewerWindow* ViewerWindows::WindowOf(AVDoc view) const {
  for (const auto& window : windows_)
    if (window->ShownView() == view) return window.get();
  return nullptr;
}

void ViewerWindows::Follow() {
  const std::vector<AVDoc> views = host_.Views();
  const std::set<AVDoc> open(views.begin(), views.end());
  // Loops over a copy, since close() leads to Closing, which shortens windows_.
  for (ViewerWindow* window : Windows()) {
    if (!window->ShownView() || open.count(window->ShownView())) continue;
    window->ShowView(nullptr);
    if (windows_.size() > 1 && !quitting_) window->close();
  }
  for (AVDoc view : views) {
    // A known view may have no window: when a window showing A opens B, A stays open until
    // OpenFile closes it, and must not get a window of its own meanwhile.
    if (known_.count(view) || WindowOf(view)) continue;
    ViewerWindow* target = claiming_;
    if (ViewerWindow* current = Current(); !target && current && !current->ShownView()) target = current;
    for (size_t i = 0; !target && i < windows_.size(); ++i)
      if (!windows_[i]->ShownView()) target = windows_[i].get();
    if (!target) target = NewWindow();
    target->ShowView(view);
  }
  known_ = open;
  for (const auto& window : windows_) window->Refresh();
}

}  // namespace viewer
