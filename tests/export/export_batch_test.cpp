// The batch export, in this test program: the viewer's host binds the
// plug-in's own entry point with a fixture document as the active view;
// the options dialog is left through its Process Batch button (shown and
// enabled by the test, as nothing in the plug-in does), the Open dialog is
// answered with a list of PDF files and the real folder browser with a
// folder, and the batch progress dialog is watched and cancelled as a user
// would. The files written are read back with libtiff and ImageMagick.
#include <QLabel>
#include <QTimer>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dde_session_support.h"
#include "platform/framework/dialog_automation.h"
#include "platform/framework/file_dialog.h"
#include "platform/framework/wnd.h"
#include "platform/viewer/alert.h"
#include "plugin/dialogs/batch_progress_dialog.h"
#include "plugin/dialogs/export_options_dialog.h"
#include "plugin/export/export_batch.h"
#include "plugin/export/export_command.h"
#include "plugin/settings/export_settings.h"
#include "tests/dialogs/dialog_driver.h"
#include "tests/export/run_support.h"
#include "tests/support/corpus.h"
#include "tests/support/folder_browser_driver.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scoped_answers.h"

namespace {

using export_test::Identify;
using export_test::InchWidePages;
using export_test::StoredOptions;
using export_test::TiffPage;
using export_test::TiffPagesOf;
using Options = ExportOptionsDialog;
using Paths = std::vector<std::string>;

constexpr int kCaptionId = 1019;
constexpr int kFileCounterId = 1018;
constexpr int kPageCounterId = 1021;
constexpr char kLayoutCaption[] = "<Set dynamically>";
constexpr char kUnknownError[] = "Unknown System Error (Code 001)";
constexpr char kBadPage[] = "Suspected a bad PDF document.Click OK to continue";

// How the user answers the dialogs of one batch run.
struct Answers {
  std::optional<Paths> files = std::nullopt;         // chosen in the Open dialog; nullopt: Cancel
  std::optional<std::string> folder = std::nullopt;  // chosen in the folder browser; nullopt: Cancel
  std::string cancelAt = "";                         // Cancel clicked once the counters show this ("2 of2|3 of10")
};

// What the run showed.
struct Seen {
  std::vector<std::string> dialogs;  // in the order they opened
  export_test::FileDialogSeen open;
  std::string folderTitle;
  // The progress dialog's captions and "file|page" counters, each new one
  // as it showed.
  Paths captions;
  Paths counters;
  Paths boxes;
  Paths alerts;
};

std::string TextOf(const CDialog& dialog, int id) {
  auto* label = qobject_cast<QLabel*>(dialogs_test::ControlOf(dialog, id));
  return label ? label->text().toStdString() : std::string();
}

void AddIfNew(Paths& seen, const std::string& text) {
  if (seen.empty() || seen.back() != text) seen.push_back(text);
}

class ExportBatchTest : public export_test::MenuRunTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenView(Pdf("shown.pdf", InchWidePages(1)))); }

  // A PDF file of the pages in in/, by name.
  std::string Pdf(const std::string& name, const std::vector<velquin_test::PdfPage>& pages) {
    const std::string path = folders_.In(name);
    velquin_test::WriteFile(path, velquin_test::MakePdf(pages));
    return path;
  }

  // Stores the options, runs the export command with the user's answers
  // and checks that the run gave back all it took from the host.
  Seen Run(const ExportSettings& stored, const Answers& answers) {
    SaveExportDefaults(stored);
    Seen seen;
    CDialog* progress = nullptr;
    QTimer watch;  // runs inside the run's between-pages polls
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!progress || !progress->GetSafeHwnd()) return;
      // Until the first file is open the dialog shows its layout's texts.
      const std::string caption = progress->GetDlgItemText(kCaptionId);
      if (caption == kLayoutCaption) return;
      AddIfNew(seen.captions, caption);
      const std::string counters = TextOf(*progress, kFileCounterId) + "|" + TextOf(*progress, kPageCounterId);
      AddIfNew(seen.counters, counters);
      if (!answers.cancelAt.empty() && counters == answers.cancelAt)
        framework::PostClick(progress->GetDlgItem(IDCANCEL));
    });
    dialogs_test::DialogDriver driver([&](CDialog& dialog) {
      if (auto* options = dynamic_cast<Options*>(&dialog)) {
        seen.dialogs.push_back("options");
        CWnd(options->GetDlgItem(Options::kProcessBatch)).EnableWindow(TRUE);
        dialogs_test::ControlOf(*options, Options::kProcessBatch)->show();
        dialogs_test::Click(*options, Options::kProcessBatch);
      } else if (dynamic_cast<BatchProgressDialog*>(&dialog)) {
        seen.dialogs.push_back("progress");
        progress = &dialog;
        watch.start();
      } else {
        seen.dialogs.push_back("another dialog");
      }
    });
    velquin_test::FileDialogAnswerer fileDialogs([&](const CFileDialog& dialog) {
      seen.dialogs.push_back("open");
      seen.open = export_test::SeenOf(dialog);
      return answers.files;
    });
    velquin_test::FolderBrowserDriver folderBrowser([&](const win32::FolderBrowserView& view) {
      seen.dialogs.push_back("folder");
      seen.folderTitle = view.title;
      return answers.folder;
    });
    velquin_test::AlertRecorder alerts;

    RunExportCommand(nullptr);

    watch.stop();
    seen.alerts = alerts.messages;
    for (const win32::MessageBoxRecord& box : driver.boxes) seen.boxes.push_back(box.text);
    ExpectTheHostHasAllBack();
    return seen;
  }

  Paths Outputs() const { return velquin_test::NamesIn(folders_.Out("")); }
  std::string Out(const std::string& name) const { return folders_.Out(name); }
  std::string OutFolder() const { return folders_.Out(""); }
};

