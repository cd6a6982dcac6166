// The export command for the open document, in this test program: the
// viewer's host (viewer::Host) binds the plug-in's own entry point, a
// fixture document is the active view, and the real dialogs are answered
// on the offscreen platform through the automation hooks as a user would
// answer them (the options dialog filled from the stored defaults, From and
// To typed, OK or Cancel clicked; the Save As dialog answered with a path;
// the JPEG quality slider moved), over a private settings store. The files written are read back with
// libtiff, tiffinfo and ImageMagick.
#include "plugin/export/export_command.h"

#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dde_session_support.h"
#include "platform/framework/dialog_automation.h"
#include "platform/framework/file_dialog.h"
#include "platform/sdk/as_fixed.h"
#include "platform/viewer/alert.h"
#include "platform/viewer/host.h"
#include "platform/win32/message_queue.h"
#include "plugin/dialogs/document_progress_dialog.h"
#include "plugin/dialogs/export_options_dialog.h"
#include "plugin/dialogs/jpeg_quality_dialog.h"
#include "plugin/export/naming.h"
#include "plugin/host/host_services.h"
#include "plugin/lifecycle/plugin_main.h"
#include "plugin/settings/export_settings.h"
#include "tests/dialogs/dialog_driver.h"
#include "tests/export/run_support.h"
#include "tests/settings/store_fixture.h"
#include "tests/support/message_recorder.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scoped_answers.h"
#include "tests/support/scoped_env.h"

