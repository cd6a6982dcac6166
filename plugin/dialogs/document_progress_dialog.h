// The progress dialog of an export of the open document (dialog resource
// 146): a caption text, a page counter and bar, and Cancel. It opens when
// constructed (see progress_dialog.h).
#pragma once

#include "plugin/dialogs/progress_dialog.h"

class DocumentProgressDialog : public ProgressDialog {
 public:
  DocumentProgressDialog();

  // Sets the caption text, keeps the total, sets the bar's range to
  // 0..pageTotal (modulo 65536) and its position to 0.
  void Start(const char* caption, long pageTotal);

  // Counter "<pageIndex + 1> of  <pageTotal>" (two blanks) and bar at
  // pageIndex.
  void Step(long pageIndex);

 private:
  long pageTotal_ = 0;
};
