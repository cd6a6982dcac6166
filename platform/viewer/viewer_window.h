// The viewer's main window. It shows the active document view's current
// page at the page view's zoom in a scroll area, with page navigation and
// zoom in a tool bar, and the host's menubar model as its menu bar: every
// named menu with the items plug-ins added, in their places, each enabled
// through its compute-enabled procedure when its menu opens and run through
// the model. Its own commands are File > Open and File > Quit.
//
// The window follows the host: when a view opens or closes (File > Open, or
// a plug-in showing a document) it shows the active one. Page and zoom
// changes go into the page view itself, where the engine reads them.
// Closing the window ends the application's event loop, as SIGTERM does.
// Nothing here raises a host error.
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

namespace viewer {

struct Menu;
class PageWidget;

// The zooms a page view takes, in percent: a hundredth to 64 times its size.
constexpr double kMinZoomPercent = 1;
constexpr double kMaxZoomPercent = 6400;

// A zoom in percent as a page view's zoom (0x10000 is 100 %).
ASFixed ZoomFromPercent(double percent);

// Opens a file as the active document view at a zoom, showing a 0-based
// page (kept in range). Returns null after showing the alert "Cannot open
// FILE: WHY." (on a screen a message box; headless a line on standard
// error). A file shown as it stood before a damaged last update opens
// after an alert that says so.
AVDoc OpenForUser(Host& host, const std::string& path, ASFixed zoom, int pageNum);

class ViewerWindow : public QMainWindow {
 public:
  // The window follows the host's active view from now on; the host must
  // outlive it.
  explicit ViewerWindow(Host& host);
  ~ViewerWindow() override;
  ViewerWindow(const ViewerWindow&) = delete;
  ViewerWindow& operator=(const ViewerWindow&) = delete;

  // What File > Open does once a file is chosen: opens it at 100 % in place
  // of the document shown. Returns false after showing the alert; the
  // document shown then stays.
  bool OpenFile(const std::string& path);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Refresh();
  void ChooseFile();
  void GoToPage(int pageNum);
  void SetZoomPercent(double percent);
  void StepZoom(bool in);
  void FitWidth();
  QMenu* MenuFor(const Menu* menu);
  void FillMenu(const Menu* menu, QMenu* shown);

  Host& host_;
  PageWidget* page_;
  QScrollArea* scroll_;
  QAction* open_;
  QAction* quit_;
  QAction* previous_;
  QAction* next_;
  QAction* zoomIn_;
  QAction* zoomOut_;
  QAction* fitWidth_;
  QSpinBox* pageBox_;
  QLabel* pageCount_;
  QDoubleSpinBox* zoomBox_;
  std::map<const Menu*, QMenu*> menus_;
  AVPageView shownPageView_ = nullptr;
  int shownPageNum_ = -1;
};

}  // namespace viewer
