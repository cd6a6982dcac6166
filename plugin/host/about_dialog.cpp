/*
 * Builds the About box from constant tables and runs it modally on command. The layout points at
 * the control table, which in turn points at the picture kept as text rows, and the constructor
 * hands the layout to the base class. The command makes the dialog on the stack and runs it inside
 * a C edge, so a throw on the way ends in a host alert and not in the host's menu code.
 */
#include "plugin/host/about_dialog.h"

#include "plugin/host/alert.h"
#include "plugin/host/c_edge.h"

namespace {

using framework::ControlKind;
using framework::ControlTemplate;

// What the command says when the dialog cannot be shown (memory exhausted),
// as the export command says it of a run that failed.
constexpr char kUnknownErrorText[] = "Unknown System Error (Code 001)";

// Bitmap resource 151: a page turning into a picture of hills under a sun.
const char* const kProductPicture[] = {
    "32 32 8 1",
    ". c None",
    "# c #000000",
    "w c #FFFFFF",
    "k c #A0A0A0",
    "s c #8CC8F0",
    "y c #FFD23C",
    "g c #3C9A3C",
    "r c #B4281E",
    "................................",
    "..##################............",
    "..#wwwwwwwwwwwwwww#w#...........",
    "..#wkkkkkkkkkkkwww#ww#..........",
    "..#wwwwwwwwwwwwwww#www#.........",
    "..#wkkkkkkkkkwwwww######........",
    "..#wwwwwwwwwwwwwwwwwwww#........",
    "..#wkkkkkkkkkkkkkkkkkww#........",
    "..#wwwwwwwwwwwwwwwwwwww#........",
    "..#wkkkkkkkkkkkkkkwwwww#........",
    "..#wwwwwwwwwwwwwwwwwwww#........",
    "..#wkkkkkkkkkkkkkkkkkww#.rr.....",
    "..#wwwwwwwwwwwwwwwwwwww#.rrr....",
    "..#wkkkkkkkkkkkwwwwwwww#rrrrr...",
    "..#wwwwwwwwwwwwwwwwwwww#.rrr....",
    "..#wkkkkkkkkkkkkkkkkwww#.rr.....",
    "..#wwwwwwwwwwwwwwwwwwww#........",
    "..######################........",
    "..........##################....",
    "..........#ssssssssssssssss#....",
    "..........#sssssssssssyyyss#....",
    "..........#ssssssssssyyyyys#....",
    "..........#sssssssssssyyyss#....",
    "..........#sssssgssssssssss#....",
    "..........#ssssgggsssssssss#....",
    "..........#sssgggggssssgsss#....",
    "..........#ssgggggggssgggss#....",
    "..........#sggggggggggggggg#....",
    "..........#gggggggggggggggg#....",
    "..........#gggggggggggggggg#....",
    "..........##################....",
    "................................",
};

// The four numbers are left, top, width and height in the layout's units. Both group boxes and the
// OK button end at 209 (7 + 202, 159 + 50), which leaves a margin of 7 in the layout's width of
// 216. Picture and button both end at 148, which is 7 above its height of 155.
constexpr ControlTemplate kControls[] = {
    {ControlKind::CenteredLabel, IDC_STATIC, "Okrid'\n Plugin for Acrobat Exchange\nOkrid Velquin v 4.0", 10, 7, 196,
     26},
    {ControlKind::GroupBox, IDC_STATIC, "Description", 7, 38, 202, 30},
    {ControlKind::Label, IDC_STATIC, "Okrid Velquin extracts PDF files into TIFF, BMP, or JPEG file format. ", 14, 49,
     188, 16},
    {ControlKind::GroupBox, IDC_STATIC, "Requirement", 7, 72, 202, 50},
    {ControlKind::Label, IDC_STATIC,
     "Okrid Velquin requires 100 Mb of free Hard drive space for swapping purposes. The higher the resolution or "
     "color, more hard drive space will be needed for outputting the file.",
     14, 83, 188, 34},
    {ControlKind::Picture, AboutDialog::kPictureId, nullptr, 7, 128, 21, 20, kProductPicture},
    {ControlKind::PushButton, IDOK, "OK", 159, 134, 50, 14, nullptr, framework::kGroup | framework::kDefaultButton},
};

constexpr framework::DialogTemplate kLayout{AboutDialog::kResourceId, 216, 155,      "About Okrid Velquin",
                                            "MS Sans Serif",          8,   kControls};

}  // namespace

AboutDialog::AboutDialog() : CDialog(kLayout) {}

void ShowAbout(void*) {
  // The second procedure runs only after unwinding has destroyed the dialog, so the alert never
  // appears over a half-made one.
  AtCEdge(
      [] {
        AboutDialog dialog;
        // The result is dropped, because every way of closing the box means the same.
        dialog.DoModal();
      },
      [] { ShowAlert(kUnknownErrorText); });
}
