/*
 * Lets the user edit a copy of the export settings and keeps the controls consistent with one
 * another while they do. OnInitDialog fills the lists, has DoDataExchange copy the settings into
 * the controls and then adjusts what is enabled; OK and Set As Default run the same exchange the
 * other way. Clicks and list changes arrive in OnCommand, which runs Command under the guard, and
 * a choice of colour or black-and-white output there rebuilds the file format list. An exception
 * in a handler ends the dialog and leaves through DoModal.
 */
#include "plugin/dialogs/export_options_dialog.h"

#include <span>
#include <string>

#include "platform/framework/bitmap_button.h"
#include "platform/framework/button.h"
#include "platform/framework/combo_box.h"
#include "platform/framework/data_exchange.h"
#include "platform/framework/wnd.h"

namespace {

using framework::ControlKind;
using framework::ControlTemplate;
using framework::kDefaultButton;
using framework::kDisabled;
using framework::kGroup;
using framework::kHidden;
using framework::kSorted;
using D = ExportOptionsDialog;

// The page range edits take whole page numbers of this range.
constexpr int kFirstPageNumber = 1;
constexpr int kLastPageNumber = 1000000000;

// The Help topic of the dialog in the plug-in's help file.
constexpr DWORD kHelpTopic = 101;

// The list is not sorted, so this order is the one shown. The texts are also the values: the
// exchange copies the selected one into settings.resolution, so rewording an item changes what the
// settings hold.
constexpr const char* kResolutions[] = {"Same resolution as source", "100", "200", "300", "400", "500", "600"};
// Added to a sorted list, which shows them as "16 colors", "16 million
// colors", "256 colors".
constexpr const char* kColorDepths[] = {"16 colors", "256 colors", "16 million colors"};
// Black-and-white output offers every format, colour output these.
constexpr const char* kAllFileFormats[] = {
    "TIFF None", "TIFF Huffman's", "TIFF Group 3", "TIFF Group 4", "TIFF PackBits", "BMP", "JPEG"};
// The Huffman, Group 3 and Group 4 compressions of TIFF code two-level images only, so colour
// output leaves them out.
constexpr const char* kColorFileFormats[] = {"TIFF None", "TIFF PackBits", "BMP", "JPEG"};
constexpr char kFirstFileFormat[] = "TIFF None";
// A file format with this in its text writes TIFF, which may group pages.
constexpr std::string_view kTiffMark = "TIFF";

// The Help button's images "HELPU" (up) and "HELPD" (pressed): a question
// mark on a raised, and on a sunken, button face.
const char* const kHelpUpImage[] = {
    "24 24 5 1",
    "f c #C0C0C0",
    "w c #FFFFFF",
    "d c #808080",
    "k c #000000",
    "b c #000080",
    "wwwwwwwwwwwwwwwwwwwwwwwk",
    "wfffffffffffffffffffffdk",
    "wfffffffffffffffffffffdk",
    "wfffffffffffffffffffffdk",
    "wfffffffffffffffffffffdk",
    "wfffffffffffffffffffffdk",
    "wfffffffffbbbbffffffffdk",
    "wffffffffbbffbbfffffffdk",
    "wfffffffbbffffbbffffffdk",
    "wfffffffffffffbbffffffdk",
    "wffffffffffffbbfffffffdk",
    "wfffffffffffbbffffffffdk",
    "wffffffffffbbfffffffffdk",
    "wffffffffffbbfffffffffdk",
    "wfffffffffffffffffffffdk",
    "wffffffffffbbfffffffffdk",
    "wffffffffffbbfffffffffdk",
    "wfffffffffffffffffffffdk",
    "wfffffffffffffffffffffdk",
    "wfffffffffffffffffffffdk",
    "wfffffffffffffffffffffdk",
    "wfffffffffffffffffffffdk",
    "wddddddddddddddddddddddk",
    "kkkkkkkkkkkkkkkkkkkkkkkk",
};
// Same size as the up image, with the light and dark edges swapped and the question mark one pixel
// further right, which makes the button seem to sink.
const char* const kHelpDownImage[] = {
    "24 24 5 1",
    "f c #C0C0C0",
    "w c #FFFFFF",
    "d c #808080",
    "k c #000000",
    "b c #000080",
    "kkkkkkkkkkkkkkkkkkkkkkkk",
    "kdddddddddddddddddddddfk",
    "kdfffffffffffffffffffffk",
    "kdfffffffffffffffffffffk",
    "kdfffffffffffffffffffffk",
    "kdfffffffffffffffffffffk",
    "kdfffffffffffffffffffffk",
    "kdfffffffffbbbbffffffffk",
    "kdffffffffbbffbbfffffffk",
    "kdfffffffbbffffbbffffffk",
    "kdfffffffffffffbbffffffk",
    "kdffffffffffffbbfffffffk",
    "kdfffffffffffbbffffffffk",
    "kdffffffffffbbfffffffffk",
    "kdffffffffffbbfffffffffk",
    "kdfffffffffffffffffffffk",
    "kdffffffffffbbfffffffffk",
    "kdffffffffffbbfffffffffk",
    "kdfffffffffffffffffffffk",
    "kdfffffffffffffffffffffk",
    "kdfffffffffffffffffffffk",
    "kdfffffffffffffffffffffk",
    "kffffffffffffffffffffffk",
    "kkkkkkkkkkkkkkkkkkkkkkkk",
};

// The layout, in tab order; radio groups and the controls that end them
// carry kGroup.
constexpr ControlTemplate kControls[] = {
    {ControlKind::Label, IDC_STATIC, "Resolution", 7, 9, 38, 8},
    {ControlKind::DropDownList, D::kResolutionList, nullptr, 47, 7, 90, 13, nullptr, kGroup},
    {ControlKind::Label, IDC_STATIC, "dpi", 141, 9, 14, 8},
    {ControlKind::GroupBox, IDC_STATIC, " Configuration ", 7, 26, 148, 78},
    {ControlKind::RadioButton, D::kColorOutput, "Output to color", 14, 38, 130, 10, nullptr, kGroup},
    {ControlKind::DropDownList, D::kColorDepthList, nullptr, 26, 50, 100, 13, nullptr, kSorted},
    {ControlKind::RadioButton, D::kBlackAndWhiteOutput, "Output to Black And White", 14, 70, 130, 10},
    {ControlKind::CheckBox, D::kConvertToBlack, "Convert all colors to black", 26, 84, 124, 10, nullptr, kGroup},
    {ControlKind::Label, IDC_STATIC, "File Format", 7, 112, 60, 8},
    {ControlKind::DropDownList, D::kFileFormatList, nullptr, 7, 122, 148, 13, nullptr, kGroup},
    {ControlKind::GroupBox, IDC_STATIC, "Page Range", 165, 44, 130, 62},
    {ControlKind::RadioButton, D::kAllPages, "All", 172, 56, 60, 10, nullptr, kGroup},
    {ControlKind::RadioButton, D::kCurrentPage, "Current Page", 172, 68, 80, 10},
    {ControlKind::RadioButton, D::kPageRange, "Page Range", 172, 80, 80, 10},
    {ControlKind::Label, IDC_STATIC, "From", 172, 93, 20, 8},
    {ControlKind::Edit, D::kFromPage, nullptr, 193, 91, 36, 12, nullptr, kGroup},
    {ControlKind::Label, IDC_STATIC, "To", 236, 93, 12, 8},
    {ControlKind::Edit, D::kToPage, nullptr, 250, 91, 36, 12, nullptr, kGroup},
    {ControlKind::GroupBox, IDC_STATIC, "TIFF Output Page", 165, 110, 130, 38},
    {ControlKind::RadioButton, D::kOnePagePerFile, "One Page per TIFF file", 172, 122, 118, 10, nullptr, kGroup},
    {ControlKind::RadioButton, D::kMultiplePagesPerFile, "Multiple Page per TIFF file", 172, 134, 118, 10},
    {ControlKind::PushButton, IDOK, "&OK", 96, 158, 50, 14, nullptr, kGroup | kDefaultButton},
    {ControlKind::PushButton, IDCANCEL, "&Cancel", 156, 158, 50, 14, nullptr, kGroup},
    {ControlKind::PushButton, D::kSetAsDefault, "&Set As Default", 180, 7, 100, 14, nullptr, kGroup},
    {ControlKind::PushButton, D::kProcessBatch, "Process &Batch", 180, 24, 100, 14, nullptr,
     kGroup | kHidden | kDisabled},
    {ControlKind::BitmapButton, D::kHelp, "Help", 276, 156, 16, 16, nullptr, kGroup | kHidden | kDisabled},
};

constexpr framework::DialogTemplate kLayout{D::kResourceId,  302, 180,      "Convert PDF to Image",
                                            "MS Sans Serif", 8,   kControls};

}  // namespace