// Each file gives its own files in the folder, named after it, with the
// options of the run; a document of one page gets no number.
TEST_F(ExportBatchTest, EachFileIsExportedIntoTheFolderUnderItsOwnName) {
  const std::string plan1 = Pdf("plan.pdf", InchWidePages(1));
  const std::string plan3 = Pdf("plan3.pdf", InchWidePages(3));
  const struct {
    const char* compression;
    int outputPage;
    std::string file;
    Paths outputs;
  } cases[] = {
      {"JPEG", 0, plan1, {"plan.jpg"}},
      {"BMP", 1, plan3, {"plan3-1.bmp", "plan3-2.bmp", "plan3-3.bmp"}},
      {"TIFF Group 4", 1, plan3, {"plan3.tif"}},
      {"TIFF Group 4", 0, plan3, {"plan3-1.tif", "plan3-2.tif", "plan3-3.tif"}},
      {"TIFF Group 4", 1, plan1, {"plan.tif"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.compression) + " outputPage " + std::to_string(c.outputPage) + " " + c.file);
    std::filesystem::remove_all(OutFolder());
    std::filesystem::create_directory(OutFolder());
    const Seen seen = Run(StoredOptions(c.compression, c.outputPage), {.files = Paths{c.file}, .folder = OutFolder()});
    EXPECT_TRUE(seen.boxes.empty());
    EXPECT_TRUE(seen.alerts.empty());
    EXPECT_EQ(Outputs(), c.outputs);
  }
  EXPECT_EQ(TiffPagesOf(Out("plan.tif")), (std::vector<TiffPage>{{100, 0, 1}}));
}

