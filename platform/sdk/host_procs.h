// Signatures of every host operation, shared by the host, which fills the
// tables, and the plug-in, which calls through them.
#pragma once

#include "as_fixed.h"
#include "as_types.h"
#include "exceptions.h"
#include "handshake.h"
#include "hft.h"

// Core
typedef void (*ASRaiseProc)(ASErrorCode code);
typedef void (*ASPushExceptionFrameProc)(void* jumpBuffer, ACRestoreProc restore);
typedef void (*ASPopExceptionFrameProc)(void);
typedef ASAtom (*ASAtomFromStringProc)(const char* text);
typedef ASCallback (*ASCallbackCreateProc)(ExtensionID extension, void* proc);
typedef HFT (*ASExtensionMgrGetHFTProc)(ASAtom name, ASVersion version);

// AcroSupport
typedef ASFixed (*ASFixedMulProc)(ASFixed a, ASFixed b);
typedef void (*ASFixedMatrixConcatProc)(ASFixedMatrix* result, const ASFixedMatrix* m1, const ASFixedMatrix* m2);
typedef void (*ASFixedMatrixTransformRectProc)(ASFixedRect* result, const ASFixedMatrix* m, const ASFixedRect* r);
// This host's path object is a zero-terminated path text owned by the host:
// its value is the text itself.
typedef ASPathName (*ASPathFromPlatformPathProc)(const char* platformPath);
typedef ASFileSys (*ASGetDefaultFileSysProc)(void);
typedef void (*ASFileSysReleasePathProc)(ASFileSys fileSys, ASPathName path);
typedef ASPathName (*ASFileAcquirePathNameProc)(ASFile file);

// PDModel
typedef ASBool (*PDAuthProc)(PDDoc doc);
typedef PDDoc (*PDDocOpenProc)(ASPathName path, ASFileSys fileSys, PDAuthProc authProc, ASBool repair);
typedef void (*PDDocCloseProc)(PDDoc doc);
typedef ASFile (*PDDocGetFileProc)(PDDoc doc);
typedef ASInt32 (*PDDocGetNumPagesProc)(PDDoc doc);
typedef PDPage (*PDDocAcquirePageProc)(PDDoc doc, ASInt32 pageNum);
typedef void (*PDPageReleaseProc)(PDPage page);
typedef ASInt32 (*PDPageGetRotateProc)(PDPage page);
typedef void (*PDPageGetMediaBoxProc)(PDPage page, ASFixedRect* mediaBox);
typedef ASBool (*CancelProc)(void* clientData);
// displayContext is the caller's device context (an HDC); the page is drawn
// into the bitmap selected in it, through matrix, over updateRect only.
typedef void (*PDPageDrawContentsToWindowProc)(PDPage page, void* window, void* displayContext, ASBool isDPS,
                                               const ASFixedMatrix* matrix, const ASFixedRect* updateRect,
                                               CancelProc cancelProc, void* cancelProcClientData);

// AcroView
typedef ASInt32 (*AVAlertProc)(ASInt32 iconType, const char* message, const char* button1, const char* button2,
                               const char* button3, ASBool beep);
typedef AVDoc (*AVAppGetActiveDocProc)(void);
typedef AVMenubar (*AVAppGetMenubarProc)(void);
typedef AVDoc (*AVDocOpenFromPDDocProc)(PDDoc doc, const char* tempTitle);
typedef PDDoc (*AVDocGetPDDocProc)(AVDoc doc);
typedef AVPageView (*AVDocGetPageViewProc)(AVDoc doc);
typedef void (*AVMenuReleaseProc)(AVMenu menu);
typedef void (*AVMenuAddMenuItemProc)(AVMenu menu, AVMenuItem item, ASInt32 position);
typedef AVMenu (*AVMenubarAcquireMenuByNameProc)(AVMenubar menubar, const char* name);
typedef AVMenuItem (*AVMenuItemNewProc)(const char* title, const char* name, AVMenu submenu, ASBool longMenusOnly,
                                        char shortcut, ASUns32 flags, void* icon, ExtensionID owner);
typedef void (*AVMenuItemReleaseProc)(AVMenuItem item);
typedef void (*AVExecuteProc)(void* clientData);
typedef ASBool (*AVComputeEnabledProc)(void* clientData);
typedef void (*AVMenuItemSetExecuteProcProc)(AVMenuItem item, ASCallback proc, void* clientData);
typedef void (*AVMenuItemSetComputeEnabledProcProc)(AVMenuItem item, ASCallback proc, void* clientData);
typedef ASFixed (*AVPageViewGetZoomProc)(AVPageView view);
typedef ASInt32 (*AVPageViewGetPageNumProc)(AVPageView view);
typedef void (*AVPageViewRectToDeviceProc)(AVPageView view, const ASFixedRect* rect, AVDevRect* deviceRect);
typedef AVCursor (*AVSysGetStandardCursorProc)(ASInt32 cursorId);
typedef void (*AVSysSetCursorProc)(AVCursor cursor);

// Win: while a modeless dialog is handed over, the host gives it its
// keyboard messages. The dialog is a window handle (HWND).
typedef ASBool (*WinAppRegisterModelessDialogProc)(void* dialog);
typedef ASBool (*WinAppUnRegisterModelessDialogProc)(void* dialog);

// The host's wait cursor.
constexpr ASInt32 kWaitCursorId = 1112;
