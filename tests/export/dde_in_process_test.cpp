// The automation service inside this test program: the viewer's host
// (viewer::Host) binds the plug-in's own entry point, its initialisation
// starts the service on this thread, and the real velquin-dde client sends
// the commands through the real socket while this thread's event loop runs.
// Here the test sees the host's books (host paths, documents, pages,
// modeless dialogs, the cursor) after each run.
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include "dde_session_support.h"
#include "platform/framework/dialog_automation.h"
#include "platform/sdk/as_fixed.h"
#include "platform/viewer/host.h"
#include "platform/win32/dde.h"
#include "platform/win32/message_box.h"
#include "plugin/export/dde_server.h"
#include "plugin/lifecycle/plugin_main.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scoped_env.h"

namespace {

using export_test::TextOf;
using export_test::TiffPagesByLibtiff;
using export_test::ToolResult;

constexpr int kNoServiceExit = 3;
constexpr int kRunFailedExit = 6;
constexpr int kNotAllWrittenExit = 7;  // no output file written, and no error file

class InProcessService : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(folders_.Root().string().find('.'), std::string::npos) << folders_.Root();
    view_ = folders_.In("view.pdf");
    velquin_test::WriteFile(view_, velquin_test::MakePdf(velquin_test::NumberedPages(1)));
  }

  // Binds the plug-in's entry point and initialises it; opens view.pdf as
  // the active document view unless told not to.
  void StartHost(bool withDocument = true) {
    host_.emplace();
    const viewer::PluginBinding binding = host_->BindEntryPoint(&PlugInMain, "Velquin in this test");
    ASSERT_TRUE(binding.Bound());
    host_->InitPlugins();
    ASSERT_TRUE(host_->Plugins().at(0).initialised);
    if (!withDocument) return;
    std::string error;
    ASSERT_NE(host_->OpenDocumentView(view_, fixedOne, 0, &error), nullptr) << error;
  }

  ToolResult Send(const std::string& command) { return export_test::RunTool(folders_, {"--", command}); }
  int Probe() { return export_test::RunTool(folders_, {"--probe", "--timeout", "10"}).exitCode; }

  // The run gave back all it took from the host.
  void ExpectNothingHeld(const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(host_->LivePathCount(), 0);
    EXPECT_EQ(host_->OpenDocumentCount(), 1);  // the view's
    EXPECT_EQ(host_->AcquiredPageCount(), 0);
    EXPECT_TRUE(host_->ModelessDialogs().empty());
    EXPECT_EQ(host_->CurrentCursor(), nullptr);
  }

  export_test::Folders folders_;
  velquin_test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", folders_.RuntimeDir()};
  velquin_test::ScopedEnv config_{"XDG_CONFIG_HOME", folders_.ConfigDir()};
  std::string view_;
  std::optional<viewer::Host> host_;
};

TEST_F(InProcessService, TheServiceLivesFromInitialisationToUnload) {
  EXPECT_EQ(Probe(), kNoServiceExit);
  ASSERT_NO_FATAL_FAILURE(StartHost());
  EXPECT_EQ(Probe(), 0);
  host_->UnloadPlugins();
  EXPECT_EQ(Probe(), kNoServiceExit);
  EXPECT_FALSE(
      std::filesystem::exists(folders_.RuntimeDir() + "/velquin-" + std::to_string(getuid()) + "/dde/VEZADUVAVOZI"));
}

TEST_F(InProcessService, EveryTopicIsAcceptedAndOtherTransactionsAnswerNothing) {
  ASSERT_NO_FATAL_FAILURE(StartHost());
  for (const char* topic : {"System", "", "Export", "any topic at all"})
    EXPECT_EQ(export_test::RunTool(folders_, {"--probe", "--topic", topic}).exitCode, 0) << topic;
  EXPECT_EQ(DdeCallback(XTYP_CONNECT, 0, nullptr, nullptr, nullptr, nullptr, 0, 0), reinterpret_cast<HDDEDATA>(1));
  for (const UINT type : {XTYP_WILDCONNECT, XTYP_CONNECT_CONFIRM, XTYP_DISCONNECT})
    EXPECT_EQ(DdeCallback(type, 0, nullptr, nullptr, nullptr, nullptr, 0, 0), nullptr) << type;
}

