// The progress dialog of a run over files (dialog resource 147): a caption
// text, a file counter and bar, a page counter and bar, and Cancel. It
// opens when constructed (see progress_dialog.h).
#pragma once

#include "plugin/dialogs/progress_dialog.h"

class BatchProgressDialog : public ProgressDialog {
 public:
  BatchProgressDialog();

  // Sets the caption text, keeps both totals, sets the file bar's range to
  // 0..fileTotal and the page bar's to 0..pageTotal (each total modulo
  // 65536) and both positions to 0.
  void Start(const char* caption, long fileTotal, long pageTotal);

  // Page counter "<pageIndex + 1> of<pageTotal>" and page bar at pageIndex;
  // file counter "<fileNumber> of<fileTotal>" (the number as given) and
  // file bar at fileNumber.
  void Step(long fileNumber, long pageIndex);

 private:
  long fileTotal_ = 0;
  long pageTotal_ = 0;
};
