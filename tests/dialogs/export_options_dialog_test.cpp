// The export options dialog, real on the offscreen platform and driven
// through the dialog-open hook, over a private settings store: what it
// shows for the record it is given and for the stored file format, its
// handlers and enabling rules, the exchange back with its page checks, and
// Set As Default.
#include "plugin/dialogs/export_options_dialog.h"

#include <QCheckBox>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "platform/framework/wnd.h"
#include "tests/settings/store_fixture.h"

namespace {

using D = ExportOptionsDialog;
using dialogs_test::ButtonOf;
using dialogs_test::Choose;
using dialogs_test::Click;
using dialogs_test::ControlOf;
using dialogs_test::DialogDriver;
using dialogs_test::EditOf;
using dialogs_test::IsChecked;
using dialogs_test::IsEnabled;
using dialogs_test::ItemsOf;
using dialogs_test::SelectedText;
using dialogs_test::Type;

// Runs the export options dialog with scripted user actions and compares three things: what the
// controls show, what is written back to the settings record, and what reaches the settings store.
// Run builds a new dialog on a given record, performs the test's actions from the open hook inside
// DoModal, and keeps the dialog and the recorded message boxes for later checks. Control state
// therefore has to be read inside the callback, while the record is read afterwards through After.
// A callback that closes nothing ends in IDCANCEL, which several tests use to show that the dialog
// stayed open.
const std::vector<std::string> kColorFormats = {"TIFF None", "TIFF PackBits", "BMP", "JPEG"};
// The list for black-and-white output. Its three extra formats follow the first item, which moves
// PackBits from second place to fifth, so an index is not valid across the two lists.
const std::vector<std::string> kAllFormats = {
    "TIFF None", "TIFF Huffman's", "TIFF Group 3", "TIFF Group 4", "TIFF PackBits", "BMP", "JPEG"};
// Shown for numbers outside the limits. Text that is no number at all gets a different message.
constexpr char kRangeMessage[] = "Please enter an integer between 1 and 1000000000.";

ExportSettings BlackAndWhite() {
  ExportSettings settings;
  // The field is a position in the radio group: 0 is colour output, 1 is black-and-white.
  settings.color = 1;
  return settings;
}

class ExportOptionsDialogTest : public settings_test::StoreTest {
 protected:
  // Runs the dialog on a record with act done once it is shown; the result,
  // with the record read back into dialog_.
  INT_PTR Run(const ExportSettings& initial, const std::function<void(D&)>& act) {
    // Replaces the dialog of an earlier Run, so loops over cases do not carry control state from
    // one case to the next.
    dialog_.emplace(initial);
    // The driver restores the previous hooks when Run returns. The downcast holds because the one
    // dialog opened here is dialog_.
    DialogDriver driver([&](CDialog& dialog) { act(static_cast<D&>(dialog)); });
    const INT_PTR result = dialog_->DoModal();
    // The driver's list dies with it at the end of Run, so the boxes are copied out.
    boxes_ = driver.boxes;
    return result;
  }
  // Valid once Run has been called, since dialog_ is empty until then.
  const ExportSettings& After() const { return dialog_->settings; }

