// Several documents at once, a window each: File > Open keeps to its
// window, Open in New Window adds one, a view a plug-in opens (its guide,
// from Help) comes in a window of its own and leaves the document shown as
// it was, the active window's view is the one plug-ins see, and closing
// windows closes their documents; Quit closes them all.
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/host_calls.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scoped_answers.h"
#include "tests/viewer/window_support.h"

namespace {

using namespace std::chrono_literals;
using velquin_test::HostEntry;

// How long a test waits for the event loop to end before it gives up.
constexpr auto kLoopLimit = 30s;

class WindowDocuments : public velquin_test::WindowTest {
 protected:
  void SetUp() override {
    velquin_test::WriteFile(other_, velquin_test::MakePdf(velquin_test::NumberedPages(2)));
    velquin_test::WriteFile(garbage_, velquin_test::Garbage(3000));
  }

  AVDoc Active() { return HostEntry<AVAppGetActiveDocProc>(host_, kAcroViewHFTName, AVAppGetActiveDocSEL)(); }
  ASInt32 PageNumOf(AVDoc view) {
    AVPageView pageView = HostEntry<AVDocGetPageViewProc>(host_, kAcroViewHFTName, AVDocGetPageViewSEL)(view);
    return HostEntry<AVPageViewGetPageNumProc>(host_, kAcroViewHFTName, AVPageViewGetPageNumSEL)(pageView);
  }
  ASFixed ZoomOf(AVDoc view) {
    AVPageView pageView = HostEntry<AVDocGetPageViewProc>(host_, kAcroViewHFTName, AVDocGetPageViewSEL)(view);
    return HostEntry<AVPageViewGetZoomProc>(host_, kAcroViewHFTName, AVPageViewGetZoomSEL)(pageView);
  }
  std::vector<viewer::ViewerWindow*> Windows() const { return windows_->Windows(); }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (viewer::ViewerWindow* window : Windows()) titles.push_back(window->windowTitle().toStdString());
    return titles;
  }
  static void Activate(viewer::ViewerWindow* window) {
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  }

  // Opens a menu of the first window as a user does, so that it holds the
  // model's items, and gives the action of the item named, closed again.
  QAction* ItemOf(const char* menuName, const char* itemName) {
    QMenu* menu = Menu(menuName);
    if (!menu) return nullptr;
    menu->popup(QPoint(0, 0));
    QApplication::processEvents();
    QAction* found = nullptr;
    for (QAction* action : menu->actions())
      if (action->objectName() == itemName) found = action;
    menu->hide();
    EXPECT_NE(found, nullptr) << "no item " << itemName << " in " << menuName;
    return found;
  }

  velquin_test::AlertRecorder alerts_;
  std::string other_ = dir_.File("other.pdf");
  std::string garbage_ = dir_.File("garbage.pdf");
};

TEST_F(WindowDocuments, HelpOpensTheGuideInAWindowOfItsOwnAndTheDocumentStaysAsItWas) {
  host_.LoadPlugins(std::string(VELQUIN_BIN_DIR) + "/plugins");
  ASSERT_EQ(host_.Plugins().size(), 1u);
  AVDoc sample = OpenSample(fixedOne * 3 / 2, 2);
  ASSERT_NE(sample, nullptr);
  QAction* help = ItemOf("UsingExtensions", "OKRD:VezadUvavoziHelp");
  ASSERT_NE(help, nullptr);
  help->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(alerts_.messages.empty()) << alerts_.messages.front();
  ASSERT_EQ(Windows().size(), 2u);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"sample.pdf - velquin-viewer", "velquinhelp.pdf - velquin-viewer"}));
  EXPECT_EQ(window_->ShownView(), sample);
  EXPECT_EQ(PageNumOf(sample), 2);
  EXPECT_EQ(ZoomOf(sample), fixedOne * 3 / 2);
  EXPECT_EQ(Active(), Windows()[1]->ShownView());
  EXPECT_TRUE(Windows()[1]->isVisible());
  // Help again opens the guide once more, in a third window.
  help->trigger();
  EXPECT_EQ(Windows().size(), 3u);
  EXPECT_EQ(window_->ShownView(), sample);
}

// With no document open, the guide takes the empty window.
TEST_F(WindowDocuments, AViewOpenedWhileTheWindowIsEmptyTakesIt) {
  PDDoc doc = velquin_test::OpenThroughHost(host_, other_);
  ASSERT_NE(doc, nullptr);
  AVDoc view = HostEntry<AVDocOpenFromPDDocProc>(host_, kAcroViewHFTName, AVDocOpenFromPDDocSEL)(doc, nullptr);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Windows().size(), 1u);
  EXPECT_EQ(window_->ShownView(), view);
}

