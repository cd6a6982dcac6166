/*
 * Drives a real viewer window from inside the test process and reads the results back along two
 * paths. Actions, menus and the page widget are found by object name in the widget tree, while
 * page number and zoom are asked of the host's function tables. Both paths look at the same host
 * and windows, so a test can act through one and check through the other.
 */
#include "tests/viewer/window_support.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <optional>

#include "tests/support/host_calls.h"
#include "tests/support/pdf_fixture.h"

namespace velquin_test {

WindowTest::WindowTest()
    : windows_(std::make_unique<viewer::ViewerWindows>(host_)), window_(windows_->Windows().front()) {
  QApplication::processEvents();
}

// The windows were built on host_, so they go while it and the private settings environment still
// stand.
WindowTest::~WindowTest() { windows_.reset(); }

AVDoc WindowTest::OpenSample(ASFixed zoom, int pageNum) {
  const bool opened = window_->OpenFile(VELQUIN_SAMPLE_PDF, zoom, pageNum);
  QApplication::processEvents();
  return opened ? window_->ShownView() : nullptr;
}

QAction* WindowTest::ActionOf(const QWidget* window, const char* name) {
  QAction* action = window->findChild<QAction*>(name);
  // A missing action fails the test without ending it, so callers still receive the null.
  EXPECT_NE(action, nullptr) << "no action " << name;
  return action;
}

QAction* WindowTest::Action(const char* name) const { return ActionOf(window_, name); }

QWidget* WindowTest::PageWidget() const {
  QWidget* page = window_->findChild<QWidget*>("page");
  EXPECT_NE(page, nullptr) << "no page widget";
  return page;
}

QMenu* WindowTest::Menu(const char* name) const {
  QMenu* menu = window_->findChild<QMenu*>(name);
  EXPECT_NE(menu, nullptr) << "no menu " << name;
  return menu;
}

std::string WindowTest::ChooseThroughDialog(QAction* action, const std::string& path) {
  // Answer again at every tick until the dialog closes, and cancel it after
  // kMaxAttempts so that the test fails rather than waits for ever.
  constexpr int kMaxAttempts = 500;
  QTimer answer;
  std::optional<std::string> folder;
  int attempts = 0;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    // Only the first tick records the folder, before any typed path can change it.
    if (!folder) folder = QFile::encodeName(dialog->directory().absolutePath()).toStdString();
    auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
    // An empty path cancels before attempts is counted. Otherwise try 501 rejects the dialog and
    // leaves attempts above the limit, which fails the check below.
    if (path.empty() || !nameField || ++attempts > kMaxAttempts) {
      dialog->reject();
    } else {
      nameField->setText(QString::fromStdString(path));
      // accept is protected in QFileDialog but public in QDialog; the virtual call still reaches
      // the override.
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, which checks the choice
    }
  });
  // Must run before the trigger, which blocks in the modal dialog's own event loop where the ticks
  // arrive.
  answer.start(10);
  if (action) action->trigger();
  EXPECT_TRUE(folder.has_value()) << "no file dialog";
  EXPECT_LE(attempts, kMaxAttempts) << "the file dialog never took the choice";
  QApplication::processEvents();
  return folder.value_or(std::string());
}

QImage WindowTest::GrabPage() const {
  QWidget* page = PageWidget();
  return page ? page->grab().toImage() : QImage();
}

AVPageView WindowTest::ActivePageView() {
  AVDoc view = HostEntry<AVAppGetActiveDocProc>(host_, kAcroViewHFTName, AVAppGetActiveDocSEL)();
  return view ? HostEntry<AVDocGetPageViewProc>(host_, kAcroViewHFTName, AVDocGetPageViewSEL)(view) : nullptr;
}

ASInt32 WindowTest::PageNum() {
  return HostEntry<AVPageViewGetPageNumProc>(host_, kAcroViewHFTName, AVPageViewGetPageNumSEL)(ActivePageView());
}

ASFixed WindowTest::Zoom() {
  return HostEntry<AVPageViewGetZoomProc>(host_, kAcroViewHFTName, AVPageViewGetZoomSEL)(ActivePageView());
}

Picture ToRgb(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  Picture out;
  out.width = rgb.width();
  out.height = rgb.height();
  // Copied row by row because QImage pads scan lines to four bytes: a width of 3 has 9 bytes of
  // pixels in a 12-byte line.
  for (int y = 0; y < rgb.height(); ++y)
    out.rgb.insert(out.rgb.end(), rgb.constScanLine(y), rgb.constScanLine(y) + static_cast<size_t>(rgb.width()) * 3);
  return out;
}

}  // namespace velquin_test
