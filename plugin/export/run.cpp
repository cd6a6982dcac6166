#include "plugin/export/run.h"

#include "platform/win32/message_queue.h"
#include "plugin/host/host_frame.h"
#include "plugin/host/host_services.h"

Poll PollCancel(const ProgressDialog& progress) {
  // At most one message of the thread's queue: only of the window and its
  // children while the dialog has one, of any window once it has none.
  MSG message;
  if (!::PeekMessage(&message, progress.Window(), 0, 0, PM_REMOVE)) return Poll::GoOn;
  if (message.message == WM_QUIT) {
    ::PostQuitMessage(static_cast<int>(message.wParam));
    return Poll::Quit;
  }
  ::TranslateMessage(&message);
  ::DispatchMessage(&message);
  return progress.IsCancelled() ? Poll::Cancelled : Poll::GoOn;
}

void EndRun(ExportRun& run) {
  if (run.tiff) {
    TIFFClose(run.tiff);
    run.tiff = nullptr;
  }
  if (run.documentOpenedByRun) {
    PDDocClose(run.document);
    run.document = nullptr;
    run.documentOpenedByRun = false;
  }
  // On Windows the window under the mouse sets its own cursor again at the
  // next move; the host keeps the one it was given until told otherwise.
  if (run.waitCursorShown) {
    AVSysSetCursor(nullptr);
    run.waitCursorShown = false;
  }
  if (run.documentProgress) {
    run.documentProgress->Close();
    run.documentProgress.reset();
  }
  if (run.batchProgress) {
    run.batchProgress->Close();
    run.batchProgress.reset();
  }
  run.optionsDialog.reset();
}

PDDoc OpenWithoutView(const char* pdfPath) {
  const ASFileSys fileSys = ASGetDefaultFileSys();
  ASPathName volatile path = nullptr;
  PDDoc volatile document = nullptr;
  DURING
  path = ASPathFromPlatformPath(pdfPath);
  document = PDDocOpen(path, fileSys, nullptr, false);
  HANDLER
  document = nullptr;
  END_HANDLER
  if (path) ASFileSysReleasePath(fileSys, path);
  return document;
}