// No control exists yet, so the settings are only copied here and reach the controls in
// OnInitDialog.
ExportOptionsDialog::ExportOptionsDialog(const ExportSettings& initial) : CDialog(kLayout), settings(initial) {}

BOOL ExportOptionsDialog::OnInitDialog() {
  // The lists first, with the full file format list, then the exchange.
  CComboBox resolutions(GetDlgItem(kResolutionList));
  for (const char* item : kResolutions) resolutions.AddString(item);
  CComboBox depths(GetDlgItem(kColorDepthList));
  for (const char* item : kColorDepths) depths.AddString(item);
  FillFileFormats(false);
  // The exchange run by this call selects list items by their text, so it can only find them once
  // the lists are filled. The full format list is in place for it because black-and-white output
  // may name any of its formats.
  CDialog::OnInitDialog();

  CBitmapButton help(GetDlgItem(kHelp));
  help.LoadBitmaps(kHelpUpImage, kHelpDownImage);
  // The size comes from the loaded up image and replaces the one in the layout, so the images have
  // to be loaded first.
  help.SizeToContent();

  toolTips_.Create(this);
  toolTips_.AddTool(GetDlgItem(IDOK), "Click here to proceed.");
  toolTips_.AddTool(GetDlgItem(IDCANCEL), "Abort");
  toolTips_.AddTool(GetDlgItem(kHelp), "Help");
  toolTips_.Activate(TRUE);

  // 0 is All and 1 is Current Page. The layout creates both edits enabled, so Page Range (2) needs
  // nothing done.
  if (settings.pageRange == 0 || settings.pageRange == 1) EnablePageRange(false);

  // 0 is colour output. For black and white, the format selected by the exchange and the enabled
  // check box already fit, and only the depth list has to be shut off.
  if (settings.color != 0) {
    CWnd(GetDlgItem(kColorDepthList)).EnableWindow(FALSE);
  } else {
    // The same state as ChooseColorOutput sets up, but that method is not called because it would
    // select the first format in place of the stored one.
    CButton black(GetDlgItem(kConvertToBlack));
    black.SetCheck(BST_UNCHECKED);
    black.EnableWindow(FALSE);
    FillFileFormats(true);
    // Refilling the list dropped the selection the exchange had made, so the format is selected
    // anew, from the stored compression and not from settings.compression.
    std::string stored = LoadStoredCompression();
    if (stored.empty()) stored = kFirstFileFormat;
    // From the second item on, then the first.
    CComboBox(GetDlgItem(kFileFormatList)).SelectString(0, stored.c_str());
    // The search starts after item 0 and wraps round, so "16 colors", the first item of the sorted
    // list, is still found, as the last one tried.
    depths.SelectString(0, settings.colorDepth.c_str());
  }
  // Reads the selected format, so it has to follow the last change to the list in either branch.
  UpdateTiffPageButtons();
  return TRUE;
}