TEST_F(ExportBatchTest, TheDialogsAskForTheFilesThenTheFolderThenShowTheProgress) {
  const Paths files = {Pdf("a.pdf", InchWidePages(2)), Pdf("b.pdf", InchWidePages(3))};
  const Seen seen = Run(StoredOptions("TIFF Group 4", 1), {.files = files, .folder = OutFolder()});
  EXPECT_EQ(seen.dialogs, (Paths{"options", "open", "folder", "progress"}));
  EXPECT_TRUE(seen.open.openDialog);
  EXPECT_EQ(seen.open.defaultExtension, "pdf");
  EXPECT_EQ(seen.open.filter, "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*||");
  EXPECT_EQ(seen.open.flags, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT);
  EXPECT_EQ(seen.folderTitle, "Please select a folder to save TIFF file(s)");
  EXPECT_EQ(seen.captions, (Paths{"Exporting to TIFF Group 4...(" + files[0] + ")",
                                  "Exporting to TIFF Group 4...(" + files[1] + ")"}));
  // The file counter shows the file's number; the page counter starts
  // again at 1 for each file.
  EXPECT_EQ(seen.counters, (Paths{"1 of2|1 of2", "1 of2|2 of2", "2 of2|1 of3", "2 of2|2 of3", "2 of2|3 of3"}));
  EXPECT_EQ(Outputs(), (Paths{"a.tif", "b.tif"}));
  EXPECT_EQ(TiffPagesOf(Out("b.tif")), (std::vector<TiffPage>{{100, 0, 3}, {200, 1, 3}, {300, 2, 3}}));
  EXPECT_EQ(export_test::TiffPagesByTiffinfo(Out("a.tif")), 2);
}

// The stored JPEG quality is neither asked nor used: a batch encodes at
// 100 (ImageMagick estimates the quality from the quantisation tables).
TEST_F(ExportBatchTest, JpegIsAlwaysEncodedAtQuality100) {
  SaveJpegQuality(30);
  const Seen seen = Run(StoredOptions("JPEG"), {.files = Paths{Pdf("q.pdf", InchWidePages(2))}, .folder = OutFolder()});
  EXPECT_EQ(seen.dialogs, (Paths{"options", "open", "folder", "progress"}));
  EXPECT_EQ(Identify(Out("q-1.jpg")), "JPEG 100x100 100");
  EXPECT_EQ(Identify(Out("q-2.jpg")), "JPEG 200x100 100");
  EXPECT_EQ(LoadJpegQuality(), 30);
}

TEST_F(ExportBatchTest, ThirtyFilesAreTakenAndThirtyOneAreRefusedBeforeTheFolderIsAsked) {
  Paths files;
  for (int i = 1; i <= 31; ++i) files.push_back(Pdf("f" + std::to_string(i) + ".pdf", InchWidePages(1)));
  Seen seen = Run(StoredOptions("TIFF Group 4", 1), {.files = files, .folder = OutFolder()});
  EXPECT_EQ(seen.dialogs, (Paths{"options", "open"}));
  EXPECT_EQ(seen.boxes, Paths{"You can not extract more than 30 files at once for this operation."});
  EXPECT_TRUE(Outputs().empty());

  files.pop_back();
  seen = Run(StoredOptions("TIFF Group 4", 1), {.files = files, .folder = OutFolder()});
  EXPECT_TRUE(seen.boxes.empty());
  EXPECT_EQ(Outputs().size(), 30u);
  EXPECT_EQ(TiffPagesOf(Out("f30.tif")), (std::vector<TiffPage>{{100, 0, 1}}));
}