  std::optional<D> dialog_;
  std::vector<win32::MessageBoxRecord> boxes_;
};

TEST_F(ExportOptionsDialogTest, ResolutionSelectsTheFirstItemBeginningWithTheText) {
  struct Case {
    const char* stored;
    const char* shown;
  };
  // The stored text is matched as a prefix without regard to case, and the first hit wins. "1"
  // finds "100", while "1000" is longer than any item it could begin. An empty text is a prefix of
  // everything and so finds the first item.
  const Case cases[] = {
      {"1", "100"},
      {"50", "500"},
      {"70", ""},
      {"1000", ""},
      {"300", "300"},
      {"same", "Same resolution as source"},
      {"", "Same resolution as source"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ExportSettings settings;
    settings.resolution = c.stored;
    std::string shown;
    EXPECT_EQ(Run(settings,
                  [&](D& d) {
                    shown = SelectedText(d, D::kResolutionList);
                    Click(d, IDOK);
                  }),
              IDOK);
    EXPECT_EQ(shown, c.shown);
    // The record takes the text of the selected item and not what it held before: "1" comes back
    // as "100", and "70" comes back empty.
    EXPECT_EQ(After().resolution, c.shown);
  }
}

TEST_F(ExportOptionsDialogTest, DefaultsOpenForColourTiffOutput) {
  // Nothing has been stored yet, so the loaded record holds the defaults.
  Run(LoadExportSettings(), [](D& d) {
    EXPECT_EQ(reinterpret_cast<QWidget*>(d.GetSafeHwnd())->windowTitle().toStdString(), "Convert PDF to Image");
    EXPECT_EQ(d.TemplateId(), 129);
    EXPECT_EQ(ItemsOf(d, D::kResolutionList),
              (std::vector<std::string>{"Same resolution as source", "100", "200", "300", "400", "500", "600"}));
    EXPECT_EQ(SelectedText(d, D::kResolutionList), "100");
    EXPECT_TRUE(IsChecked(d, D::kColorOutput));
    EXPECT_FALSE(IsChecked(d, D::kBlackAndWhiteOutput));
    EXPECT_EQ(ItemsOf(d, D::kColorDepthList),
              (std::vector<std::string>{"16 colors", "16 million colors", "256 colors"}));
    EXPECT_EQ(SelectedText(d, D::kColorDepthList), "16 million colors");
    EXPECT_TRUE(IsEnabled(d, D::kColorDepthList));
    EXPECT_EQ(ItemsOf(d, D::kFileFormatList), kColorFormats);
    EXPECT_EQ(SelectedText(d, D::kFileFormatList), "TIFF None");
    EXPECT_FALSE(IsChecked(d, D::kConvertToBlack));
    EXPECT_FALSE(IsEnabled(d, D::kConvertToBlack));
    EXPECT_TRUE(IsEnabled(d, D::kOnePagePerFile));
    EXPECT_TRUE(IsEnabled(d, D::kMultiplePagesPerFile));
    EXPECT_TRUE(IsChecked(d, D::kMultiplePagesPerFile));
    EXPECT_FALSE(IsChecked(d, D::kOnePagePerFile));
    EXPECT_TRUE(IsChecked(d, D::kAllPages));
    EXPECT_FALSE(IsEnabled(d, D::kFromPage));
    EXPECT_FALSE(IsEnabled(d, D::kToPage));
    // The edits are filled even though they are disabled under All Pages.
    EXPECT_EQ(EditOf(d, D::kFromPage)->text().toStdString(), "1");
    EXPECT_EQ(EditOf(d, D::kToPage)->text().toStdString(), "1");
    // Created hidden and disabled; nothing shows them.
    for (int id : {D::kProcessBatch, D::kHelp}) {
      EXPECT_FALSE(ControlOf(d, id)->isVisible()) << id;
      EXPECT_FALSE(IsEnabled(d, id)) << id;
    }
    EXPECT_EQ(ButtonOf(d, D::kSetAsDefault)->text().toStdString(), "&Set As Default");
    EXPECT_EQ(ControlOf(d, IDOK)->toolTip().toStdString(), "Click here to proceed.");
    EXPECT_EQ(ControlOf(d, IDCANCEL)->toolTip().toStdString(), "Abort");
    EXPECT_EQ(ControlOf(d, D::kHelp)->toolTip().toStdString(), "Help");
    // The Help button takes its image's size.
    EXPECT_EQ(ControlOf(d, D::kHelp)->size(), QSize(24, 24));
    Click(d, IDOK);
  });
  // An untouched OK writes back the shown choices. Radio groups come back as positions: outputPage
  // 1 is multiple pages per file and pageRange 0 is all pages.
  EXPECT_EQ(After().compression, "TIFF None");
  EXPECT_EQ(After().colorDepth, "16 million colors");
  EXPECT_EQ(After().outputPage, 1);
  EXPECT_EQ(After().pageRange, 0);
  EXPECT_EQ(After().color, 0);
  EXPECT_EQ(After().black, 0);
  EXPECT_FALSE(After().batch);
}

TEST_F(ExportOptionsDialogTest, ControlsFollowTheTabOrder) {
  const int order[] = {D::kResolutionList,
                       D::kColorOutput,
                       D::kColorDepthList,
                       D::kBlackAndWhiteOutput,
                       D::kConvertToBlack,
                       D::kFileFormatList,
                       D::kAllPages,
                       D::kCurrentPage,
                       D::kPageRange,
                       D::kFromPage,
                       D::kToPage,
                       D::kOnePagePerFile,
                       D::kMultiplePagesPerFile,
                       IDOK,
                       IDCANCEL,
                       D::kSetAsDefault,
                       D::kProcessBatch,
                       D::kHelp};
  Run(ExportSettings{}, [&](D& d) {
    std::vector<QWidget*> chain;
    auto* window = reinterpret_cast<QWidget*>(d.GetSafeHwnd());
    // Qt's focus chain is a ring, so the walk ends when it returns to the window. Hidden and
    // disabled controls are part of it too.
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) chain.push_back(w);
    // The position moves forward and is not reset between ids. Other widgets may sit in between,
    // but a control placed before its predecessor is missed, and the search then runs to the end
    // of the chain.
    size_t at = 0;
    for (int id : order) {
      QWidget* control = ControlOf(d, id);
      while (at < chain.size() && chain[at] != control) ++at;
      EXPECT_LT(at, chain.size()) << "control " << id << " out of order";
    }
  });
}

TEST_F(ExportOptionsDialogTest, BlackAndWhiteWithTheDefaultFormatShowsNoFormat) {
  // Starts as a text that no list holds, so an empty selection can be told from a callback that
  // did not run.
  std::string compressionShown = "?";
  Run(BlackAndWhite(), [&](D& d) {
    EXPECT_TRUE(IsChecked(d, D::kBlackAndWhiteOutput));
    EXPECT_EQ(ItemsOf(d, D::kFileFormatList), kAllFormats);
    compressionShown = SelectedText(d, D::kFileFormatList);
    // With no format selected the dialog treats the output as not TIFF, and both page buttons are
    // disabled.
    EXPECT_FALSE(IsEnabled(d, D::kOnePagePerFile));
    EXPECT_FALSE(IsEnabled(d, D::kMultiplePagesPerFile));
    EXPECT_FALSE(IsEnabled(d, D::kColorDepthList));
    EXPECT_TRUE(IsEnabled(d, D::kConvertToBlack));
    Click(d, IDOK);
  });
  // "Group 4" begins no item.
  EXPECT_EQ(compressionShown, "");
  // The empty selection is written back over the format the record held.
  EXPECT_EQ(After().compression, "");
}

TEST_F(ExportOptionsDialogTest, ColourOutputSelectsTheStoredFormatFromTheSecondItemOn) {
  struct Case {
    const char* stored;  // null: none stored
    const char* selected;
    bool tiffButtons;
  };
  // The search begins after the first item and wraps round. "TIFF" therefore passes over "TIFF
  // None" and stops at "TIFF PackBits", whereas "tiff none" matches nothing further down and comes
  // back to the first item. A stored text that begins no item clears the selection, while an empty
  // or absent one gives the first item.
  const Case cases[] = {
      {nullptr, "TIFF None", true},
      {"TIFF", "TIFF PackBits", true},
      {"tiff none", "TIFF None", true},
      {"BMP", "BMP", false},
      {"j", "JPEG", false},
      {"TIFF LZW", "", false},
      {"Group 4", "", false},
      {"", "TIFF None", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "<none>");
    // Removing a file that does not exist is no error, so the null case can also come first.
    if (c.stored)
      ASSERT_TRUE(app_.WriteProfileString("Option", "compression", c.stored));
    else
      std::filesystem::remove(StorePath());
    // The record's own text does not count: the store is read afresh.
    ExportSettings settings;
    settings.compression = "JPEG";
    Run(settings, [&](D& d) {
      EXPECT_EQ(SelectedText(d, D::kFileFormatList), c.selected);
      // The page buttons follow the selected format: enabled for the TIFF items, disabled for BMP,
      // JPEG and no selection.
      EXPECT_EQ(IsEnabled(d, D::kOnePagePerFile), c.tiffButtons);
      EXPECT_EQ(IsEnabled(d, D::kMultiplePagesPerFile), c.tiffButtons);
      Click(d, IDOK);
    });
    EXPECT_EQ(After().compression, c.selected);
  }
}

TEST_F(ExportOptionsDialogTest, ColourDepthIsSelectedFromTheSecondItemOn) {
  struct Case {
    const char* depth;
    const char* selected;
    int color;
  };
  // The items are "16 colors", "16 million colors" and "256 colors". Under colour output "16" is
  // searched from the second item and stops there, while the full "16 colors" wraps round to the
  // first.
  const Case cases[] = {
      // Colour output searches again after the first item.
      {"16", "16 million colors", 0},
      {"16 colors", "16 colors", 0},
      {"256", "256 colors", 0},
      {"8 colors", "", 0},
      // Black-and-white output keeps the exchange's first match.
      {"16", "16 colors", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.depth) + " color " + std::to_string(c.color));
    ExportSettings settings;
    settings.colorDepth = c.depth;
    settings.color = c.color;
    Run(settings, [&](D& d) {
      EXPECT_EQ(SelectedText(d, D::kColorDepthList), c.selected);
      Click(d, IDOK);
    });
    EXPECT_EQ(After().colorDepth, c.selected);
  }
}