void ExportOptionsDialog::DoDataExchange(CDataExchange* pDX) {
  DDX_CBString(pDX, kResolutionList, settings.resolution);
  DDX_CBString(pDX, kFileFormatList, settings.compression);
  DDX_Check(pDX, kConvertToBlack, settings.black);
  // A radio group is exchanged as the index of its checked button, counted from 0 at the id given,
  // up to the next control with kGroup. So outputPage is 0 for one page per file and 1 for
  // several, and pageRange is 0 for All, 1 for Current Page and 2 for Page Range. Reordering the
  // layout changes these meanings.
  DDX_Radio(pDX, kOnePagePerFile, settings.outputPage);
  DDX_Radio(pDX, kAllPages, settings.pageRange);
  DDX_Text(pDX, kFromPage, settings.fromPage);
  // Each check directly follows the exchange of its own edit, so that a refused value is tied to
  // that edit. Both edits are checked whatever page range is chosen, even while they are disabled.
  DDV_MinMaxInt(pDX, settings.fromPage, kFirstPageNumber, kLastPageNumber);
  DDX_Text(pDX, kToPage, settings.toPage);
  DDV_MinMaxInt(pDX, settings.toPage, kFirstPageNumber, kLastPageNumber);
  // 0 is colour and 1 is black and white; the depth list that stands between the two buttons in
  // the layout is no radio button and does not count.
  DDX_Radio(pDX, kColorOutput, settings.color);
  DDX_CBString(pDX, kColorDepthList, settings.colorDepth);
}

INT_PTR ExportOptionsDialog::DoModal() {
  const INT_PTR result = CDialog::DoModal();
  // Has to wait until the modal loop has returned, so that the exception does not pass through the
  // message dispatch.
  guard_.Rethrow();
  return result;
}

