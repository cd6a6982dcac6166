/*
 * Shows how far a run over several files has come, with one counter and bar for the files and one
 * for the pages. The constructor opens the window from a fixed layout, Start keeps the two totals
 * and sets up both bars, and Step rewrites the counters against those totals. Start has to come
 * before the first Step: until then both totals are 0 and the counters would end in "of0".
 */
#include "plugin/dialogs/batch_progress_dialog.h"

namespace {

// Start and Step reach the controls through these ids, so each must match its row in kControls.
// They need to be unique only within this dialog.
constexpr int kCaptionId = 1019;
constexpr int kFileCounterId = 1018;
constexpr int kFileBarId = 1017;
constexpr int kPageCounterId = 1021;
constexpr int kPageBarId = 1020;

// No blank between the word and the total.
constexpr char kCounterFormat[] = "%ld of%ld";

// Bitmap resource 140: a stack of pages and an arrow.
const char* const kBatchBitmap[] = {
    "32 32 8 1",
    ". c None",
    "# c #000000",
    "w c #FFFFFF",
    "b c #7FB2E5",
    "y c #FFD800",
    "g c #3C9A3C",
    "k c #808080",
    "r c #1F4FBF",
    "................................",
    "............#################...",
    "............#wwwwwwwwwwwwwww#...",
    "............#wwwwwwwwwwwwwww#...",
    "........#################www#...",
    "........#wwwwwwwwwwwwwww#www#...",
    "........#wwwwwwwwwwwwwww#www#...",
    "...#################wwww#www#...",
    "...#wwwwwwwwwwwwwww#wwww#www#...",
    "...#wbbbbbbbbbbbbbw#wwww#www#...",
    "...#wbbbbbbbbbybbbw#wwww#www#...",
    "...#wbbbbbbbbyyybbw#wwww#www#...",
    "...#wbbbbbbbbbyyybw#wwww#www#...",
    "...#wbbbbbbbbbbybbw#wwww#www#...",
    "...#wbbbbbbbbbbbbbw#wwww#www#...",
    "...#wbbbbbbbbggggbw#wwww#www#...",
    "...#wbbbgggbbgggggw#wwww#www#...",
    "...#wbggggggggggggw#wwww#www#...",
    "...#wgggggggggggggw#wwww#www#...",
    "...#wgggggggggggggw#wwww#####...",
    "...#wwwwwwwwwwwwwww#wwww#.......",
    "...#wwwwwwwwwwwwwww#wwww#.......",
    "...#wkkkkkkkkkkkkww######..r....",
    "...#wwwwwwwwwwwwwww#.......rr...",
    "...#wkkkkkkkkkkkkww#.......rrr..",
    "...#wwwwwwwwwwwwwww#rrrrrrrrrrr.",
    "...#################rrrrrrrrrrrr",
    "....................rrrrrrrrrrrr",
    "....................rrrrrrrrrrr.",
    "...........................rrr..",
    "...........................rr...",
    "...........................r....",
};

using framework::ControlKind;

// The full-width rows keep 7 units free on both sides (7 + 238 + 7 = 252) and Cancel is centred at
// (252 - 50) / 2 = 101, so another dialog width needs new numbers here.
constexpr framework::ControlTemplate kControls[] = {
    {ControlKind::Picture, IDC_STATIC, nullptr, 7, 7, 21, 20, kBatchBitmap},
    {ControlKind::Label, IDC_STATIC, "Batch Mode", 34, 14, 80, 8},
    {ControlKind::CenteredLabel, kCaptionId, "<Set dynamically>", 7, 34, 238, 8},
    {ControlKind::Label, IDC_STATIC, "File:", 7, 50, 28, 8},
    {ControlKind::Label, kFileCounterId, "1 of 99", 36, 50, 100, 8},
    {ControlKind::ProgressBar, kFileBarId, nullptr, 7, 61, 238, 10},
    {ControlKind::Label, IDC_STATIC, "Page:", 7, 78, 28, 8},
    {ControlKind::Label, kPageCounterId, "1 of 99", 36, 78, 100, 8},
    {ControlKind::ProgressBar, kPageBarId, nullptr, 7, 89, 238, 10},
    {ControlKind::PushButton, IDCANCEL, "Cancel", 101, 113, 50, 14},
};

// Caption-less, 252 by 137 units, 8-point MS Sans Serif.
constexpr framework::DialogTemplate kLayout{147, 252, 137, nullptr, "MS Sans Serif", 8, kControls};

}  // namespace

BatchProgressDialog::BatchProgressDialog() { Open(kLayout); }

void BatchProgressDialog::Start(const char* caption, long fileTotal, long pageTotal) {
  SetDlgItemText(kCaptionId, caption);
  fileTotal_ = fileTotal;
  pageTotal_ = pageTotal;
  // Only the bar's range wraps: 70000 files give a range of 0..4464, while the counter prints the
  // full total kept above.
  StartBar(kFileBarId, fileTotal);
  StartBar(kPageBarId, pageTotal);
}

// Files count from 1 and pages from 0. After Start with 5 files and 10 pages, Step(2, 0) shows "2
// of5" and "1 of10" and puts the bars at 2 and 0.
void BatchProgressDialog::Step(long fileNumber, long pageIndex) {
  SetCounter(kPageCounterId, kCounterFormat, PageNumber(pageIndex), pageTotal_);
  StepBar(kPageBarId, pageIndex);
  SetCounter(kFileCounterId, kCounterFormat, fileNumber, fileTotal_);
  StepBar(kFileBarId, fileNumber);
}
