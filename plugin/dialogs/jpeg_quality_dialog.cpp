/*
 * Fills the slider from the quality field when the dialog opens and copies it back only on OK. An
 * exception in the OK handler waits in guard_ until the modal loop has returned, and DoModal then
 * throws it.
 */
#include "plugin/dialogs/jpeg_quality_dialog.h"

#include "platform/framework/slider_ctrl.h"

namespace {

using framework::ControlKind;
using framework::ControlTemplate;

// JPEG quality runs from worst to best over this range.
constexpr int kWorstQuality = 0;
constexpr int kBestQuality = 100;

constexpr ControlTemplate kControls[] = {
    {ControlKind::Label, IDC_STATIC, "JPEG Quality :", 7, 7, 80, 8},
    {ControlKind::Slider, JpegQualityDialog::kQualitySlider, nullptr, 7, 18, 172, 15, nullptr, framework::kGroup},
    {ControlKind::Label, IDC_STATIC, "Worst", 9, 35, 30, 8},
    {ControlKind::Label, IDC_STATIC, "Best", 162, 35, 17, 8},
    {ControlKind::PushButton, IDOK, "OK", 68, 50, 50, 14, nullptr, framework::kGroup | framework::kDefaultButton},
};

constexpr framework::DialogTemplate kLayout{
    JpegQualityDialog::kResourceId, 186, 71, "JPEG Compression dialog", "MS Sans Serif", 8, kControls};

}  // namespace

JpegQualityDialog::JpegQualityDialog() : CDialog(kLayout) {}

BOOL JpegQualityDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  CSliderCtrl slider(GetDlgItem(kQualitySlider));
  slider.SetRange(kWorstQuality, kBestQuality);
  slider.SetPos(quality);
  return TRUE;
}

INT_PTR JpegQualityDialog::DoModal() {
  const INT_PTR result = CDialog::DoModal();
  // Rethrow empties the guard, so an old failure is not thrown again by a later run.
  guard_.Rethrow();
  return result;
}

void JpegQualityDialog::OnOK() {
  guard_.Run(
      [this] {
        // Stored before EndDialog: if reading the slider throws, quality keeps its old value and
        // the dialog ends with -1.
        quality = CSliderCtrl(GetDlgItem(kQualitySlider)).GetPos();
        EndDialog(IDOK);
      },
      [this] { EndDialog(kHandlerFailed); });
}
