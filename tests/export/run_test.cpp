// The pieces every export run shares, with the real progress dialogs on the
// offscreen platform and the plug-in bound in-process to the viewer's host:
// the between-pages poll for Cancel and the teardown at a run's end.
#include "plugin/export/run.h"

#include <tiffio.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/framework/dialog_automation.h"
#include "platform/viewer/host.h"
#include "platform/win32/message_queue.h"
#include "plugin/host/host_services.h"
#include "plugin/lifecycle/plugin_main.h"
#include "tests/support/host_calls.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

void Drain() {
  for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
}

class RunPieces : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.BindEntryPoint(&PlugInMain, "in-process").Bound());
    Drain();
  }
  void TearDown() override { Drain(); }

  viewer::Host host_;
  velquin_test::ScratchDir dir_;
};

// Both dialogs, made as a run makes them.
template <class Dialog>
class PollCancelOf : public RunPieces {};
using Dialogs = testing::Types<BatchProgressDialog, DocumentProgressDialog>;
TYPED_TEST_SUITE(PollCancelOf, Dialogs);

TYPED_TEST(PollCancelOf, NothingPendingIsNoCancel) {
  TypeParam dialog;
  for (int page = 0; page < 3; ++page) EXPECT_EQ(PollCancel(dialog), Poll::GoOn);
  EXPECT_NE(dialog.Window(), nullptr);
}

TYPED_TEST(PollCancelOf, AClickOnCancelTakesEffectWhenItsReleaseIsDispatched) {
  TypeParam dialog;
  framework::PostClick(dialog.GetDlgItem(IDCANCEL));
  EXPECT_EQ(PollCancel(dialog), Poll::GoOn);  // the press
  EXPECT_NE(dialog.Window(), nullptr);
  EXPECT_EQ(PollCancel(dialog), Poll::Cancelled);  // the release: the button's click
  EXPECT_EQ(dialog.Window(), nullptr);
  EXPECT_TRUE(this->host_.ModelessDialogs().empty());
}

TYPED_TEST(PollCancelOf, InputOfOtherWindowsWaitsWhileTheDialogHasItsWindow) {
  QWidget other;
  auto* button = new QPushButton("Other", &other);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  other.show();
  Drain();
  TypeParam dialog;
  framework::PostClick(reinterpret_cast<HWND>(button));
  for (int page = 0; page < 5; ++page) EXPECT_EQ(PollCancel(dialog), Poll::GoOn);
  EXPECT_EQ(clicks, 0);
  dialog.Close();
  Drain();
  EXPECT_EQ(clicks, 1);
}

TYPED_TEST(PollCancelOf, OnceTheDialogHasNoWindowAnyWindowsMessageIsTaken) {
  QWidget other;
  other.show();
  Drain();
  TypeParam dialog;
  // Nothing pending: still false, although a dialog without a window counts
  // as cancelled.
  dialog.Close();
  EXPECT_EQ(PollCancel(dialog), Poll::GoOn);
  QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
  EXPECT_EQ(PollCancel(dialog), Poll::Cancelled);
  MSG message{};
  EXPECT_FALSE(::PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(RunPieces, EndRunClosesWhatTheRunOpenedAndLeavesTheViewsDocument) {
  const std::string pdf = dir_.File("a.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf(velquin_test::NumberedPages(2)));
  std::string error;
  const AVDoc view = host_.OpenDocumentView(pdf, fixedOne, 0, &error);
  ASSERT_NE(view, nullptr) << error;

  ExportRun run;
  run.view = view;
  run.document = velquin_test::OpenThroughHost(host_, pdf);
  ASSERT_NE(run.document, nullptr);
  run.documentOpenedByRun = true;
  run.tiff = TIFFOpen(dir_.File("a.tif").c_str(), "w");
  ASSERT_NE(run.tiff, nullptr);
  AVSysSetCursor(AVSysGetStandardCursor(kWaitCursorId));
  ASSERT_NE(host_.CurrentCursor(), nullptr);
  run.waitCursorShown = true;
  run.batchProgress = std::make_unique<BatchProgressDialog>();
  ASSERT_EQ(host_.ModelessDialogs().size(), 1u);
  ASSERT_EQ(host_.OpenDocumentCount(), 2);

  EndRun(run);
  EXPECT_EQ(run.tiff, nullptr);
  EXPECT_EQ(run.document, nullptr);
  EXPECT_FALSE(run.documentOpenedByRun);
  EXPECT_EQ(host_.OpenDocumentCount(), 1);
  EXPECT_EQ(host_.CurrentCursor(), nullptr);
  EXPECT_FALSE(run.batchProgress);
  EXPECT_TRUE(host_.ModelessDialogs().empty());
  // The TIFF file was closed: a file without pages, its header written.
  EXPECT_EQ(velquin_test::ReadFile(dir_.File("a.tif")).size(), 8u);

  // The view's own document is never closed; a second end does nothing.
  run.document = AVDocGetPDDoc(view);
  run.documentProgress = std::make_unique<DocumentProgressDialog>();
  EndRun(run);
  EndRun(run);
  EXPECT_EQ(run.document, AVDocGetPDDoc(view));
  EXPECT_EQ(host_.OpenDocumentCount(), 1);
  EXPECT_FALSE(run.documentProgress);
  EXPECT_TRUE(host_.ModelessDialogs().empty());
}

}  // namespace
