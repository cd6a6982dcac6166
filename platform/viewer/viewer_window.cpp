#include "platform/viewer/viewer_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/viewer/alert.h"
#include "platform/viewer/host_impl.h"
#include "platform/viewer/menubar.h"
#include "platform/viewer/page_widget.h"
#include "platform/viewer/password_prompt.h"
#include "platform/viewer/recent_files.h"
#include "platform/viewer/viewer_windows.h"
#include "platform/win32/common_dialog_folder.h"

namespace viewer {

namespace {

constexpr char kAppName[] = "velquin-viewer";

// The host's menu that holds the window's own file commands.
constexpr char kFileMenu[] = "File";

// The zooms that Zoom In and Zoom Out step through, in percent.
constexpr double kZoomSteps[] = {10, 25, 50, 75, 100, 125, 150, 200, 300, 400, 800, 1600, 3200, 6400};
// Zooms closer than this (in percent) count as the same step.
constexpr double kZoomTolerance = 0.01;

// A size that shows a US-letter page whole at 100 % on a common screen,
// made smaller where the screen's available area is smaller.
constexpr int kInitialWidth = 800;
constexpr int kInitialHeight = 900;
// The share of the available area a new window may take at most: the rest
// is room for the frame the window manager adds around it.
constexpr double kScreenShare = 0.9;

// How far a new window stands below and right of the one before it, so
// that both title bars show.
constexpr int kCascadeStep = 32;

// One notch of a mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;

// Menu titles come from plug-ins as they would show them: an ampersand is
// no mnemonic mark.
QString MenuTitle(const std::string& title) { return QString::fromLocal8Bit(title).replace('&', "&&"); }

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

View* ViewOf(AVDoc handle) {
  HostState* host = CurrentState();
  return host && handle ? host->LookupView(handle) : nullptr;
}

// The local PDF files among what is dropped, in order: a file ending in
// ".pdf" (any case); folders and other files are left out.
std::vector<std::string> DroppedPdfFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (!data) return files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QFileInfo file(url.toLocalFile());
    if (file.suffix().compare("pdf", Qt::CaseInsensitive) == 0 && file.isFile())
      files.push_back(QFile::encodeName(file.absoluteFilePath()).toStdString());
  }
  return files;
}

}  // namespace

ASFixed ZoomFromPercent(double percent) { return static_cast<ASFixed>(std::lround(percent * fixedOne / 100)); }