namespace {

using Options = ExportOptionsDialog;

constexpr char kRangeInvalid[] = "Page Range is invalid! Aborting extraction";
constexpr int kProgressCaptionId = 1022;
constexpr int kProgressCounterId = 1016;
using export_test::Identify;
using export_test::InchWidePages;
using export_test::kDpi;
using export_test::StoredOptions;
using export_test::TiffPage;
using export_test::TiffPagesOf;

// How the user answers the dialogs of one run.
struct Answers {
  bool optionsOk = true;
  std::optional<int> from = std::nullopt;  // typed into From and To when given
  std::optional<int> to = std::nullopt;
  bool noFileFormat = false;                         // the file format list left without a selection
  std::optional<std::string> saveAs = std::nullopt;  // nullopt: Cancel
  int jpegQuality = -1;                              // the slider moved there (>= 0) before OK
  int cancelAtPage = 0;                              // Cancel clicked once the counter shows this page (> 0)
  int quitAtPage = 0;                                // a quit posted once the counter shows this page (> 0)
  std::string failAt = "";                           // the dialog whose opening throws std::bad_alloc
  bool failInValidation = false;  // OK posted with From 0 to the options dialog, whose message box throws
};

// What the run showed.
struct Seen {
  std::vector<std::string> dialogs;  // in the order they opened
  export_test::FileDialogSeen saveAs;
  std::string progressCaption;
  std::vector<std::string> boxes;
  std::vector<std::string> alerts;
};

class ExportCommand : public export_test::MenuRunTest {
 protected:
  // Binds the plug-in's entry point, initialises it and opens the pages as
  // the active document view, showing a page.
  void Open(const std::vector<velquin_test::PdfPage>& pages, int shownPage = 0) {
    const std::string pdf = folders_.In("doc.pdf");
    velquin_test::WriteFile(pdf, velquin_test::MakePdf(pages));
    OpenView(pdf, shownPage);
  }
  // Stores the options, runs the command with the user's answers and
  // checks that the run gave back all it took from the host.
  Seen Run(const ExportSettings& stored, const Answers& answers) {
    SaveExportDefaults(stored);
    Seen seen;
    CDialog* progress = nullptr;
    QTimer watch;  // runs inside the run's between-pages polls
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!progress || !progress->GetSafeHwnd()) return;
      seen.progressCaption = progress->GetDlgItemText(kProgressCaptionId);
      auto* counter = qobject_cast<QLabel*>(reinterpret_cast<QWidget*>(progress->GetDlgItem(kProgressCounterId)));
      if (answers.cancelAtPage > 0 && counter &&
          counter->text().startsWith(QString("%1 of").arg(answers.cancelAtPage))) {
        framework::PostClick(progress->GetDlgItem(IDCANCEL));
        progress = nullptr;
      }
      if (answers.quitAtPage > 0 && counter && counter->text().startsWith(QString("%1 of").arg(answers.quitAtPage))) {
        ::PostQuitMessage(0);
        progress = nullptr;
      }
    });
    dialogs_test::DialogDriver driver([&](CDialog& dialog) {
      if (auto* options = dynamic_cast<Options*>(&dialog)) {
        seen.dialogs.push_back("options");
        if (answers.failAt == "options") throw std::bad_alloc();
        if (answers.failInValidation) {
          // OK's handler runs in the window system's delivery of the click.
          dialogs_test::Type(*options, Options::kFromPage, "0");
          win32::SetMessageBoxHook([](const win32::MessageBoxRecord&) -> int { throw std::bad_alloc(); });
          dialogs_test::Click(*options, IDOK);
          return;
        }
        if (answers.from) dialogs_test::Type(*options, Options::kFromPage, std::to_string(*answers.from).c_str());
        if (answers.to) dialogs_test::Type(*options, Options::kToPage, std::to_string(*answers.to).c_str());
        if (answers.noFileFormat) dialogs_test::ListOf(*options, Options::kFileFormatList)->setCurrentIndex(-1);
        dialogs_test::Click(*options, answers.optionsOk ? IDOK : IDCANCEL);
      } else if (auto* quality = dynamic_cast<JpegQualityDialog*>(&dialog)) {
        seen.dialogs.push_back("jpeg quality");
        if (answers.failAt == "jpeg quality") throw std::bad_alloc();
        if (answers.jpegQuality >= 0)
          qobject_cast<QSlider*>(dialogs_test::ControlOf(*quality, JpegQualityDialog::kQualitySlider))
              ->setValue(answers.jpegQuality);
        dialogs_test::Click(*quality, IDOK);
      } else if (dynamic_cast<DocumentProgressDialog*>(&dialog)) {
        seen.dialogs.push_back("progress");
        if (answers.failAt == "progress") throw std::bad_alloc();
        progress = &dialog;
        watch.start();
      } else {
        seen.dialogs.push_back("another dialog");
      }
    });
    velquin_test::FileDialogAnswerer fileDialogs([&](const CFileDialog& dialog) {
      seen.dialogs.push_back("save as");
      seen.saveAs = export_test::SeenOf(dialog);
      if (!answers.saveAs) return framework::FileDialogAnswer();
      return framework::FileDialogAnswer{{*answers.saveAs}};
    });
    velquin_test::AlertRecorder alerts;

    EXPECT_NO_THROW(RunExportCommand(nullptr));
    EXPECT_EQ(host_->ExceptionFrameCount(), 0);

    watch.stop();
    seen.alerts = alerts.messages;
    for (const win32::MessageBoxRecord& box : driver.boxes) {
      seen.boxes.push_back(box.text);
      EXPECT_EQ(box.type, MB_OK | MB_ICONEXCLAMATION) << box.text;
    }
    ExpectTheHostHasAllBack();
    return seen;
  }

  std::vector<std::string> Outputs() const { return velquin_test::NamesIn(folders_.Out("")); }
};

TEST_F(ExportCommand, OnePageWithAllGivesOneFileWithoutANumber) {
  ASSERT_NO_FATAL_FAILURE(Open(InchWidePages(1)));
  const Seen seen = Run(StoredOptions(), {.saveAs = folders_.Out("one.tif")});
  EXPECT_EQ(seen.dialogs, (std::vector<std::string>{"options", "save as", "progress"}));
  EXPECT_FALSE(seen.saveAs.openDialog);
  EXPECT_EQ(seen.saveAs.defaultExtension, "tif");
  EXPECT_EQ(seen.saveAs.filter, "TIFF Files (*.tif)|*.tif|All Files (*.*)|*.*||");
  EXPECT_EQ(seen.saveAs.flags, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  EXPECT_EQ(seen.progressCaption, "Exporting to TIFF Group 4... ");
  EXPECT_TRUE(seen.boxes.empty());
  EXPECT_TRUE(seen.alerts.empty());
  EXPECT_EQ(Outputs(), std::vector<std::string>{"one.tif"});
  EXPECT_EQ(TiffPagesOf(folders_.Out("one.tif")), (std::vector<TiffPage>{{100, 0, 1}}));
}

// From and To on a ten-page document: the files are numbered by their
// position in the range and the engine is told the position and the size
// of the range, not the page's number in the document.
TEST_F(ExportCommand, APageRangeNumbersItsFilesFromOne) {
  ASSERT_NO_FATAL_FAILURE(Open(InchWidePages(10)));
  const Seen seen = Run(StoredOptions("TIFF Group 4", 0, 2), {.from = 5, .to = 7, .saveAs = folders_.Out("r.tif")});
  EXPECT_TRUE(seen.boxes.empty());
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"r-1.tif", "r-2.tif", "r-3.tif"}));
  for (uint16_t i = 0; i < 3; ++i)
    EXPECT_EQ(TiffPagesOf(folders_.Out("r-" + std::to_string(i + 1) + ".tif")),
              (std::vector<TiffPage>{{static_cast<uint32_t>(kDpi * (5 + i)), i, 3}}))
        << i;
}