// Another live server holds the name: the start fails silently, the plug-in
// still initialises, and its unload withdraws nothing of the other's.
TEST_F(InProcessService, AServiceThatCannotStartLeavesTheOtherServerAlone) {
  DWORD other = 0;
  ASSERT_EQ(DdeInitialize(
                &other,
                [](UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) -> HDDEDATA {
                  return type == XTYP_CONNECT ? reinterpret_cast<HDDEDATA>(1) : nullptr;
                },
                APPCLASS_STANDARD, 0),
            DMLERR_NO_ERROR);
  const HSZ name = DdeCreateStringHandle(other, "VEZADUVAVOZI", CP_WINANSI);
  ASSERT_NE(DdeNameService(other, name, nullptr, DNS_REGISTER), nullptr);

  ASSERT_NO_FATAL_FAILURE(StartHost());
  EXPECT_EQ(Probe(), 0);  // the other server answers
  host_->UnloadPlugins();
  EXPECT_EQ(Probe(), 0);  // and still does
  DdeFreeStringHandle(other, name);
  DdeUninitialize(other);
  EXPECT_EQ(Probe(), kNoServiceExit);
}

TEST_F(InProcessService, EveryEndOfARunGivesBackWhatItTook) {
  const std::string three = folders_.In("three.pdf");
  velquin_test::WriteFile(three, velquin_test::MakePdf(velquin_test::NumberedPages(3)));
  velquin_test::PdfPage damaged = velquin_test::LetterPage("Damaged");
  damaged.damagedContent = true;
  const std::string bad = folders_.In("bad.pdf");
  velquin_test::WriteFile(bad, velquin_test::MakePdf({velquin_test::LetterPage(), damaged}));
  std::filesystem::create_directory(folders_.Out("t.tif"));
  const std::string deep = folders_.Out("") + std::string(246 - folders_.Out("").size(), 'd');
  std::filesystem::create_directory(deep);
  ASSERT_NO_FATAL_FAILURE(StartHost());

  struct {
    const char* what;
    std::string command;
    int exitCode;
  } cases[] = {
      {"a multi-page TIFF", three + "," + folders_.Out("a") + ",72,TIFF Group 4,0,0,24,1,", 0},
      {"one BMP per page", three + "," + folders_.Out("b") + ",72,BMP,0,1,24,0,", 0},
      {"a missing file", folders_.In("missing.pdf") + "," + folders_.Out("m") + ",72,BMP,0,1,24,0,", kRunFailedExit},
      {"a damaged page", bad + "," + folders_.Out("d") + ",72,TIFF Group 4,0,0,24,1,", kRunFailedExit},
      {"a TIFF file that cannot be made", three + "," + folders_.Out("t") + ",72,TIFF Group 4,0,0,24,1,",
       kRunFailedExit},
      {"page names too long", three + "," + deep + "/x,72,BMP,0,1,24,0,", kRunFailedExit},
  };
  for (const auto& c : cases) {
    const ToolResult result = Send(c.command);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.what << ": " << result.err;
    ExpectNothingHeld(c.what);
  }
  EXPECT_EQ(TiffPagesByLibtiff(folders_.Out("a.tif")), 3);
  EXPECT_EQ(velquin_test::NamesIn(deep), std::vector<std::string>{"x.err"});
}

TEST_F(InProcessService, WithoutADocumentViewNothingIsOpenedOrWritten) {
  ASSERT_NO_FATAL_FAILURE(StartHost(false));
  const std::string pdf = folders_.In("a.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf(velquin_test::NumberedPages(2)));
  std::vector<win32::MessageBoxRecord> boxes;
  const win32::MessageBoxHook previous = win32::SetMessageBoxHook([&](const win32::MessageBoxRecord& box) {
    boxes.push_back(box);
    return IDOK;
  });
  const ToolResult result = Send(pdf + "," + folders_.Out("a") + ",72,BMP,0,1,24,0,");
  win32::SetMessageBoxHook(previous);
  EXPECT_EQ(result.exitCode, kNotAllWrittenExit) << result.err;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "You need to open a PDF file first before you can run Velquin");
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
  EXPECT_EQ(host_->OpenDocumentCount(), 0);
  EXPECT_EQ(host_->LivePathCount(), 0);
  EXPECT_TRUE(velquin_test::NamesIn(folders_.Out("")).empty());
  EXPECT_EQ(TextOf(folders_.In("a.err")), std::nullopt);
}