// A plug-in's view comes in its own window and closes with it; the last
// window stays when its view closes, showing nothing.
TEST_F(WindowDocuments, AWindowGoesWithTheViewAPluginCloses) {
  AVDoc sample = OpenSample();
  ASSERT_NE(sample, nullptr);
  PDDoc doc = velquin_test::OpenThroughHost(host_, other_);
  AVDoc view = HostEntry<AVDocOpenFromPDDocProc>(host_, kAcroViewHFTName, AVDocOpenFromPDDocSEL)(doc, nullptr);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"sample.pdf - velquin-viewer", "other.pdf - velquin-viewer"}));
  EXPECT_EQ(Windows()[1]->findChild<QWidget*>("page")->size(), QSize(612, 792));
  EXPECT_EQ(host_.AcquiredPageCount(), 2);
  host_.CloseDocumentView(view);
  QApplication::processEvents();
  EXPECT_EQ(Titles(), std::vector<std::string>{"sample.pdf - velquin-viewer"});
  EXPECT_EQ(host_.AcquiredPageCount(), 1);
  host_.CloseDocumentView(sample);
  ASSERT_EQ(Windows().size(), 1u);
  EXPECT_EQ(window_->windowTitle(), "velquin-viewer");
  EXPECT_EQ(PageWidget()->size(), QSize(0, 0));
  EXPECT_EQ(host_.AcquiredPageCount(), 0);
}

TEST_F(WindowDocuments, FileOpenKeepsToItsWindowAndOpenInNewWindowAddsOne) {
  ASSERT_NE(OpenSample(), nullptr);
  ChooseThroughDialog(Action("open"), other_);
  EXPECT_EQ(Titles(), std::vector<std::string>{"other.pdf - velquin-viewer"});
  EXPECT_EQ(host_.OpenDocumentCount(), 1);
  ChooseThroughDialog(Action("openInNewWindow"), VELQUIN_SAMPLE_PDF);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"other.pdf - velquin-viewer", "sample.pdf - velquin-viewer"}));
  EXPECT_EQ(host_.OpenDocumentCount(), 2);
  EXPECT_TRUE(Windows()[1]->isVisible());
  EXPECT_EQ(Active(), Windows()[1]->ShownView());
  // A file that cannot be opened leaves no window behind.
  ChooseThroughDialog(Action("openInNewWindow"), garbage_);
  EXPECT_EQ(alerts_.messages, std::vector<std::string>{"Cannot open " + garbage_ +
                                                       ": it is not a PDF file, or it is damaged beyond repair."});
  EXPECT_EQ(Windows().size(), 2u);
  EXPECT_EQ(host_.OpenDocumentCount(), 2);
  // The shortcut.
  EXPECT_EQ(Action("openInNewWindow")->shortcut(), QKeySequence("Ctrl+Shift+O"));
}

TEST_F(WindowDocuments, TheActiveWindowsViewIsTheActiveDocument) {
  ASSERT_NE(OpenSample(), nullptr);
  viewer::ViewerWindow* second = windows_->OpenInNewWindow(other_);
  ASSERT_NE(second, nullptr);
  Activate(second);
  EXPECT_EQ(Active(), second->ShownView());
  Activate(window_);
  EXPECT_EQ(Active(), window_->ShownView());
  Activate(second);
  EXPECT_EQ(Active(), second->ShownView());
  EXPECT_NE(window_->ShownView(), second->ShownView());
  // Each window turns its own page.
  ActionOf(second, "nextPage")->trigger();
  EXPECT_EQ(PageNumOf(second->ShownView()), 1);
  EXPECT_EQ(PageNumOf(window_->ShownView()), 0);
}

TEST_F(WindowDocuments, ClosingAWindowClosesItsDocument) {
  ASSERT_NE(OpenSample(), nullptr);
  viewer::ViewerWindow* second = windows_->OpenInNewWindow(other_);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(host_.OpenDocumentCount(), 2);
  second->close();
  QApplication::processEvents();
  EXPECT_EQ(Titles(), std::vector<std::string>{"sample.pdf - velquin-viewer"});
  EXPECT_EQ(host_.OpenDocumentCount(), 1);
  EXPECT_EQ(host_.AcquiredPageCount(), 1);
  Activate(window_);
  EXPECT_EQ(Active(), window_->ShownView());
}

TEST_F(WindowDocuments, QuitClosesEveryWindowAndEndsTheEventLoop) {
  ASSERT_NE(OpenSample(), nullptr);
  ASSERT_NE(windows_->OpenInNewWindow(other_), nullptr);
  QTimer::singleShot(0, [&] { ActionOf(Windows()[1], "quit")->trigger(); });
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  limit.start(kLoopLimit);
  EXPECT_EQ(QApplication::exec(), 0);
  for (viewer::ViewerWindow* window : Windows()) EXPECT_FALSE(window->isVisible());
}

}  // namespace
