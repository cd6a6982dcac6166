// The plug-in's own way of calling the host (plugin/host/host_services.h
// and its exception frames), bound in-process to the real viewer host.
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "platform/viewer/alert.h"
#include "platform/viewer/host.h"
#include "plugin/host/alert.h"
#include "plugin/host/host_frame.h"
#include "plugin/host/host_services.h"
#include "plugin/lifecycle/plugin_main.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

class InProcessPlugin : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.BindEntryPoint(&PlugInMain, "in-process").Bound());
    velquin_test::WriteFile(good_, velquin_test::MakePdf(velquin_test::NumberedPages(2)));
    velquin_test::WriteFile(garbage_, velquin_test::Garbage(4000));
  }

  viewer::Host host_;
  velquin_test::ScratchDir dir_;
  std::string good_ = dir_.File("good.pdf");
  std::string garbage_ = dir_.File("garbage.pdf");
};

// Opens a file as the plug-in's commands do; null after a raise.
PDDoc OpenInFrame(const std::string& path) {
  ASFileSys fileSys = ASGetDefaultFileSys();
  ASPathName hostPath = ASPathFromPlatformPath(path.c_str());
  PDDoc volatile doc = nullptr;
  DURING
  doc = PDDocOpen(hostPath, fileSys, nullptr, false);
  HANDLER
  doc = nullptr;
  END_HANDLER
  ASFileSysReleasePath(fileSys, hostPath);
  return doc;
}

TEST_F(InProcessPlugin, ARaiseLandsInTheHandlerAndTheHostGoesOn) {
  EXPECT_EQ(OpenInFrame(garbage_), nullptr);
  EXPECT_EQ(OpenInFrame(dir_.File("missing.pdf")), nullptr);
  PDDoc doc = OpenInFrame(good_);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(PDDocGetNumPages(doc), 2);
  PDDocClose(doc);
  EXPECT_EQ(host_.LivePathCount(), 0);
  EXPECT_EQ(host_.OpenDocumentCount(), 0);
}

TEST_F(InProcessPlugin, AnInnerFrameCatchesItsOwnRaise) {
  volatile int innerHandled = 0;
  volatile int outerHandled = 0;
  volatile int after = 0;
  DURING
  DURING
  ASRaise(ErrGeneral);
  HANDLER
  innerHandled = 1;
  END_HANDLER
  after = 1;
  ASRaise(ErrGeneral);
  HANDLER
  outerHandled = 1;
  END_HANDLER
  EXPECT_EQ(innerHandled, 1);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(outerHandled, 1);
  // Both frames are gone: a page number out of range raises into a new one.
  PDDoc doc = OpenInFrame(good_);
  ASSERT_NE(doc, nullptr);
  volatile int raised = 0;
  DURING
  PDDocAcquirePage(doc, 2);
  HANDLER
  raised = 1;
  END_HANDLER
  EXPECT_EQ(raised, 1);
  PDDocClose(doc);
}

// An allocation that fails inside a frame throws a C++ exception: the
// frame is popped on the way out, and a later raise lands in the handler
// of the frame open at that time, not in the dead one.
TEST_F(InProcessPlugin, ACppExceptionPopsItsFrameOnTheWayOut) {
  volatile bool caught = false;
  try {
    DURING
    DURING
    throw std::bad_alloc();
    HANDLER
    END_HANDLER
    HANDLER
    END_HANDLER
  } catch (const std::bad_alloc&) {
    caught = true;
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(host_.ExceptionFrameCount(), 0);
  volatile int handled = 0;
  DURING
  ASRaise(ErrGeneral);
  HANDLER
  handled = 1;
  END_HANDLER
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(host_.ExceptionFrameCount(), 0);
}

TEST_F(InProcessPlugin, ShowAlertIsOneOkButtonWithIconOne) {
  std::vector<viewer::AlertRecord> shown;
  viewer::SetAlertHook([&](const viewer::AlertRecord& a) {
    shown.push_back(a);
    return 1;
  });
  ShowAlert("Suspected a bad PDF document.Click OK to continue");
  viewer::SetAlertHook({});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].iconType, 1);
  EXPECT_EQ(shown[0].message, "Suspected a bad PDF document.Click OK to continue");
  EXPECT_EQ(shown[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_FALSE(shown[0].beep);
}

}  // namespace