TEST_F(ExportCommand, ARangeOfOnePageGivesOneFileWithoutANumber) {
  ASSERT_NO_FATAL_FAILURE(Open(InchWidePages(10)));
  const Seen seen = Run(StoredOptions("TIFF Group 4", 0, 2), {.from = 4, .to = 4, .saveAs = folders_.Out("four.tif")});
  EXPECT_TRUE(seen.boxes.empty());
  EXPECT_EQ(Outputs(), std::vector<std::string>{"four.tif"});
  EXPECT_EQ(TiffPagesOf(folders_.Out("four.tif")), (std::vector<TiffPage>{{4 * kDpi, 0, 1}}));
}

TEST_F(ExportCommand, ARangeOutsideTheDocumentIsRefusedAndWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(Open(InchWidePages(10)));
  const struct {
    int from;
    int to;
  } ranges[] = {{4, 3}, {9, 11}, {1, 11}, {11, 11}};
  for (const auto& range : ranges) {
    SCOPED_TRACE(std::to_string(range.from) + ".." + std::to_string(range.to));
    const Seen seen =
        Run(StoredOptions("TIFF Group 4", 0, 2), {.from = range.from, .to = range.to, .saveAs = folders_.Out("x.tif")});
    EXPECT_EQ(seen.dialogs, (std::vector<std::string>{"options", "save as"}));
    EXPECT_EQ(seen.boxes, std::vector<std::string>{kRangeInvalid});
    EXPECT_TRUE(Outputs().empty());
  }
}

// From 0 never reaches the run: the options dialog refuses it and stays
// open, and the dialog that nobody answers further is cancelled.
TEST_F(ExportCommand, AFromPageOfZeroIsRefusedByTheOptionsDialog) {
  ASSERT_NO_FATAL_FAILURE(Open(InchWidePages(10)));
  const Seen seen = Run(StoredOptions("TIFF Group 4", 0, 2), {.from = 0, .to = 2, .saveAs = folders_.Out("x.tif")});
  EXPECT_EQ(seen.dialogs, std::vector<std::string>{"options"});
  EXPECT_EQ(seen.boxes, std::vector<std::string>{"Please enter an integer between 1 and 1000000000."});
  EXPECT_TRUE(Outputs().empty());
}

// A stored page choice that no page button stands for leaves all three
// unchecked, and the dialog reads back -1: the run takes all pages.
TEST_F(ExportCommand, APageChoiceOutsideTheThreeIsReadAsAll) {
  ASSERT_NO_FATAL_FAILURE(Open(InchWidePages(3)));
  const Seen seen = Run(StoredOptions("TIFF Group 4", 0, 9), {.saveAs = folders_.Out("p.tif")});
  EXPECT_TRUE(seen.boxes.empty());
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"p-1.tif", "p-2.tif", "p-3.tif"}));
  EXPECT_EQ(TiffPagesOf(folders_.Out("p-3.tif")), (std::vector<TiffPage>{{300, 2, 3}}));
}

TEST_F(ExportCommand, CurrentPageConvertsThePageShown) {
  ASSERT_NO_FATAL_FAILURE(Open(InchWidePages(6), 3));
  for (const int shown : {3, 5, 0}) {
    SCOPED_TRACE(shown);
    host_->SetPageNum(AVDocGetPageView(view_), shown);
    const std::string file = folders_.Out("shown" + std::to_string(shown) + ".tif");
    const Seen seen = Run(StoredOptions("TIFF Group 4", 0, 1), {.saveAs = file});
    EXPECT_TRUE(seen.boxes.empty());
    EXPECT_EQ(TiffPagesOf(file), (std::vector<TiffPage>{{static_cast<uint32_t>(kDpi * (shown + 1)), 0, 1}}));
  }
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"shown0.tif", "shown3.tif", "shown5.tif"}));
}

