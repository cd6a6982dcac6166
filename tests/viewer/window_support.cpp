#include "tests/viewer/window_support.h"

#include <QApplication>

#include "tests/support/host_calls.h"
#include "tests/support/pdf_fixture.h"

namespace velquin_test {

WindowTest::WindowTest() : window_(std::make_unique<viewer::ViewerWindow>(host_)) {
  window_->show();
  QApplication::processEvents();
}

WindowTest::~WindowTest() { window_.reset(); }

AVDoc WindowTest::OpenSample(ASFixed zoom, int pageNum) {
  AVDoc view = viewer::OpenForUser(host_, VELQUIN_SAMPLE_PDF, zoom, pageNum);
  QApplication::processEvents();
  return view;
}

QAction* WindowTest::Action(const char* name) const {
  QAction* action = window_->findChild<QAction*>(name);
  EXPECT_NE(action, nullptr) << "no action " << name;
  return action;
}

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
  for (int y = 0; y < rgb.height(); ++y)
    out.rgb.insert(out.rgb.end(), rgb.constScanLine(y), rgb.constScanLine(y) + static_cast<size_t>(rgb.width()) * 3);
  return out;
}

}  // namespace velquin_test
