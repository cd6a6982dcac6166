// The host operations, under the host's published names, each a call
// through the table bound at setup. Operations that can fail raise a host
// error (PDDocOpen, PDPageDrawContentsToWindow); the rest never raise.
#pragma once

#include <cstdlib>

#include "platform/sdk/host_procs.h"
#include "plugin/host/binding.h"

namespace host_detail {
// Turns a table slot into a typed call. The table is null until PISetupSDK has bound it, so no
// wrapper below may run earlier. The cast is unchecked: Proc must be the type that belongs to the
// selector, and the selector must belong to that table.
template <class Proc>
inline Proc Entry(HFT table, ASUns32 selector) {
  return reinterpret_cast<Proc>(table[selector]);
}
}  // namespace host_detail

// Jumps to the innermost exception frame's handler; never returns. A host
// whose raise comes back has no frame to go to: the process ends there.
[[noreturn]] inline void ASRaise(ASErrorCode code) {
  // The jump skips C++ destructors between here and the frame, so nothing that owns memory may be
  // alive on the way.
  host_detail::Entry<ASRaiseProc>(gHostBinding.core, ASRaiseSEL)(code);
  std::abort();
}
// Frames form a stack, and the buffer must stay alive until its frame is popped. On a raise the
// host hands this buffer to the restore procedure.
inline void ASPushExceptionFrame(void* jumpBuffer, ACRestoreProc restore) {
  host_detail::Entry<ASPushExceptionFrameProc>(gHostBinding.core, ASPushExceptionFrameSEL)(jumpBuffer, restore);
}
// Needed exactly once for each push, after a raise as well as on the normal way out; DURING and
// HANDLER see to that.
inline void ASPopExceptionFrame() {
  host_detail::Entry<ASPopExceptionFrameProc>(gHostBinding.core, ASPopExceptionFrameSEL)();
}
// Usable during setup already, since it needs only the core table.
inline ASAtom ASAtomFromString(const char* text) {
  return host_detail::Entry<ASAtomFromStringProc>(gHostBinding.core, ASAtomFromStringSEL)(text);
}
// Host structures take the callback made here, not a bare function pointer. The void pointer drops
// the signature, so callers first fix the type with a cast or a typed variable.
inline ASCallback ASCallbackCreate(ExtensionID extension, void* proc) {
  return host_detail::Entry<ASCallbackCreateProc>(gHostBinding.core, ASCallbackCreateSEL)(extension, proc);
}
// Null for a version that the host does not offer, which is what lets ObtainTable step down to a
// lower one.
inline HFT ASExtensionMgrGetHFT(ASAtom name, ASVersion version) {
  return host_detail::Entry<ASExtensionMgrGetHFTProc>(gHostBinding.core, ASExtensionMgrGetHFTSEL)(name, version);
}
// Fixed numbers have 16 fraction bits: 0x00018000 (1.5) times 0x00020000 (2.0) gives 0x00030000
// (3.0). A plain integer product would carry 32 fraction bits.
inline ASFixed ASFixedMul(ASFixed a, ASFixed b) {
  return host_detail::Entry<ASFixedMulProc>(gHostBinding.acroSupport, ASFixedMulSEL)(a, b);
}
// Matrix products do not commute, so exchanging m1 and m2 gives a different transformation.
inline void ASFixedMatrixConcat(ASFixedMatrix* result, const ASFixedMatrix* m1, const ASFixedMatrix* m2) {
  host_detail::Entry<ASFixedMatrixConcatProc>(gHostBinding.acroSupport, ASFixedMatrixConcatSEL)(result, m1, m2);
}
inline void ASFixedMatrixTransformRect(ASFixedRect* result, const ASFixedMatrix* m, const ASFixedRect* r) {
  host_detail::Entry<ASFixedMatrixTransformRectProc>(gHostBinding.acroSupport, ASFixedMatrixTransformRectSEL)(result, m,
                                                                                                              r);
}
// The caller owns the path and gives it back with ASFileSysReleasePath, also when the open that
// used it failed.
inline ASPathName ASPathFromPlatformPath(const char* platformPath) {
  return host_detail::Entry<ASPathFromPlatformPathProc>(gHostBinding.acroSupport,
                                                        ASPathFromPlatformPathSEL)(platformPath);
}
inline ASFileSys ASGetDefaultFileSys() {
  return host_detail::Entry<ASGetDefaultFileSysProc>(gHostBinding.acroSupport, ASGetDefaultFileSysSEL)();
}
// Takes the same file system that the path was made for.
inline void ASFileSysReleasePath(ASFileSys fileSys, ASPathName path) {
  host_detail::Entry<ASFileSysReleasePathProc>(gHostBinding.acroSupport, ASFileSysReleasePathSEL)(fileSys, path);
}
// The path is acquired, so it needs a release of its own, apart from the file's.
inline ASPathName ASFileAcquirePathName(ASFile file) {
  return host_detail::Entry<ASFileAcquirePathNameProc>(gHostBinding.acroSupport, ASFileAcquirePathNameSEL)(file);
}
// Raises on failure and does not return null, so the call belongs between DURING and HANDLER.
// OpenWithoutView turns the raise into a null result.
inline PDDoc PDDocOpen(ASPathName path, ASFileSys fileSys, PDAuthProc authProc, ASBool repair) {
  return host_detail::Entry<PDDocOpenProc>(gHostBinding.pdModel, PDDocOpenSEL)(path, fileSys, authProc, repair);
}
// Only for documents that the plug-in opened itself; one that came from AVDocGetPDDoc belongs to
// its view.
inline void PDDocClose(PDDoc doc) { host_detail::Entry<PDDocCloseProc>(gHostBinding.pdModel, PDDocCloseSEL)(doc); }
inline ASFile PDDocGetFile(PDDoc doc) {
  return host_detail::Entry<PDDocGetFileProc>(gHostBinding.pdModel, PDDocGetFileSEL)(doc);
}
inline ASInt32 PDDocGetNumPages(PDDoc doc) {
  return host_detail::Entry<PDDocGetNumPagesProc>(gHostBinding.pdModel, PDDocGetNumPagesSEL)(doc);
}
// Page numbers count from 0, so the last page is PDDocGetNumPages - 1. Each page acquired needs
// one PDPageRelease.
inline PDPage PDDocAcquirePage(PDDoc doc, ASInt32 pageNum) {
  return host_detail::Entry<PDDocAcquirePageProc>(gHostBinding.pdModel, PDDocAcquirePageSEL)(doc, pageNum);
}
inline void PDPageRelease(PDPage page) {
  host_detail::Entry<PDPageReleaseProc>(gHostBinding.pdModel, PDPageReleaseSEL)(page);
}
inline ASInt32 PDPageGetRotate(PDPage page) {
  return host_detail::Entry<PDPageGetRotateProc>(gHostBinding.pdModel, PDPageGetRotateSEL)(page);
}
// The box is in the page's own coordinates and does not take the rotation into account;
// PDPageGetRotate gives that separately.
inline void PDPageGetMediaBox(PDPage page, ASFixedRect* mediaBox) {
  host_detail::Entry<PDPageGetMediaBoxProc>(gHostBinding.pdModel, PDPageGetMediaBoxSEL)(page, mediaBox);
}
// May raise in the middle of drawing. The jump skips the rest of the frame, so a page release or
// other cleanup must also be reached after a raise.
inline void PDPageDrawContentsToWindow(PDPage page, void* window, void* displayContext, ASBool isDPS,
                                       const ASFixedMatrix* matrix, const ASFixedRect* updateRect,
                                       CancelProc cancelProc, void* cancelProcClientData) {
  host_detail::Entry<PDPageDrawContentsToWindowProc>(gHostBinding.pdModel, PDPageDrawContentsToWindowSEL)(
      page, window, displayContext, isDPS, matrix, updateRect, cancelProc, cancelProcClientData);
}
// Gives the number of the button pressed, counted from 1. A null button text leaves that button
// out.
inline ASInt32 AVAlert(ASInt32 iconType, const char* message, const char* button1, const char* button2,
                       const char* button3, ASBool beep) {
  return host_detail::Entry<AVAlertProc>(gHostBinding.acroView, AVAlertSEL)(iconType, message, button1, button2,
                                                                            button3, beep);
}
// Null when no document is open in the viewer.
inline AVDoc AVAppGetActiveDoc() {
  return host_detail::Entry<AVAppGetActiveDocProc>(gHostBinding.acroView, AVAppGetActiveDocSEL)();
}
inline AVMenubar AVAppGetMenubar() {
  return host_detail::Entry<AVAppGetMenubarProc>(gHostBinding.acroView, AVAppGetMenubarSEL)();
}
inline AVDoc AVDocOpenFromPDDoc(PDDoc doc, const char* tempTitle) {
  return host_detail::Entry<AVDocOpenFromPDDocProc>(gHostBinding.acroView, AVDocOpenFromPDDocSEL)(doc, tempTitle);
}
// Hands out the view's document without passing ownership, which is why ExportRun records whether
// the run opened its document itself.
inline PDDoc AVDocGetPDDoc(AVDoc doc) {
  return host_detail::Entry<AVDocGetPDDocProc>(gHostBinding.acroView, AVDocGetPDDocSEL)(doc);
}
inline AVPageView AVDocGetPageView(AVDoc doc) {
  return host_detail::Entry<AVDocGetPageViewProc>(gHostBinding.acroView, AVDocGetPageViewSEL)(doc);
}
// The counterpart of AVMenubarAcquireMenuByName, once the items have been added.
inline void AVMenuRelease(AVMenu menu) {
  host_detail::Entry<AVMenuReleaseProc>(gHostBinding.acroView, AVMenuReleaseSEL)(menu);
}
inline void AVMenuAddMenuItem(AVMenu menu, AVMenuItem item, ASInt32 position) {
  host_detail::Entry<AVMenuAddMenuItemProc>(gHostBinding.acroView, AVMenuAddMenuItemSEL)(menu, item, position);
}
inline AVMenu AVMenubarAcquireMenuByName(AVMenubar menubar, const char* name) {
  return host_detail::Entry<AVMenubarAcquireMenuByNameProc>(gHostBinding.acroView, AVMenubarAcquireMenuByNameSEL)(
      menubar, name);
}
// The caller holds the new item and lets it go with AVMenuItemRelease after adding it to a menu.
inline AVMenuItem AVMenuItemNew(const char* title, const char* name, AVMenu submenu, ASBool longMenusOnly,
                                char shortcut, ASUns32 flags, void* icon, ExtensionID owner) {
  return host_detail::Entry<AVMenuItemNewProc>(gHostBinding.acroView, AVMenuItemNewSEL)(
      title, name, submenu, longMenusOnly, shortcut, flags, icon, owner);
}
inline void AVMenuItemRelease(AVMenuItem item) {
  host_detail::Entry<AVMenuItemReleaseProc>(gHostBinding.acroView, AVMenuItemReleaseSEL)(item);
}
// The client data comes back as the argument of the procedure, the one that ShowAbout and ShowHelp
// ignore.
inline void AVMenuItemSetExecuteProc(AVMenuItem item, ASCallback proc, void* clientData) {
  host_detail::Entry<AVMenuItemSetExecuteProcProc>(gHostBinding.acroView, AVMenuItemSetExecuteProcSEL)(item, proc,
                                                                                                       clientData);
}
inline void AVMenuItemSetComputeEnabledProc(AVMenuItem item, ASCallback proc, void* clientData) {
  host_detail::Entry<AVMenuItemSetComputeEnabledProcProc>(gHostBinding.acroView, AVMenuItemSetComputeEnabledProcSEL)(
      item, proc, clientData);
}
// A fixed number as well: 0x00010000 stands for 100 percent.
inline ASFixed AVPageViewGetZoom(AVPageView view) {
  return host_detail::Entry<AVPageViewGetZoomProc>(gHostBinding.acroView, AVPageViewGetZoomSEL)(view);
}
// Counts from 0, so it can go straight to PDDocAcquirePage.
inline ASInt32 AVPageViewGetPageNum(AVPageView view) {
  return host_detail::Entry<AVPageViewGetPageNumProc>(gHostBinding.acroView, AVPageViewGetPageNumSEL)(view);
}
inline void AVPageViewRectToDevice(AVPageView view, const ASFixedRect* rect, AVDevRect* deviceRect) {
  host_detail::Entry<AVPageViewRectToDeviceProc>(gHostBinding.acroView, AVPageViewRectToDeviceSEL)(view, rect,
                                                                                                   deviceRect);
}
inline AVCursor AVSysGetStandardCursor(ASInt32 cursorId) {
  return host_detail::Entry<AVSysGetStandardCursorProc>(gHostBinding.acroView, AVSysGetStandardCursorSEL)(cursorId);
}
// EndRun passes null here to let the wait cursor go.
inline void AVSysSetCursor(AVCursor cursor) {
  host_detail::Entry<AVSysSetCursorProc>(gHostBinding.acroView, AVSysSetCursorSEL)(cursor);
}
// Lets the viewer's message loop serve the dialog's keyboard input while it is open beside the
// main window.
inline ASBool WinAppRegisterModelessDialog(void* dialog) {
  return host_detail::Entry<WinAppRegisterModelessDialogProc>(gHostBinding.win,
                                                              WinAppRegisterModelessDialogSEL)(dialog);
}
// Belongs before the window is destroyed, so the viewer does not keep a dead handle.
inline ASBool WinAppUnRegisterModelessDialog(void* dialog) {
  return host_detail::Entry<WinAppUnRegisterModelessDialogProc>(gHostBinding.win,
                                                                WinAppUnRegisterModelessDialogSEL)(dialog);
}
