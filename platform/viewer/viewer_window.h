// A window of the viewer. It shows one document view (its own, or none)
// at the page view's zoom in a scroll area, with page navigation and zoom
// in a tool bar, and the host's menubar model as its menu bar: every named
// menu with the items plug-ins added, in their places, each enabled
// through its compute-enabled procedure when its menu opens and run through
// the model. Its own commands are File > Open (into this window), Open in
// New Window, Open Recent and Quit.
//
// Keys and wheel over the page: Page Up and Page Down turn the page; Home
// and End (with or without Ctrl) go to the first page's top and the last
// page's bottom; Space and
// Shift+Space scroll a screen down and up and go on to the next or previous
// page at the page's end; Ctrl+0 is 100 %, Ctrl+= (or Ctrl++) and Ctrl+-
// zoom in and out, and so does Ctrl with the wheel; the wheel past a page's
// end goes on to the next page, before its start to the previous one.
// PDF files dropped on the window open: the first in this window, the others
// in new windows.
//
// Windows come and go with the views (viewer_windows.h). Page and zoom
// changes go into the page view itself, where the engine reads them. The
// window's initial size fits the screen's available area. Nothing here
// raises a host error.
#pragma once

#include <QMainWindow>
#include <map>
#include <string>

#include "platform/sdk/as_fixed.h"
#include "platform/viewer/host.h"

class QAction;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QScrollArea;
class QSpinBox;
class QWheelEvent;

namespace viewer {

struct Menu;
class PageWidget;
class ViewerWindows;

// The zooms a page view takes, in percent: a hundredth to 64 times its size.
constexpr double kMinZoomPercent = 1;
constexpr double kMaxZoomPercent = 6400;

// A zoom in percent as a page view's zoom (0x10000 is 100 %).
ASFixed ZoomFromPercent(double percent);

// Opens a file as the active document view at a zoom, showing a 0-based
// page (kept in range). Returns null after showing the alert "Cannot open
// FILE: WHY." (on a screen a message box; headless a line on standard
// error). A file that needs a password is asked for it on behalf of the
// window passwordParent (password_prompt.h) until the right one is typed
// or the prompt is cancelled; without a window it is refused. A file shown
// as it stood before a damaged last update opens after an alert that says
// so.
AVDoc OpenForUser(Host& host, const std::string& path, ASFixed zoom, int pageNum, QWidget* passwordParent = nullptr);

class ViewerWindow : public QMainWindow {
 public:
  // Made by the window set, which the host and the set outlive.
  ViewerWindow(Host& host, ViewerWindows& windows);
  ~ViewerWindow() override;
  ViewerWindow(const ViewerWindow&) = delete;
  ViewerWindow& operator=(const ViewerWindow&) = delete;

  // The view this window shows, or null.
  AVDoc ShownView() const { return view_; }

  // What File > Open does once a file is chosen: opens it (at a zoom and a
  // 0-based page) in place of the document this window shows, and puts it
  // first in the recent files. Returns false after showing the alert; the
  // document shown then stays.
  bool OpenFile(const std::string& path, ASFixed zoom = fixedOne, int pageNum = 0);

  // The window set's part: shows a view (null: none) and follows its page
  // view; places a new window a step below and right of another, within
  // the screen's available area.
  void ShowView(AVDoc view);
  void PlaceAfter(const QWidget& other);
  void Refresh();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ChooseFile(bool newWindow);
  void FillRecentMenu();
  void OpenRecent(const std::string& path);
  void GoToPage(int pageNum, bool atEnd = false);
  void GoToEdge(bool end);
  void ScrollScreen(bool down);
  bool Wheel(QWheelEvent* event);
  void SetZoomPercent(double percent);
  void StepZoom(bool in);
  void FitWidth();
  void FitToScreen();
  QMenu* MenuFor(const Menu* menu);
  void FillMenu(const Menu* menu, QMenu* shown);

  Host& host_;
  ViewerWindows& windows_;
  AVDoc view_ = nullptr;
  PageWidget* page_;
  QScrollArea* scroll_;
  QAction* open_;
  QAction* openInNewWindow_;
  QMenu* recent_;
  QAction* quit_;
  QAction* previous_;
  QAction* next_;
  QAction* first_;
  QAction* last_;
  QAction* screenDown_;
  QAction* screenUp_;
  QAction* zoomIn_;
  QAction* zoomOut_;
  QAction* actualSize_;
  QAction* fitWidth_;
  QSpinBox* pageBox_;
  QLabel* pageCount_;
  QDoubleSpinBox* zoomBox_;
  std::map<const Menu*, QMenu*> menus_;
  AVPageView shownPageView_ = nullptr;
  int shownPageNum_ = -1;
  // The wheel's turn beyond the page's end (or start) so far, in eighths of
  // a degree: a page turns after one notch's worth, so that a touchpad's
  // small steps do not flip through pages.
  int wheelPastEdge_ = 0;
};

}  // namespace viewer