// The one file bears exactly the chosen name, even one with another
// extension; an outputPage that no TIFF page button stands for is read as
// one multi-page file.
TEST_F(ExportCommand, AMultiPageTiffHoldsThePagesInOrderUnderTheChosenName) {
  ASSERT_NO_FATAL_FAILURE(Open(InchWidePages(4)));
  for (const int outputPage : {1, 7}) {
    SCOPED_TRACE(outputPage);
    const std::string file = folders_.Out("all" + std::to_string(outputPage) + ".tiff");
    const Seen seen = Run(StoredOptions("TIFF Group 4", outputPage, 0), {.saveAs = file});
    EXPECT_TRUE(seen.boxes.empty());
    EXPECT_EQ(TiffPagesOf(file), (std::vector<TiffPage>{{100, 0, 4}, {200, 1, 4}, {300, 2, 4}, {400, 3, 4}}));
    EXPECT_EQ(export_test::TiffPagesByTiffinfo(file), 4);
  }
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"all1.tiff", "all7.tiff"}));
}

TEST_F(ExportCommand, BmpAndJpegGiveOneFilePerPageEvenWhenMultiplePagesAreChosen) {
  ASSERT_NO_FATAL_FAILURE(Open(InchWidePages(2)));
  const struct {
    const char* compression;
    const char* chosen;
    const char* extension;
    const char* filter;
    const char* format;
  } cases[] = {
      {"BMP", "b.bmp", "bmp", "BMP Files (*.bmp)|*.bmp|All Files (*.*)|*.*||", "BMP3"},
      {"JPEG", "j.jpg", "jpg", "JPEG Files (*.jpg)|*.jpg|All Files (*.*)|*.*||", "JPEG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.compression);
    const Seen seen = Run(StoredOptions(c.compression, 1, 0), {.saveAs = folders_.Out(c.chosen)});
    EXPECT_TRUE(seen.boxes.empty());
    EXPECT_EQ(seen.saveAs.defaultExtension, c.extension);
    EXPECT_EQ(seen.saveAs.filter, c.filter);
    const std::string base = folders_.Out(std::string(c.chosen, 1));
    for (int page = 1; page <= 2; ++page) {
      const std::string read = Identify(base + "-" + std::to_string(page) + "." + c.extension);
      const std::string expected = std::string(c.format) + " " + std::to_string(page * kDpi) + "x100";
      EXPECT_EQ(read.substr(0, expected.size()), expected) << page;
    }
  }
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"b-1.bmp", "b-2.bmp", "j-1.jpg", "j-2.jpg"}));
}

// No file format selected: the dialog reads back an empty text, which is
// neither "BMP" nor "JPEG".
TEST_F(ExportCommand, AnEmptyCompressionTakesTheTiffPath) {
  ASSERT_NO_FATAL_FAILURE(Open(InchWidePages(2)));
  const Seen seen = Run(StoredOptions("TIFF Group 4", 0, 0), {.noFileFormat = true, .saveAs = folders_.Out("e.tif")});
  EXPECT_EQ(seen.saveAs.defaultExtension, "tif");
  EXPECT_EQ(seen.saveAs.filter, "TIFF Files (*.tif)|*.tif|All Files (*.*)|*.*||");
  EXPECT_EQ(seen.progressCaption, "Exporting to ... ");
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"e-1.tif", "e-2.tif"}));
  EXPECT_EQ(export_test::TiffPagesByTiffinfo(folders_.Out("e-1.tif")), 1);
}