TEST_F(ExportOptionsDialogTest, OutputChoiceRefillsTheFormatsAndSetsTheTiffButtons) {
  Run(ExportSettings{}, [](D& d) {
    // Choose also emits activated. Qt does not emit it for a selection made in code, and without
    // it the dialog would not react.
    Choose(d, D::kFileFormatList, "BMP");
    EXPECT_FALSE(IsEnabled(d, D::kOnePagePerFile));
    EXPECT_FALSE(IsEnabled(d, D::kMultiplePagesPerFile));
    // Colour is already checked, but clicking it again still runs the handler, which refills the
    // list and returns to its first item.
    Click(d, D::kColorOutput);
    EXPECT_EQ(SelectedText(d, D::kFileFormatList), "TIFF None");
    EXPECT_TRUE(IsEnabled(d, D::kOnePagePerFile));
    EXPECT_TRUE(IsEnabled(d, D::kMultiplePagesPerFile));

    Click(d, D::kBlackAndWhiteOutput);
    EXPECT_TRUE(IsChecked(d, D::kBlackAndWhiteOutput));
    EXPECT_FALSE(IsChecked(d, D::kColorOutput));
    EXPECT_EQ(ItemsOf(d, D::kFileFormatList), kAllFormats);
    // Switching the output drops the earlier format and starts again from the first item, so the
    // page buttons suit a TIFF format again.
    EXPECT_EQ(SelectedText(d, D::kFileFormatList), "TIFF None");
    EXPECT_TRUE(IsEnabled(d, D::kConvertToBlack));
    EXPECT_FALSE(IsEnabled(d, D::kColorDepthList));
    Choose(d, D::kFileFormatList, "TIFF Group 3");
    EXPECT_TRUE(IsEnabled(d, D::kOnePagePerFile));
    Choose(d, D::kFileFormatList, "JPEG");
    EXPECT_FALSE(IsEnabled(d, D::kOnePagePerFile));
    // Ticked here so that the return to colour output has something to clear.
    Click(d, D::kConvertToBlack);
    EXPECT_TRUE(IsChecked(d, D::kConvertToBlack));

    Click(d, D::kColorOutput);
    EXPECT_EQ(ItemsOf(d, D::kFileFormatList), kColorFormats);
    EXPECT_FALSE(IsChecked(d, D::kConvertToBlack));
    EXPECT_FALSE(IsEnabled(d, D::kConvertToBlack));
    EXPECT_TRUE(IsEnabled(d, D::kColorDepthList));
    EXPECT_TRUE(IsEnabled(d, D::kMultiplePagesPerFile));
    Click(d, IDOK);
  });
  EXPECT_EQ(After().color, 0);
  EXPECT_EQ(After().black, 0);
  EXPECT_EQ(After().compression, "TIFF None");
}