BOOL ExportOptionsDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  BOOL handled = TRUE;
  // If Command throws, handled keeps its initial TRUE, so the message counts as dealt with while
  // the dialog closes.
  guard_.Run([&] { handled = Command(wParam, lParam); }, [this] { EndDialog(kHandlerFailed); });
  return handled;
}

BOOL ExportOptionsDialog::Command(WPARAM wParam, LPARAM lParam) {
  // The low word is the control's id and the high word the notification: 0x000103F2 is id 1010,
  // the file format list, with code 1, CBN_SELCHANGE.
  const int id = static_cast<int>(wParam & 0xFFFF);
  const WORD code = static_cast<WORD>(wParam >> 16);
  // Comes before the BN_CLICKED test, which would pass the list's selection change on to the base
  // class.
  if (id == kFileFormatList) {
    if (code == CBN_SELCHANGE) UpdateTiffPageButtons();
    return TRUE;
  }
  if (code != BN_CLICKED) return CDialog::OnCommand(wParam, lParam);
  switch (id) {
    case kAllPages:
    case kCurrentPage:
      EnablePageRange(false);
      return TRUE;
    case kPageRange:
      EnablePageRange(true);
      return TRUE;
    case kColorOutput:
      ChooseColorOutput();
      return TRUE;
    case kBlackAndWhiteOutput:
      ChooseBlackAndWhiteOutput();
      return TRUE;
    case kSetAsDefault:
      SetAsDefault();
      return TRUE;
    case kProcessBatch:
      settings.batch = true;
      OnOK();
      return TRUE;
    case kHelp:
      WinHelp(kHelpTopic, HELP_CONTEXT);
      return TRUE;
    default:
      // OK and Cancel take this way and are handled by the base class.
      return CDialog::OnCommand(wParam, lParam);
  }
}

void ExportOptionsDialog::EnablePageRange(bool enable) {
  CWnd(GetDlgItem(kFromPage)).EnableWindow(enable);
  CWnd(GetDlgItem(kToPage)).EnableWindow(enable);
}

// Emptying the list also drops its selection, so the caller has to select a format afterwards. The
// spans give the two arrays, of 4 and 7 items, one common type for the conditional.
void ExportOptionsDialog::FillFileFormats(bool colorOutput) {
  CComboBox formats(GetDlgItem(kFileFormatList));
  formats.ResetContent();
  for (const char* item :
       colorOutput ? std::span<const char* const>(kColorFileFormats) : std::span<const char* const>(kAllFileFormats))
    formats.AddString(item);
}

// Only enables or disables: the checked button stays as it is, so the user's grouping survives a
// change to BMP and back.
void ExportOptionsDialog::UpdateTiffPageButtons() {
  const CComboBox formats(GetDlgItem(kFileFormatList));
  const bool tiff = formats.GetLBText(formats.GetCurSel()).find(kTiffMark) != std::string::npos;
  CWnd(GetDlgItem(kOnePagePerFile)).EnableWindow(tiff);
  CWnd(GetDlgItem(kMultiplePagesPerFile)).EnableWindow(tiff);
}

void ExportOptionsDialog::ChooseColorOutput() {
  CButton black(GetDlgItem(kConvertToBlack));
  // Unchecked as well as disabled, because the exchange reads the box even when it is disabled.
  black.SetCheck(BST_UNCHECKED);
  black.EnableWindow(FALSE);
  FillFileFormats(true);
  // CB_ERR makes the search start at the first item. A selection made by code sends no
  // CBN_SELCHANGE, hence the explicit update of the TIFF buttons below.
  CComboBox(GetDlgItem(kFileFormatList)).SelectString(CB_ERR, kFirstFileFormat);
  CWnd(GetDlgItem(kColorDepthList)).EnableWindow(TRUE);
  UpdateTiffPageButtons();
}

// The check box is enabled but not checked: after a spell of colour output it comes back
// unchecked, and the format is again the first one.
void ExportOptionsDialog::ChooseBlackAndWhiteOutput() {
  CWnd(GetDlgItem(kConvertToBlack)).EnableWindow(TRUE);
  FillFileFormats(false);
  CComboBox(GetDlgItem(kFileFormatList)).SelectString(CB_ERR, kFirstFileFormat);
  CWnd(GetDlgItem(kColorDepthList)).EnableWindow(FALSE);
  UpdateTiffPageButtons();
}

void ExportOptionsDialog::SetAsDefault() {
  // The dialog stays open either way.
  if (UpdateData(TRUE)) SaveExportDefaults(settings);
}