// The quality dialog follows the JPEG Save As dialog only; its value is
// stored and encoded (ImageMagick estimates the quality from the
// quantisation tables). Closed without moving the slider, it keeps the
// stored value.
TEST_F(ExportCommand, JpegAsksTheQualityAfterTheFileAndStoresAndUsesIt) {
  ASSERT_NO_FATAL_FAILURE(Open(InchWidePages(2)));
  Seen seen = Run(StoredOptions("JPEG", 0, 0), {.saveAs = folders_.Out("q.jpg"), .jpegQuality = 30});
  EXPECT_EQ(seen.dialogs, (std::vector<std::string>{"options", "save as", "jpeg quality", "progress"}));
  EXPECT_EQ(LoadJpegQuality(), 30);
  EXPECT_EQ(Identify(folders_.Out("q-1.jpg")), "JPEG 100x100 30");
  EXPECT_EQ(Identify(folders_.Out("q-2.jpg")), "JPEG 200x100 30");

  seen = Run(StoredOptions("JPEG", 0, 0), {.saveAs = folders_.Out("k.jpg")});
  EXPECT_EQ(LoadJpegQuality(), 30);
  EXPECT_EQ(Identify(folders_.Out("k-2.jpg")), "JPEG 200x100 30");

  // Cancelled Save As: no quality dialog.
  seen = Run(StoredOptions("JPEG", 0, 0), {.saveAs = std::nullopt, .jpegQuality = 90});
  EXPECT_EQ(seen.dialogs, (std::vector<std::string>{"options", "save as"}));
  EXPECT_EQ(LoadJpegQuality(), 30);
}

// TIFF and BMP runs show no quality dialog and encode nothing with the
// stored quality: the BMP files are what quality 100 gives, and the stored
// value stays.
TEST_F(ExportCommand, TiffAndBmpRunsShowNoQualityDialog) {
  ASSERT_NO_FATAL_FAILURE(Open(InchWidePages(1)));
  SaveJpegQuality(20);
  for (const char* compression : {"TIFF Group 4", "BMP"}) {
    SCOPED_TRACE(compression);
    const Seen seen = Run(StoredOptions(compression, 0, 0), {.saveAs = folders_.Out(std::string("n.") + compression)});
    EXPECT_EQ(seen.dialogs, (std::vector<std::string>{"options", "save as", "progress"}));
  }
  EXPECT_EQ(LoadJpegQuality(), 20);
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"n.bmp", "n.tif"}));
}

TEST_F(ExportCommand, CancelledDialogsWriteAndShowNothing) {
  ASSERT_NO_FATAL_FAILURE(Open(InchWidePages(2)));
  Seen seen = Run(StoredOptions(), {.optionsOk = false, .saveAs = folders_.Out("c.tif")});
  EXPECT_EQ(seen.dialogs, std::vector<std::string>{"options"});
  EXPECT_TRUE(seen.boxes.empty());
  seen = Run(StoredOptions(), {.saveAs = std::nullopt});
  EXPECT_EQ(seen.dialogs, (std::vector<std::string>{"options", "save as"}));
  EXPECT_TRUE(seen.boxes.empty());
  EXPECT_TRUE(seen.alerts.empty());
  EXPECT_TRUE(Outputs().empty());
}

// The Save As dialog as the user types into it: a name without an
// extension gets the format's; one with an extension keeps it. Headless,
// with nobody to answer it, the dialog is cancelled.
TEST_F(ExportCommand, TheSaveAsDialogAddsTheDefaultExtensionAndIsCancelledHeadless) {
  ASSERT_NO_FATAL_FAILURE(Open(InchWidePages(1)));
  Run(StoredOptions("BMP", 0, 0), {.saveAs = folders_.Out("typed")});
  Run(StoredOptions("JPEG", 0, 0), {.saveAs = folders_.Out("typed.jpeg")});
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"typed.bmp", "typed.jpg"}));

  SaveExportDefaults(StoredOptions());
  const framework::DialogOpenHook previous = framework::SetDialogOpenHook([](CDialog& dialog) {
    if (dynamic_cast<Options*>(&dialog)) dialogs_test::Click(dialog, IDOK);
  });
  velquin_test::MessageRecorder boxes;
  RunExportCommand(nullptr);
  framework::SetDialogOpenHook(previous);
  EXPECT_TRUE(boxes.records.empty());
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"typed.bmp", "typed.jpg"}));
}