TEST_F(ExportOptionsDialogTest, PageRangeButtonsEnableTheEditsAndTheChoiceReadsBack) {
  // The positions in order: all pages, current page, page range.
  for (int opened : {0, 1, 2}) {
    SCOPED_TRACE(opened);
    ExportSettings settings;
    settings.pageRange = opened;
    Run(settings, [&](D& d) {
      EXPECT_EQ(IsEnabled(d, D::kFromPage), opened == 2);
      EXPECT_EQ(IsEnabled(d, D::kToPage), opened == 2);
      Click(d, D::kPageRange);
      EXPECT_TRUE(IsEnabled(d, D::kFromPage));
      EXPECT_TRUE(IsEnabled(d, D::kToPage));
      Click(d, D::kCurrentPage);
      EXPECT_FALSE(IsEnabled(d, D::kFromPage));
      Click(d, D::kPageRange);
      // Blanks around the number are accepted, and the next line enters the upper limit itself,
      // which is still allowed.
      Type(d, D::kFromPage, " 3 ");
      Type(d, D::kToPage, "1000000000");
      Click(d, IDOK);
    });
    EXPECT_EQ(After().pageRange, 2);
    EXPECT_EQ(After().fromPage, 3);
    EXPECT_EQ(After().toPage, 1000000000);
  }
}

