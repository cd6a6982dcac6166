// The export options dialog "Convert PDF to Image": the resolution, colour
// or black-and-white output, the colour depth, "Convert all colors to
// black", the file format, the pages and the TIFF page grouping of one
// export, edited in a copy of the caller's ExportSettings.
//
// The caller sets every field of settings (batch false), runs DoModal
// (made without a parent: the active window owns it) and gets IDOK or
// IDCANCEL. After IDOK the fields hold the user's choices, and batch is
// true when the dialog was left with Process Batch. Cancel, Escape and the
// close box read nothing; a field changed by Set As Default stays changed.
// The From and To edits must hold integers from 1 to 1000000000: OK and Set
// As Default show a message box and keep the dialog open otherwise.
//
// User-interface thread only. Nothing here raises; only DoModal throws,
// what a failed handler kept (handler_guard.h).
#pragma once

#include "platform/framework/dialog.h"
#include "platform/framework/tool_tip_ctrl.h"
#include "plugin/dialogs/handler_guard.h"
#include "plugin/settings/export_settings.h"

class ExportOptionsDialog : public CDialog {
 public:
  // The control ids.
  enum : int {
    kResolutionList = 1007,
    kColorOutput = 1034,
    kColorDepthList = 1036,
    kBlackAndWhiteOutput = 1035,
    kConvertToBlack = 1015,
    kFileFormatList = 1010,
    kAllPages = 1029,
    kCurrentPage = 1030,
    kPageRange = 1031,
    kFromPage = 1032,
    kToPage = 1033,
    kOnePagePerFile = 1027,
    kMultiplePagesPerFile = 1028,
    kSetAsDefault = 1026,
    kProcessBatch = 1025,
    kHelp = 1024,
  };
  // The dialog resource's number.
  static constexpr int kResourceId = 129;

  explicit ExportOptionsDialog(const ExportSettings& initial);

  BOOL OnInitDialog() override;
  // Runs the dialog; a handler that failed (an allocation) ends it and its
  // exception is thrown here, after the dialog is gone.
  INT_PTR DoModal() override;

  ExportSettings settings;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  // From and To enabled or not.
  void EnablePageRange(bool enable);
  // The file format list holds the colour list or the full list.
  void FillFileFormats(bool colorOutput);
  // The two TIFF page buttons are enabled when the selected file format is
  // a TIFF one.
  void UpdateTiffPageButtons();
  // "Output to color" and "Output to Black And White" clicked.
  void ChooseColorOutput();
  void ChooseBlackAndWhiteOutput();
  void SetAsDefault();
  // OnCommand's work, under the guard.
  BOOL Command(WPARAM wParam, LPARAM lParam);

  CToolTipCtrl toolTips_;
  HandlerGuard guard_;
};