// Cancel clicked while the counter shows page 5 of 20: a real click posted
// to the button, which the between-pages poll dispatches one message at a
// time (the press after page 6, the release, the click, after page 7).
TEST_F(ExportCommand, CancelKeepsTheFinishedPagesOfAMultiPageFile) {
  ASSERT_NO_FATAL_FAILURE(Open(velquin_test::NumberedPages(20)));
  const Seen seen = Run(StoredOptions("TIFF Group 4", 1, 0), {.saveAs = folders_.Out("c.tif"), .cancelAtPage = 5});
  EXPECT_TRUE(seen.boxes.empty());
  EXPECT_TRUE(seen.alerts.empty());
  EXPECT_EQ(export_test::TiffPagesByTiffinfo(folders_.Out("c.tif")), 7);
  EXPECT_EQ(export_test::TiffPagesByLibtiff(folders_.Out("c.tif")), 7);
  EXPECT_EQ(Outputs(), std::vector<std::string>{"c.tif"});
}

// An allocation that fails anywhere in the run (here: as a dialog opens,
// before the frame, inside it, and with a progress dialog and the wait
// cursor up) ends it as a host error does: the record lets go of what it
// holds, the host alert says so, and no C++ exception reaches the host.
TEST_F(ExportCommand, AFailedAllocationEndsTheRunWithTheUnknownErrorAlert) {
  ASSERT_NO_FATAL_FAILURE(Open(InchWidePages(2)));
  for (const char* at : {"options", "jpeg quality", "progress"}) {
    SCOPED_TRACE(at);
    const Seen seen = Run(StoredOptions("JPEG", 0, 0), {.saveAs = folders_.Out("f.jpg"), .failAt = at});
    EXPECT_EQ(seen.alerts, std::vector<std::string>{"Unknown System Error (Code 001)"});
    EXPECT_TRUE(seen.boxes.empty());
    EXPECT_EQ(seen.dialogs.back(), at);
  }
  EXPECT_TRUE(Outputs().empty());
}

// The same in a dialog's handler (here: OK's check of From shows a message
// box that cannot be made), which runs inside the window system's delivery
// of a click: the exception does not cross it, so the dialog's window is
// let go of as usual, and the run tells the failure.
TEST_F(ExportCommand, AFailedAllocationInADialogsHandlerDoesNotCrossTheWindowSystem) {
  ASSERT_NO_FATAL_FAILURE(Open(InchWidePages(2)));
  const qsizetype windowsBefore = QApplication::topLevelWidgets().size();
  const Seen seen = Run(StoredOptions("JPEG", 0, 0), {.saveAs = folders_.Out("v.jpg"), .failInValidation = true});
  EXPECT_EQ(seen.alerts, std::vector<std::string>{"Unknown System Error (Code 001)"});
  EXPECT_EQ(seen.dialogs, std::vector<std::string>{"options"});
  for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
  EXPECT_TRUE(Outputs().empty());
}