// Cancel clicked in the progress dialog during a 20-page export, once it
// shows page 5: a real click, posted as input to the Cancel button, which
// the run's between-pages poll dispatches one message at a time (the press,
// then the release that is the click).
TEST_F(InProcessService, CancelEndsTheRunAfterThePageInHand) {
  constexpr int kPages = 20;
  constexpr int kPressedAtPage = 5;
  const std::string pdf = folders_.In("twenty.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf(velquin_test::NumberedPages(kPages)));
  ASSERT_NO_FATAL_FAILURE(StartHost());

  // The page counter is read between pages (timers run inside the poll);
  // when it shows page 5, Cancel is clicked.
  QTimer watch;
  watch.setInterval(0);
  CDialog* progress = nullptr;
  int opened = 0;
  std::string counterAtPress;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* counter = progress ? qobject_cast<QLabel*>(reinterpret_cast<QWidget*>(progress->GetDlgItem(1021))) : nullptr;
    if (!counter || counter->text() != QString("%1 of%2").arg(kPressedAtPage).arg(kPages)) return;
    counterAtPress = counter->text().toStdString();
    framework::PostClick(progress->GetDlgItem(IDCANCEL));
    watch.stop();
  });
  const framework::DialogOpenHook previous = framework::SetDialogOpenHook([&](CDialog& dialog) {
    ++opened;
    progress = &dialog;
    watch.start();
  });

  const std::string cancelLine = "\nUser canceled the operation.\n";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    progress = nullptr;
    counterAtPress.clear();
    const ToolResult result = Send(pdf + "," + folders_.Out("c") + ",72,TIFF Group 4,0,0,24,1,");
    EXPECT_EQ(result.exitCode, kRunFailedExit) << result.err;
    EXPECT_EQ(counterAtPress, "5 of20");
    // Clicked in the poll after page 5, while page 6 waits: the dialog gets
    // one message per page, the press after page 6 and the release (the
    // click) after page 7, and the run ends there with the page in hand
    // finished. The multi-page file keeps those pages, all readable.
    EXPECT_EQ(TiffPagesByLibtiff(folders_.Out("c.tif")), kPressedAtPage + 2);
    EXPECT_EQ(export_test::TiffPagesByTiffinfo(folders_.Out("c.tif")), kPressedAtPage + 2);
    EXPECT_NE(result.err.find("the error file " + folders_.Out("c.err") + ":\n" + cancelLine), std::string::npos)
        << result.err;
    ExpectNothingHeld("cancelled");
  }
  framework::SetDialogOpenHook(previous);
  EXPECT_EQ(opened, 2);
  // Both runs' lines, in order.
  EXPECT_EQ(TextOf(folders_.Out("c.err")), cancelLine + cancelLine);
  EXPECT_EQ(velquin_test::NamesIn(folders_.Out("")), (std::vector<std::string>{"c.err", "c.tif"}));
}

// An allocation that fails during a run (here: as its progress dialog
// opens) ends it as a failed page does, with its line in the run's error
// file; nothing crosses back into the DDE library, and the host has all it
// lent back.
TEST_F(InProcessService, AFailedAllocationEndsTheRunWithTheFailedPageLine) {
  const std::string pdf = folders_.In("two.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf(velquin_test::NumberedPages(2)));
  ASSERT_NO_FATAL_FAILURE(StartHost());
  const framework::DialogOpenHook previous = framework::SetDialogOpenHook([](CDialog&) { throw std::bad_alloc(); });
  const ToolResult result = Send(pdf + "," + folders_.Out("f") + ",72,JPEG,0,1,24,0,");
  framework::SetDialogOpenHook(previous);
  EXPECT_EQ(result.exitCode, kRunFailedExit) << result.err;
  EXPECT_EQ(TextOf(folders_.Out("f.err")), "Internal error has occured\nThis file is not converted sucessfully\n");
  EXPECT_EQ(velquin_test::NamesIn(folders_.Out("")), std::vector<std::string>{"f.err"});
  EXPECT_EQ(host_->ExceptionFrameCount(), 0);
  ExpectNothingHeld("failed allocation");
  // The service goes on.
  EXPECT_EQ(Probe(), 0);
}

}  // namespace