AVDoc OpenForUser(Host& host, const std::string& path, ASFixed zoom, int pageNum, QWidget* passwordParent) {
  std::string error;
  bool needsPassword = false;
  AVDoc view = host.OpenDocumentView(path, zoom, pageNum, &error, nullptr, &needsPassword);
  for (bool wrongBefore = false; !view && needsPassword && passwordParent; wrongBefore = true) {
    std::optional<std::string> password = AskPassword(passwordParent, path, wrongBefore);
    if (!password) break;
    view = host.OpenDocumentView(path, zoom, pageNum, &error, password->c_str(), &needsPassword);
    std::fill(password->begin(), password->end(), '\0');
  }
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

ViewerWindow::ViewerWindow(Host& host, ViewerWindows& windows) : host_(host), windows_(windows) {
  page_ = new PageWidget(
      [this] { statusBar()->showMessage(QString("Page %1 cannot be drawn completely.").arg(shownPageNum_ + 1)); });
  page_->setObjectName("page");
  scroll_ = new QScrollArea(this);
  scroll_->setBackgroundRole(QPalette::Dark);
  scroll_->setAlignment(Qt::AlignCenter);
  scroll_->setWidget(page_);
  // The wheel over the page, and over the area around it.
  page_->installEventFilter(this);
  scroll_->viewport()->installEventFilter(this);
  setCentralWidget(scroll_);
  setAcceptDrops(true);

  auto action = [this](const char* name, const QString& text, QList<QKeySequence> keys, auto slot) {
    QAction* a = new QAction(text, this);
    a->setObjectName(name);
    a->setShortcuts(keys);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  open_ = action("open", "&Open...", {QKeySequence::Open}, [this] { ChooseFile(false); });
  openInNewWindow_ = action("openInNewWindow", "Open in &New Window...",
                            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)}, [this] { ChooseFile(true); });
  quit_ = action("quit", "&Quit", {QKeySequence::Quit}, [this] { windows_.Quit(); });
  previous_ =
      action("previousPage", "Previous", {QKeySequence(Qt::Key_PageUp)}, [this] { GoToPage(shownPageNum_ - 1); });
  next_ = action("nextPage", "Next", {QKeySequence(Qt::Key_PageDown)}, [this] { GoToPage(shownPageNum_ + 1); });
  first_ = action("firstPage", "First Page", {QKeySequence(Qt::Key_Home), QKeySequence(Qt::CTRL | Qt::Key_Home)},
                  [this] { GoToEdge(false); });
  last_ = action("lastPage", "Last Page", {QKeySequence(Qt::Key_End), QKeySequence(Qt::CTRL | Qt::Key_End)},
                 [this] { GoToEdge(true); });
  screenDown_ = action("screenDown", "Screen Down", {QKeySequence(Qt::Key_Space)}, [this] { ScrollScreen(true); });
  screenUp_ =
      action("screenUp", "Screen Up", {QKeySequence(Qt::SHIFT | Qt::Key_Space)}, [this] { ScrollScreen(false); });
  zoomOut_ = action("zoomOut", "Zoom Out", {QKeySequence::ZoomOut}, [this] { StepZoom(false); });
  zoomIn_ = action("zoomIn", "Zoom In", {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
                   [this] { StepZoom(true); });
  actualSize_ =
      action("actualSize", "Actual Size", {QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { SetZoomPercent(100); });
  fitWidth_ = action("fitWidth", "Fit Width", {}, [this] { FitWidth(); });
  // Shortcuts work while the menus are closed, and before the first opens.
  addActions({open_, openInNewWindow_, quit_, first_, last_, screenDown_, screenUp_, actualSize_});

  recent_ = new QMenu("Open &Recent", this);
  recent_->setObjectName("openRecent");
  connect(recent_, &QMenu::aboutToShow, this, [this] { FillRecentMenu(); });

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
  FitToScreen();
  // Keys go to the page, not to the first box of the tool bar.
  scroll_->setFocus();
  Refresh();
}

ViewerWindow::~ViewerWindow() = default;

void ViewerWindow::FitToScreen() {
  QScreen* shown = screen();
  if (!shown) {
    resize(kInitialWidth, kInitialHeight);
    return;
  }
  const QRect area = shown->availableGeometry();
  const QSize room(static_cast<int>(area.width() * kScreenShare), static_cast<int>(area.height() * kScreenShare));
  const QSize size = QSize(kInitialWidth, kInitialHeight).boundedTo(room).expandedTo(minimumSizeHint()).boundedTo(room);
  resize(size);
  move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void ViewerWindow::PlaceAfter(const QWidget& other) {
  QScreen* shown = screen();
  if (!shown) return;
  const QRect area = shown->availableGeometry();
  const QPoint step = other.pos() + QPoint(kCascadeStep, kCascadeStep);
  const QPoint last = area.bottomRight() - QPoint(frameGeometry().width(), frameGeometry().height()) + QPoint(1, 1);
  move(step.x() <= last.x() && step.y() <= last.y() ? step : area.topLeft());
}

bool ViewerWindow::OpenFile(const std::string& path, ASFixed zoom, int pageNum) {
  AVDoc previous = view_;
  windows_.BeginClaim(this);
  AVDoc opened = OpenForUser(host_, path, zoom, pageNum, this);
  windows_.EndClaim();
  if (!opened) return false;
  if (previous && previous != opened) host_.CloseDocumentView(previous);
  if (const View* view = ViewOf(opened)) AddRecentFile(view->doc->file.path);
  return true;
}

void ViewerWindow::ChooseFile(bool newWindow) {
  const std::string folder = win32::CommonDialogStartFolder();
  const QString chosen =
      QFileDialog::getOpenFileName(this, newWindow ? "Open in New Window" : "Open", QFile::decodeName(folder.c_str()),
                                   "PDF files (*.pdf);;All files (*)");
  if (chosen.isEmpty()) return;
  const std::string path = QFile::encodeName(chosen).toStdString();
  win32::RememberCommonDialogChoice(path);
  if (newWindow)
    windows_.OpenInNewWindow(path);
  else
    OpenFile(path);
}

void ViewerWindow::FillRecentMenu() {
  recent_->clear();
  const std::vector<std::string> files = RecentFiles();
  for (size_t i = 0; i < files.size(); ++i) {
    // 1 to 9, then 0 for the tenth, as the keys stand.
    const QString key = i < 9 ? QString::number(i + 1) : QString("1&0");
    const QString shown = QFile::decodeName(files[i].c_str()).replace('&', "&&");
    QAction* a = recent_->addAction((i < 9 ? "&" : "") + key + " " + shown);
    a->setObjectName("recentFile");
    connect(a, &QAction::triggered, this, [this, path = files[i]] { OpenRecent(path); });
  }
  if (files.empty()) recent_->addAction("No recent files")->setEnabled(false);
}

void ViewerWindow::OpenRecent(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) {
    OpenFile(path);
    return;
  }
  RemoveRecentFile(path);
  AlertRecord alert;
  alert.message = "Cannot find " + path + ": it is taken off the list of recent files.";
  ShowAlert(alert);
}

void ViewerWindow::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  if (event->isAccepted()) windows_.Closing(this);
}

void ViewerWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) windows_.Activated(this);
}

void ViewerWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedPdfFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