// A quit posted while the counter shows page 5 of 20 (the viewer posts one
// on SIGTERM): the run ends after that page, as Cancel ends it, without a
// message, and the quit is posted again for the viewer's own loop.
TEST_F(ExportCommand, AQuitEndsTheRunAfterThePageInHandAndIsPostedAgain) {
  ASSERT_NO_FATAL_FAILURE(Open(velquin_test::NumberedPages(20)));
  const Seen seen = Run(StoredOptions("TIFF Group 4", 1, 0), {.saveAs = folders_.Out("q.tif"), .quitAtPage = 5});
  MSG msg{};
  ASSERT_TRUE(::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_TRUE(seen.boxes.empty());
  EXPECT_TRUE(seen.alerts.empty());
  EXPECT_EQ(export_test::TiffPagesByLibtiff(folders_.Out("q.tif")), 5);
  EXPECT_EQ(Outputs(), std::vector<std::string>{"q.tif"});
}

// A page the host cannot draw fails in the engine, which shows its own
// alert; the run ends there, without a message of its own, and the pages
// before stay.
TEST_F(ExportCommand, AFailedPageEndsTheRunWithTheEnginesMessageOnly) {
  std::vector<velquin_test::PdfPage> pages = InchWidePages(3);
  pages[1].damagedContent = true;
  ASSERT_NO_FATAL_FAILURE(Open(pages));
  const Seen seen = Run(StoredOptions("TIFF Group 4", 0, 0), {.saveAs = folders_.Out("d.tif")});
  EXPECT_EQ(seen.alerts, std::vector<std::string>{"Suspected a bad PDF document.Click OK to continue"});
  EXPECT_TRUE(seen.boxes.empty());
  EXPECT_EQ(TiffPagesOf(folders_.Out("d-1.tif")), (std::vector<TiffPage>{{100, 0, 3}}));
  EXPECT_FALSE(std::filesystem::exists(folders_.Out("d-3.tif")));
}

// A page tree that counts more pages than it holds: the host raises when
// the missing page is acquired, inside the run's frame. The run ends with
// the host alert; the pages before stay and nothing is held.
TEST_F(ExportCommand, AHostRaiseEndsTheRunWithTheUnknownErrorAlert) {
  std::string pdf = velquin_test::MakePdf(InchWidePages(2));
  const size_t count = pdf.find("/Count 2");
  ASSERT_NE(count, std::string::npos);
  pdf.replace(count, 8, "/Count 3");  // same length: the offsets stay right
  const std::string file = folders_.In("short.pdf");
  velquin_test::WriteFile(file, pdf);
  ASSERT_NO_FATAL_FAILURE(OpenView(file));
  ASSERT_EQ(PDDocGetNumPages(AVDocGetPDDoc(view_)), 3);
  const Seen seen = Run(StoredOptions("TIFF Group 4", 1, 0), {.saveAs = folders_.Out("h.tif")});
  EXPECT_EQ(seen.alerts, std::vector<std::string>{"Unknown System Error (Code 001)"});
  EXPECT_TRUE(seen.boxes.empty());
  EXPECT_EQ(TiffPagesOf(folders_.Out("h.tif")), (std::vector<TiffPage>{{100, 0, 3}, {200, 1, 3}}));
}

// A TIFF file that cannot be created (a folder that does not exist, a
// folder where the file would go) ends the run with the TIFF writer's
// message, as BMP and JPEG files that cannot be made are told; the pages
// done stay.
TEST_F(ExportCommand, ATiffFileThatCannotBeCreatedIsToldAndEndsTheRun) {
  ASSERT_NO_FATAL_FAILURE(Open(InchWidePages(3)));
  std::filesystem::create_directory(folders_.Out("p-2.tif"));
  const struct {
    const char* what;
    int outputPage;
    std::string chosen;
  } cases[] = {
      {"multi-page file in a missing folder", 1, folders_.Out("missing/m.tif")},
      {"page files in a missing folder", 0, folders_.Out("missing/o.tif")},
      {"the second page's file is a folder", 0, folders_.Out("p.tif")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Seen seen = Run(StoredOptions("TIFF Group 4", c.outputPage, 0), {.saveAs = c.chosen});
    EXPECT_EQ(seen.boxes, std::vector<std::string>{
                              "Internal Error occured. Possible not enough space to save the TIFF file. Aborting "
                              "operation"});
    EXPECT_TRUE(seen.alerts.empty());
  }
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"p-1.tif", "p-2.tif"}));
  EXPECT_EQ(TiffPagesOf(folders_.Out("p-1.tif")), (std::vector<TiffPage>{{100, 0, 3}}));
}

// A name that would not fit the platform's path buffer is refused before
// anything is written; it is never cut short.
TEST_F(ExportCommand, ANameOverThePathLimitIsRefusedBeforeAnythingIsWritten) {
  ASSERT_NO_FATAL_FAILURE(Open(InchWidePages(2)));
  const std::string deep = folders_.Out("") + std::string(252 - folders_.Out("").size(), 'd');
  std::filesystem::create_directory(deep);
  // deep/x.tif fits (258 characters), deep/x-2.tif (260) does not.
  Seen seen = Run(StoredOptions("TIFF Group 4", 0, 0), {.saveAs = deep + "/x.tif"});
  ASSERT_EQ(seen.boxes.size(), 1u);
  EXPECT_NE(seen.boxes[0].find("more than 259 characters"), std::string::npos) << seen.boxes[0];
  EXPECT_EQ(seen.dialogs, (std::vector<std::string>{"options", "save as"}));
  EXPECT_TRUE(velquin_test::NamesIn(deep).empty());
  // The one multi-page file of that name fits.
  seen = Run(StoredOptions("TIFF Group 4", 1, 0), {.saveAs = deep + "/x.tif"});
  EXPECT_TRUE(seen.boxes.empty());
  EXPECT_EQ(velquin_test::NamesIn(deep), std::vector<std::string>{"x.tif"});
}

}  // namespace