TEST_F(ExportOptionsDialogTest, CheckBoxAndRadioGroupsShowAndReadBackTheirFields) {
  struct Case {
    int value;
    int blackShown;  // Qt::CheckState
    int blackBack;
    int outputPageBack;  // no button checked for positions outside the group
  };
  // The check box knows the states 0, 1 and 2. The partly checked 2 reads back as 1, and values
  // outside the three show as unchecked and read back as 0. The radio pair has positions 0 and 1,
  // so 2, 3 and -1 check neither button and read back as -1.
  const Case cases[] = {
      {0, Qt::Unchecked, 0, 0},  {1, Qt::Checked, 1, 1},     {2, Qt::PartiallyChecked, 1, -1},
      {3, Qt::Unchecked, 0, -1}, {-1, Qt::Unchecked, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Black-and-white output is needed because colour output keeps the check box disabled.
    ExportSettings settings = BlackAndWhite();
    settings.black = c.value;
    settings.outputPage = c.value;
    settings.compression = "TIFF LZW";  // no item: the TIFF buttons stay as they are read
    Run(settings, [&](D& d) {
      EXPECT_EQ(qobject_cast<QCheckBox*>(ControlOf(d, D::kConvertToBlack))->checkState(), c.blackShown);
      EXPECT_EQ(IsChecked(d, D::kOnePagePerFile), c.value == 0);
      EXPECT_EQ(IsChecked(d, D::kMultiplePagesPerFile), c.value == 1);
      Click(d, IDOK);
    });
    EXPECT_EQ(After().black, c.blackBack);
    EXPECT_EQ(After().outputPage, c.outputPageBack);
  }
}

TEST_F(ExportOptionsDialogTest, BadPageNumbersKeepTheDialogOpenWithTheFocusOnTheEdit) {
  struct Case {
    int pageRange;
    const char* from;
    const char* to;
    const char* message;
    int focused;
  };
  // Both limits are tried from outside, 0 and 1000000001. A number with too many digits for any
  // integer type still counts as out of range and not as bad text, whereas an empty edit and "2x"
  // are no integers.
  const Case cases[] = {
      {2, "0", "5", kRangeMessage, D::kFromPage},
      // The disabled edits are still read.
      {0, "0", "5", kRangeMessage, D::kFromPage},
      {2, "1000000001", "5", kRangeMessage, D::kFromPage},
      {2, "99999999999999999999", "5", kRangeMessage, D::kFromPage},
      {2, "", "5", "Please enter an integer.", D::kFromPage},
      {2, "2x", "5", "Please enter an integer.", D::kFromPage},
      {2, "2", "-1", kRangeMessage, D::kToPage},
      {1, "2", "four", "Please enter an integer.", D::kToPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.to);
    ExportSettings settings;
    settings.pageRange = c.pageRange;
    bool stayedOpen = false;
    // These pointers are compared after the dialog has closed, when their widgets may be gone, so
    // they must not be dereferenced there.
    QWidget* focused = nullptr;
    QWidget* expectedFocus = nullptr;
    const INT_PTR result = Run(settings, [&](D& d) {
      // Resolution is exchanged before the page numbers and the output choice after them. Changing
      // both shows where the exchange stopped.
      Choose(d, D::kResolutionList, "300");
      Type(d, D::kFromPage, c.from);
      Type(d, D::kToPage, c.to);
      Click(d, D::kBlackAndWhiteOutput);
      Click(d, IDOK);
      // This has to be sampled here, since the dialog is answered Cancel as soon as the callback
      // returns.
      stayedOpen = d.GetSafeHwnd() && reinterpret_cast<QWidget*>(d.GetSafeHwnd())->isVisible();
      focused = reinterpret_cast<QWidget*>(d.GetSafeHwnd())->focusWidget();
      expectedFocus = ControlOf(d, c.focused);
    });
    EXPECT_TRUE(stayedOpen);
    // A disabled edit cannot take the focus.
    if (c.pageRange == 2) {
      EXPECT_EQ(focused, expectedFocus);
    }
    // Left open, it was answered Cancel.
    EXPECT_EQ(result, IDCANCEL);
    // The first bad field ends the exchange, so there is a single box even if later fields are bad
    // as well.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, c.message);
    EXPECT_EQ(boxes_[0].type, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(boxes_[0].caption, "Velquin");
    // Fields before the failed one were read, later ones keep their values.
    EXPECT_EQ(After().resolution, "300");
    // Black-and-white was clicked, but the exchange did not get that far, so the record still says
    // colour.
    EXPECT_EQ(After().color, 0);
    if (c.focused == D::kFromPage) {
      // The edit held "5", yet the record keeps its initial 1 because the From field failed first.
      EXPECT_EQ(After().toPage, 1);
    }
  }
}

TEST_F(ExportOptionsDialogTest, SetAsDefaultStoresTheChoicesAndStaysOpen) {
  bool stayedOpen = false;
  const INT_PTR result = Run(ExportSettings{}, [&](D& d) {
    Choose(d, D::kResolutionList, "600");
    Choose(d, D::kFileFormatList, "JPEG");
    Choose(d, D::kColorDepthList, "256 colors");
    Click(d, D::kCurrentPage);
    // Runs the same exchange as OK and then writes the record to the store, without ending the
    // dialog.
    Click(d, D::kSetAsDefault);
    stayedOpen = d.GetSafeHwnd() != nullptr;
  });
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(boxes_.empty());
  // Loaded afresh, so these checks see what was really stored and not the dialog's own record.
  const ExportSettings stored = LoadExportSettings();
  EXPECT_EQ(stored.resolution, "600");
  EXPECT_EQ(stored.compression, "JPEG");
  EXPECT_EQ(stored.colorDepth, "256 colors");
  EXPECT_EQ(stored.pageRange, 1);
  EXPECT_EQ(stored.color, 0);
  // Changed by Set As Default's exchange even though the user cancelled.
  EXPECT_EQ(After().resolution, "600");
}

TEST_F(ExportOptionsDialogTest, SetAsDefaultWithABadPageNumberWritesNothing) {
  Run(ExportSettings{}, [](D& d) {
    Type(d, D::kFromPage, "0");
    Click(d, D::kSetAsDefault);
  });
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, kRangeMessage);
  // Resolution was valid and is read before the bad page number, but storing waits for the whole
  // exchange to succeed. Not even the file is created.
  EXPECT_FALSE(std::filesystem::exists(StorePath()));
}

TEST_F(ExportOptionsDialogTest, CancelReadsNothing) {
  ExportSettings settings;
  settings.compression = "TIFF PackBits";
  const INT_PTR result = Run(settings, [](D& d) {
    Choose(d, D::kResolutionList, "500");
    Click(d, D::kBlackAndWhiteOutput);
    // If Cancel read the controls, this value would bring up a message box, so the empty box list
    // below proves that no exchange took place.
    Type(d, D::kFromPage, "0");
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(After().resolution, "100");
  // Under colour output the list shows the stored format and not this one, yet the record's own
  // text survives a Cancel unchanged.
  EXPECT_EQ(After().compression, "TIFF PackBits");
  EXPECT_EQ(After().color, 0);
}

TEST_F(ExportOptionsDialogTest, ProcessBatchAndHelpWhenShown) {
  // Nothing in the plug-in shows them; their handlers still answer.
  const INT_PTR result = Run(ExportSettings{}, [](D& d) {
    for (int id : {D::kProcessBatch, D::kHelp}) {
      // Qt ignores click() on a disabled button, so the handlers cannot be reached without this.
      CWnd(d.GetDlgItem(id)).EnableWindow(TRUE);
      ControlOf(d, id)->show();
    }
    Click(d, D::kHelp);
    // Help must leave the dialog open, otherwise the next click would have no button to act on.
    ASSERT_NE(d.GetSafeHwnd(), nullptr);
    Click(d, D::kProcessBatch);
  });
  // Process Batch closes the dialog as OK does and also sets the batch flag. The one recorded box
  // comes from Help.
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(After().batch);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Failed to launch help.");
}

TEST_F(ExportOptionsDialogTest, ProcessBatchWithABadPageNumberStaysOpen) {
  const INT_PTR result = Run(ExportSettings{}, [](D& d) {
    // Enabling is enough here: click() works on a button that is still hidden.
    CWnd(d.GetDlgItem(D::kProcessBatch)).EnableWindow(TRUE);
    Type(d, D::kToPage, "0");
    Click(d, D::kProcessBatch);
  });
  // The failed check kept the dialog open, and it was then answered Cancel. A successful batch run
  // would have given IDOK.
  EXPECT_EQ(result, IDCANCEL);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, kRangeMessage);
}

TEST_F(ExportOptionsDialogTest, Screenshot) {
  Run(LoadExportSettings(), [](D& d) {
    const QImage image = dialogs_test::Screenshot(d, "export_options_dialog");
    EXPECT_FALSE(image.isNull());
    // Every visible control lies inside the window.
    auto* window = reinterpret_cast<QWidget*>(d.GetSafeHwnd());
    // Restricted to direct children because a widget's geometry is relative to its parent. Deeper
    // widgets would be compared in the wrong coordinates.
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (child->isVisible()) {
        EXPECT_TRUE(window->rect().contains(child->geometry()));
      }
  });
}

}  // namespace
