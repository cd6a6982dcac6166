#include "platform/viewer/viewer_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/viewer/alert.h"
#include "platform/viewer/host_impl.h"
#include "platform/viewer/menubar.h"
#include "platform/viewer/page_widget.h"

namespace viewer {

namespace {

constexpr char kAppName[] = "velquin-viewer";

// The host's menu that holds the window's own File > Open and File > Quit.
constexpr char kFileMenu[] = "File";

// The zooms that Zoom In and Zoom Out step through, in percent.
constexpr double kZoomSteps[] = {10, 25, 50, 75, 100, 125, 150, 200, 300, 400, 800, 1600, 3200, 6400};
// Zooms closer than this (in percent) count as the same step.
constexpr double kZoomTolerance = 0.01;

// A size that shows a US-letter page whole at 100 % on a common screen.
constexpr int kInitialWidth = 800;
constexpr int kInitialHeight = 900;

// Menu titles come from plug-ins as they would show them: an ampersand is
// no mnemonic mark.
QString MenuTitle(const std::string& title) { return QString::fromLocal8Bit(title).replace('&', "&&"); }

View* ActiveView() {
  HostState* host = CurrentState();
  return host ? host->activeView : nullptr;
}

double ZoomStep(double percent, bool in) {
  if (in) {
    for (double step : kZoomSteps)
      if (step > percent + kZoomTolerance) return step;
  } else {
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
      if (*it < percent - kZoomTolerance) return *it;
  }
  return 0;
}

}  // namespace

ASFixed ZoomFromPercent(double percent) { return static_cast<ASFixed>(std::lround(percent * fixedOne / 100)); }

AVDoc OpenForUser(Host& host, const std::string& path, ASFixed zoom, int pageNum) {
  std::string error;
  AVDoc view = host.OpenDocumentView(path, zoom, pageNum, &error);
  AlertRecord alert;
  if (!view) {
    alert.message = "Cannot open " + path + ": " + error + ".";
  } else if (host.ShowsEarlierRevision(view)) {
    // Shown, but not as the file's last update would have it.
    alert.message = path + " is damaged by its last update: it is shown as it stood before that update.";
  }
  if (!alert.message.empty()) ShowAlert(alert);
  return view;
}

ViewerWindow::ViewerWindow(Host& host) : host_(host) {
  page_ = new PageWidget(
      [this] { statusBar()->showMessage(QString("Page %1 cannot be drawn completely.").arg(shownPageNum_ + 1)); });
  page_->setObjectName("page");
  scroll_ = new QScrollArea(this);
  scroll_->setBackgroundRole(QPalette::Dark);
  scroll_->setAlignment(Qt::AlignCenter);
  scroll_->setWidget(page_);
  setCentralWidget(scroll_);

  auto action = [this](const char* name, const QString& text, const QKeySequence& key, auto slot) {
    QAction* a = new QAction(text, this);
    a->setObjectName(name);
    a->setShortcut(key);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  open_ = action("open", "&Open...", QKeySequence::Open, [this] { ChooseFile(); });
  quit_ = action("quit", "&Quit", QKeySequence::Quit, [this] { close(); });
  previous_ = action("previousPage", "Previous", QKeySequence(Qt::Key_PageUp), [this] { GoToPage(shownPageNum_ - 1); });
  next_ = action("nextPage", "Next", QKeySequence(Qt::Key_PageDown), [this] { GoToPage(shownPageNum_ + 1); });
  zoomOut_ = action("zoomOut", "Zoom Out", QKeySequence::ZoomOut, [this] { StepZoom(false); });
  zoomIn_ = action("zoomIn", "Zoom In", QKeySequence::ZoomIn, [this] { StepZoom(true); });
  fitWidth_ = action("fitWidth", "Fit Width", QKeySequence(), [this] { FitWidth(); });
  // Shortcuts work while the menus are closed, and before the first opens.
  addActions({open_, quit_});

  pageBox_ = new QSpinBox(this);
  pageBox_->setObjectName("pageNumber");
  pageBox_->setKeyboardTracking(false);
  connect(pageBox_, &QSpinBox::valueChanged, this, [this](int number) { GoToPage(number - 1); });
  pageCount_ = new QLabel(this);
  zoomBox_ = new QDoubleSpinBox(this);
  zoomBox_->setObjectName("zoom");
  zoomBox_->setRange(kMinZoomPercent, kMaxZoomPercent);
  zoomBox_->setDecimals(1);
  zoomBox_->setSuffix(" %");
  zoomBox_->setKeyboardTracking(false);
  connect(zoomBox_, &QDoubleSpinBox::valueChanged, this, [this](double percent) { SetZoomPercent(percent); });

  QToolBar* tools = addToolBar("Navigation");
  tools->setObjectName("navigation");
  tools->setMovable(false);
  tools->addAction(previous_);
  tools->addWidget(pageBox_);
  tools->addWidget(pageCount_);
  tools->addAction(next_);
  tools->addSeparator();
  tools->addAction(zoomOut_);
  tools->addWidget(zoomBox_);
  tools->addAction(zoomIn_);
  tools->addAction(fitWidth_);

  for (const Menu* top : host_.Menus().TopMenus()) menuBar()->addMenu(MenuFor(top));
  statusBar();
  resize(kInitialWidth, kInitialHeight);

  host_.SetActiveViewListener([this] { Refresh(); });
  Refresh();
}

ViewerWindow::~ViewerWindow() { host_.SetActiveViewListener({}); }

bool ViewerWindow::OpenFile(const std::string& path) {
  AVDoc previous = reinterpret_cast<AVDoc>(ActiveView());
  if (!OpenForUser(host_, path, fixedOne, 0)) return false;
  if (previous) host_.CloseDocumentView(previous);
  return true;
}

void ViewerWindow::ChooseFile() {
  const QString chosen = QFileDialog::getOpenFileName(this, "Open", QString(), "PDF files (*.pdf);;All files (*)");
  if (!chosen.isEmpty()) OpenFile(QFile::encodeName(chosen).toStdString());
}

void ViewerWindow::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  if (event->isAccepted()) QCoreApplication::quit();
}

void ViewerWindow::Refresh() {
  View* view = ActiveView();
  const AVPageView pageView = view ? reinterpret_cast<AVPageView>(&view->pageView) : nullptr;
  const int pageCount = view ? view->doc->pageCount : 0;
  const int pageNum = view ? view->pageView.pageNum : 0;
  const double percent = view ? ASFixedToDouble(view->pageView.zoom) * 100 : 100;

  const bool turned = pageView != shownPageView_ || pageNum != shownPageNum_;
  shownPageView_ = pageView;
  shownPageNum_ = pageNum;
  if (turned) statusBar()->clearMessage();
  if (!page_->ShowPageView(pageView)) statusBar()->showMessage(QString("Page %1 cannot be read.").arg(pageNum + 1));
  if (turned) {
    scroll_->verticalScrollBar()->setValue(0);
    scroll_->horizontalScrollBar()->setValue(0);
  }

  setWindowTitle(view ? QString::fromLocal8Bit(std::filesystem::path(view->doc->file.path).filename().string()) +
                            " - " + kAppName
                      : QString(kAppName));
  {
    const QSignalBlocker quiet(pageBox_);
    pageBox_->setRange(1, std::max(pageCount, 1));
    pageBox_->setValue(pageNum + 1);
    pageBox_->setEnabled(pageCount > 0);
  }
  pageCount_->setText(QString(" of %1 ").arg(pageCount));
  previous_->setEnabled(pageNum > 0);
  next_->setEnabled(pageNum + 1 < pageCount);
  {
    const QSignalBlocker quiet(zoomBox_);
    zoomBox_->setValue(percent);
    zoomBox_->setEnabled(view != nullptr);
  }
  zoomIn_->setEnabled(view && ZoomStep(percent, true) > 0);
  zoomOut_->setEnabled(view && ZoomStep(percent, false) > 0);
  fitWidth_->setEnabled(!page_->PageSizeInPoints().isEmpty());
}

void ViewerWindow::GoToPage(int pageNum) {
  if (!shownPageView_) return;
  host_.SetPageNum(shownPageView_, pageNum);
  Refresh();
}

void ViewerWindow::SetZoomPercent(double percent) {
  if (!shownPageView_) return;
  host_.SetZoom(shownPageView_, ZoomFromPercent(std::clamp(percent, kMinZoomPercent, kMaxZoomPercent)));
  Refresh();
}

void ViewerWindow::StepZoom(bool in) {
  const View* view = ActiveView();
  if (!view) return;
  const double step = ZoomStep(ASFixedToDouble(view->pageView.zoom) * 100, in);
  if (step > 0) SetZoomPercent(step);
}

// The page as wide as the scroll area, leaving room for the vertical
// scroll bar that a page taller than the area needs.
void ViewerWindow::FitWidth() {
  const QSizeF points = page_->PageSizeInPoints();
  if (points.isEmpty()) return;
  const int width = scroll_->maximumViewportSize().width() - scroll_->verticalScrollBar()->sizeHint().width();
  SetZoomPercent(width * 100.0 / points.width());
}

QMenu* ViewerWindow::MenuFor(const Menu* menu) {
  if (auto it = menus_.find(menu); it != menus_.end()) return it->second;
  QMenu* shown = new QMenu(MenuTitle(menu->title), this);
  shown->setObjectName(QString::fromStdString(menu->name));
  // Registered before it is filled: a menu that holds itself, however
  // deep, is not made again.
  menus_[menu] = shown;
  connect(shown, &QMenu::aboutToShow, this, [this, menu, shown] { FillMenu(menu, shown); });
  FillMenu(menu, shown);
  return shown;
}

// The menu as the model holds it now, each item enabled as its
// compute-enabled procedure says at this moment.
void ViewerWindow::FillMenu(const Menu* menu, QMenu* shown) {
  Menubar& model = host_.Menus();
  const bool file = menu->name == kFileMenu;
  shown->clear();
  if (file) shown->addAction(open_);
  for (const MenuItem* item : menu->items) {
    if (item->submenu == menu) continue;  // a menu cannot open within itself
    QAction* action = nullptr;
    if (item->submenu) {
      QMenu* sub = MenuFor(item->submenu);
      sub->setTitle(MenuTitle(item->title));
      action = shown->addMenu(sub);
    } else {
      action = shown->addAction(MenuTitle(item->title));
      action->setObjectName(QString::fromStdString(item->name));
      connect(action, &QAction::triggered, this, [&model, name = item->name] { model.Execute(name); });
    }
    action->setEnabled(model.IsEnabled(*item));
  }
  if (file) {
    shown->addSeparator();
    shown->addAction(quit_);
  }
}

}  // namespace viewer
