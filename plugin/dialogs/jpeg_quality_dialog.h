// The JPEG quality dialog "JPEG Compression dialog": a slider from 0
// (worst) to 100 (best) and an OK button; a title bar with a close box and
// no Cancel button.
//
// The caller sets quality, runs DoModal (made without a parent: the active
// window owns it) and reads quality whatever the result: OK gives the
// slider's position (IDOK), Escape and the close box keep the value it was
// opened with (IDCANCEL). A value outside 0..100 opens the slider at its
// nearer end.
//
// User-interface thread only. Nothing here raises; only DoModal throws,
// what a failed handler kept (handler_guard.h).
#pragma once

#include "platform/framework/dialog.h"
#include "plugin/dialogs/handler_guard.h"

class JpegQualityDialog : public CDialog {
 public:
  // The slider's id.
  static constexpr int kQualitySlider = 1035;
  // The dialog resource's number.
  static constexpr int kResourceId = 149;

  JpegQualityDialog();

  BOOL OnInitDialog() override;
  // Runs the dialog; a handler that failed (an allocation) ends it and its
  // exception is thrown here, after the dialog is gone.
  INT_PTR DoModal() override;

  int quality = 0;

 protected:
  void OnOK() override;

 private:
  HandlerGuard guard_;
};