// Cancelling either question, or a selection that does not fit the Open
// dialog's buffer, ends the run with nothing shown and nothing written.
TEST_F(ExportBatchTest, CancelledQuestionsEndTheRunQuietly) {
  const std::string one = Pdf("one.pdf", InchWidePages(1));
  Paths overBuffer;
  for (int i = 0; i < 30; ++i) overBuffer.push_back(folders_.In(std::string(200, 'n') + std::to_string(i) + ".pdf"));
  const struct {
    const char* what;
    Answers answers;
    Paths dialogs;
  } cases[] = {
      {"files cancelled", {.files = std::nullopt, .folder = OutFolder()}, {"options", "open"}},
      {"over the selection buffer", {.files = overBuffer, .folder = OutFolder()}, {"options", "open"}},
      {"folder cancelled", {.files = Paths{one}, .folder = std::nullopt}, {"options", "open", "folder"}},
      {"not a folder", {.files = Paths{one}, .folder = Out("missing")}, {"options", "open", "folder"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Seen seen = Run(StoredOptions(), c.answers);
    EXPECT_EQ(seen.dialogs, c.dialogs);
    EXPECT_TRUE(seen.boxes.empty());
    EXPECT_TRUE(seen.alerts.empty());
    EXPECT_TRUE(Outputs().empty());
  }
}

// Cancel while the second file's third page is in hand: a real click, which
// the between-pages polls dispatch one message at a time (the press after
// page 4, the release, the click, after page 5). The first file is complete,
// the second has its pages up to then, and no batch document stays open.
TEST_F(ExportBatchTest, CancelKeepsWhatIsDoneAndClosesTheDocument) {
  const Paths files = {Pdf("first.pdf", InchWidePages(2)), Pdf("second.pdf", InchWidePages(10)),
                       Pdf("third.pdf", InchWidePages(1))};
  const Seen seen =
      Run(StoredOptions("TIFF Group 4", 0), {.files = files, .folder = OutFolder(), .cancelAt = "2 of3|3 of10"});
  EXPECT_TRUE(seen.boxes.empty());
  EXPECT_TRUE(seen.alerts.empty());
  EXPECT_EQ(Outputs(), (Paths{"first-1.tif", "first-2.tif", "second-1.tif", "second-2.tif", "second-3.tif",
                              "second-4.tif", "second-5.tif"}));
  EXPECT_EQ(TiffPagesOf(Out("second-5.tif")), (std::vector<TiffPage>{{500, 4, 10}}));
}

// A failure ends the whole batch: no file or page is skipped. The outputs
// written before stay; the message is the host's alert for a file it cannot
// open, the engine's own for a page it cannot draw (the engine also writes
// its error file beside that page's file).
TEST_F(ExportBatchTest, AFileThatCannotBeOpenedOrAFailedPageEndsTheBatch) {
  std::vector<velquin_test::PdfPage> damaged = InchWidePages(3);
  damaged[1].damagedContent = true;
  const std::string garbage = folders_.In("garbage.pdf");
  velquin_test::WriteFile(garbage, velquin_test::Garbage(3000));
  const std::string good = Pdf("good.pdf", InchWidePages(2));
  const std::string bad = Pdf("bad.pdf", damaged);
  const std::string last = Pdf("last.pdf", InchWidePages(1));
  const struct {
    const char* what;
    Paths files;
    Paths alerts;
    Paths outputs;
  } cases[] = {
      {"garbage", {good, garbage, last}, {kUnknownError}, {"good-1.tif", "good-2.tif"}},
      {"missing", {good, folders_.In("gone.pdf"), last}, {kUnknownError}, {"good-1.tif", "good-2.tif"}},
      // The failed page's file, which holds no page, is not left.
      {"damaged page", {good, bad, last}, {kBadPage}, {"bad-1.tif", "bad-2.err", "good-1.tif", "good-2.tif"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(OutFolder());
    std::filesystem::create_directory(OutFolder());
    const Seen seen = Run(StoredOptions("TIFF Group 4", 0), {.files = c.files, .folder = OutFolder()});
    EXPECT_EQ(seen.alerts, c.alerts);
    EXPECT_TRUE(seen.boxes.empty());
    EXPECT_EQ(Outputs(), c.outputs);
  }
  EXPECT_EQ(TiffPagesOf(Out("bad-1.tif")), (std::vector<TiffPage>{{100, 0, 3}}));
}

// A TIFF file that cannot be created (a folder stands at its name) ends the
// batch with the TIFF writer's message; the outputs written before stay.
TEST_F(ExportBatchTest, ATiffFileThatCannotBeCreatedIsToldAndEndsTheBatch) {
  const Paths files = {Pdf("good.pdf", InchWidePages(2)), Pdf("other.pdf", InchWidePages(2)),
                       Pdf("last.pdf", InchWidePages(1))};
  const struct {
    int outputPage;
    const char* folderAtName;
    Paths outputs;
  } cases[] = {
      {0, "other-2.tif", {"good-1.tif", "good-2.tif", "other-1.tif", "other-2.tif"}},
      {1, "other.tif", {"good.tif", "other.tif"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folderAtName);
    std::filesystem::remove_all(OutFolder());
    std::filesystem::create_directories(Out(c.folderAtName));
    const Seen seen = Run(StoredOptions("TIFF Group 4", c.outputPage), {.files = files, .folder = OutFolder()});
    EXPECT_EQ(seen.boxes, Paths{"Internal Error occured. Possible not enough space to save the TIFF file. Aborting "
                                "operation"});
    EXPECT_TRUE(seen.alerts.empty());
    EXPECT_EQ(Outputs(), c.outputs);
  }
}

// Paths and names over their limits are refused with a message before
// anything is written; none is cut short.
TEST_F(ExportBatchTest, APathOrANameOverItsLimitIsRefusedBeforeAnythingIsWritten) {
  const std::string good = Pdf("good.pdf", InchWidePages(2));
  const std::string longSource = folders_.In(std::string(MaxBatchSourceChars, 's') + ".pdf");
  velquin_test::WriteFile(longSource, velquin_test::MakePdf(InchWidePages(1)));
  // A folder whose base name of "good" just fits 255 characters and whose
  // multi-page file good.tif (259) fits, while the file of page 2 does not;
  // and one two characters longer, where the base name does not fit.
  const std::string deep = velquin_test::MakeFolderOfLength((folders_.Root() / "long").string(), 250);
  std::filesystem::create_directories(deep + "dd");
  const struct {
    const char* what;
    int outputPage;
    std::string folder;
    Paths files;
    std::string box;
  } cases[] = {
      {"a long source path", 1, OutFolder(), {good, longSource}, "is longer than 99 characters"},
      {"a long base name", 1, deep + "dd", {good}, "would hold more than 255 characters"},
      {"a long page file name", 0, deep, {good}, "would hold more than 259 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Seen seen = Run(StoredOptions("TIFF Group 4", c.outputPage), {.files = c.files, .folder = c.folder});
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_NE(seen.boxes[0].find(c.box), std::string::npos) << seen.boxes[0];
    EXPECT_TRUE(Outputs().empty());
    EXPECT_TRUE(velquin_test::NamesIn(deep).empty());
    EXPECT_TRUE(velquin_test::NamesIn(deep + "dd").empty());
  }
  // The one multi-page file of that folder fits.
  const Seen seen = Run(StoredOptions("TIFF Group 4", 1), {.files = Paths{good}, .folder = deep});
  EXPECT_TRUE(seen.boxes.empty());
  EXPECT_EQ(velquin_test::NamesIn(deep), Paths{"good.tif"});
}

// Real-world files in one batch: rotated pages, scans of mixed sizes, a
// very large poster and plain text, each into its own multi-page file that
// an independent reader reads whole.
TEST_F(ExportBatchTest, RealWorldFilesAreExportedEachIntoItsOwnFile) {
  VELQUIN_REQUIRE_CORPUS();
  const struct {
    const char* file;
    int pages;
  } documents[] = {
      {"qpdf-boxes-rotate.pdf", 8},
      {"pdfcpu-hl1396-scan-rotated.pdf", 18},
      {"pdfcpu-go-poster-46x35in.pdf", 1},
      {"pypdf-latex-multicolumn.pdf", 3},
  };
  Paths files;
  for (const auto& d : documents) files.push_back(velquin_test::CorpusFile(d.file));
  const Seen seen = Run(StoredOptions("TIFF Group 4", 1), {.files = files, .folder = OutFolder()});
  EXPECT_TRUE(seen.boxes.empty());
  EXPECT_TRUE(seen.alerts.empty());
  for (const auto& d : documents) {
    const std::string stem = std::filesystem::path(d.file).stem().string();
    EXPECT_EQ(export_test::TiffPagesByTiffinfo(Out(stem + ".tif")), d.pages) << d.file;
  }
  EXPECT_EQ(Outputs().size(), std::size(documents));
}

}  // namespace