// The files open once the drop has ended, so that an alert about one of
// them does not run inside the drag.
void ViewerWindow::dropEvent(QDropEvent* event) {
  const std::vector<std::string> files = DroppedPdfFiles(event->mimeData());
  if (files.empty()) return;
  event->acceptProposedAction();
  QTimer::singleShot(0, this, [this, files] {
    OpenFile(files.front());
    for (size_t i = 1; i < files.size(); ++i) windows_.OpenInNewWindow(files[i]);
  });
}

bool ViewerWindow::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == page_ || watched == scroll_->viewport()) && event->type() == QEvent::Wheel)
    return Wheel(static_cast<QWheelEvent*>(event));
  return QMainWindow::eventFilter(watched, event);
}

// Ctrl with the wheel zooms a step per notch. Without Ctrl the scroll area
// scrolls, except at the page's end (start): there a notch's turn further
// goes on to the next page's top (the previous page's bottom).
bool ViewerWindow::Wheel(QWheelEvent* event) {
  const int turn = event->angleDelta().y();
  if (turn == 0) return false;
  if ((turn > 0) != (wheelPastEdge_ > 0)) wheelPastEdge_ = 0;
  if (event->modifiers() & Qt::ControlModifier) {
    wheelPastEdge_ += turn;
    for (; std::abs(wheelPastEdge_) >= kWheelNotch; wheelPastEdge_ -= (turn > 0 ? kWheelNotch : -kWheelNotch))
      StepZoom(turn > 0);
    return true;
  }
  const View* view = ViewOf(view_);
  const QScrollBar* bar = scroll_->verticalScrollBar();
  const bool onward = turn < 0;
  const bool atEdge = onward ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum();
  const bool pageBeyond = view && (onward ? shownPageNum_ + 1 < view->doc->pageCount : shownPageNum_ > 0);
  if (!atEdge || !pageBeyond) {
    wheelPastEdge_ = 0;
    return false;
  }
  wheelPastEdge_ += turn;
  if (std::abs(wheelPastEdge_) >= kWheelNotch) {
    wheelPastEdge_ = 0;
    GoToPage(shownPageNum_ + (onward ? 1 : -1), !onward);
  }
  return true;
}

void ViewerWindow::ShowView(AVDoc view) {
  view_ = ViewOf(view) ? view : nullptr;
  if (isActiveWindow()) windows_.Activated(this);
  Refresh();
}

void ViewerWindow::Refresh() {
  View* view = ViewOf(view_);
  if (!view) view_ = nullptr;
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
    wheelPastEdge_ = 0;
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
  first_->setEnabled(pageCount > 0);
  last_->setEnabled(pageCount > 0);
  screenDown_->setEnabled(pageCount > 0);
  screenUp_->setEnabled(pageCount > 0);
  {
    const QSignalBlocker quiet(zoomBox_);
    zoomBox_->setValue(percent);
    zoomBox_->setEnabled(view != nullptr);
  }
  zoomIn_->setEnabled(view && ZoomStep(percent, true) > 0);
  zoomOut_->setEnabled(view && ZoomStep(percent, false) > 0);
  actualSize_->setEnabled(view != nullptr);
  fitWidth_->setEnabled(!page_->PageSizeInPoints().isEmpty());
}

// atEnd: a page turned to shows its bottom, as when scrolling back onto it.
void ViewerWindow::GoToPage(int pageNum, bool atEnd) {
  if (!shownPageView_) return;
  const int before = shownPageNum_;
  host_.SetPageNum(shownPageView_, pageNum);
  Refresh();
  if (atEnd && shownPageNum_ != before) scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
}

// The document's start (the first page's top) or its end (the last
// page's bottom).
void ViewerWindow::GoToEdge(bool end) {
  const View* view = ViewOf(view_);
  if (!view) return;
  GoToPage(end ? view->doc->pageCount - 1 : 0);
  QScrollBar* bar = scroll_->verticalScrollBar();
  bar->setValue(end ? bar->maximum() : bar->minimum());
}

// A screen is the scroll area's page step: the height of what shows.
void ViewerWindow::ScrollScreen(bool down) {
  QScrollBar* bar = scroll_->verticalScrollBar();
  if (down && bar->value() < bar->maximum())
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  else if (!down && bar->value() > bar->minimum())
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  else
    GoToPage(shownPageNum_ + (down ? 1 : -1), !down);
}

void ViewerWindow::SetZoomPercent(double percent) {
  if (!shownPageView_) return;
  host_.SetZoom(shownPageView_, ZoomFromPercent(std::clamp(percent, kMinZoomPercent, kMaxZoomPercent)));
  Refresh();
}

void ViewerWindow::StepZoom(bool in) {
  const View* view = ViewOf(view_);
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
  if (file) {
    shown->addAction(open_);
    shown->addAction(openInNewWindow_);
    shown->addMenu(recent_);
  }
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
