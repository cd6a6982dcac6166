// The framework's dialog base, on Qt Widgets. A dialog object owns at most
// one window at a time, a top-level Qt dialog made from a template; the
// window handle (m_hWnd) is the address of that QWidget, and each control's
// handle (GetDlgItem) the address of the control's QWidget.
//
// A dialog made without a parent is owned by the thread's active top-level
// window at that moment (none when there is none): it stays above its
// owner and goes away with it. A window that goes away by any means (its
// owner destroyed) leaves the object without a window, after OnDestroy.
//
// Modal: DoModal makes the window, runs OnInitDialog, centres and shows it,
// tells the dialog-open hook (dialog_automation.h) and runs the dialog's
// own message loop until EndDialog. When nobody can answer (headless: the
// offscreen platform) and the hook has not ended it, the dialog is answered
// Cancel: OnCancel runs as for a press of Cancel. Modeless: Create makes
// the window and runs OnInitDialog, then tells the hook; the window is not
// shown until ShowWindow.
//
// Buttons reach OnCommand with their id; the base sends IDOK to OnOK and
// IDCANCEL to OnCancel; Escape and the window system's close request are
// IDCANCEL. The base's OnInitDialog moves the dialog's fields into its
// controls and its OnOK moves them out with their checks (DoDataExchange,
// data_exchange.h) before it ends the dialog. User-interface thread only.
// Nothing here raises.
#pragma once

#include <string>

#include "platform/framework/dialog_template.h"
#include "platform/win32/message_box.h"
#include "platform/win32/windows_types.h"

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// RedrawWindow flags.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_UPDATENOW = 0x0100;

// Notification codes of WM_COMMAND (high word of wParam): a button (push,
// radio, check box) was clicked; the user changed a drop-down list's
// selection (not sent for a selection made by the program).
constexpr WORD BN_CLICKED = 0;
constexpr WORD CBN_SELCHANGE = 1;

// WinHelp commands: show the topic of a context number.
constexpr UINT HELP_CONTEXT = 0x0001;

class CDataExchange;

namespace framework {
class DialogWindow;
}

class CDialog {
 public:
  // A modeless dialog: Create gives its template.
  CDialog();
  // A modal dialog of a template; parent null: the active window owns it.
  explicit CDialog(const framework::DialogTemplate& dialogTemplate, HWND parent = nullptr);
  // Destroys the window when there still is one.
  virtual ~CDialog();
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // Makes the modeless window of a template, hidden; parent null: the
  // active window owns it. FALSE when the dialog already has a window.
  BOOL Create(const framework::DialogTemplate& dialogTemplate, HWND parent = nullptr);

  // Runs the modal dialog; the value given to EndDialog (IDCANCEL when the
  // window went away without one), -1 when there is no template or the
  // dialog already has a window.
  virtual INT_PTR DoModal();

  // After the window and its controls exist, before it is shown. The base
  // moves the fields into the controls (UpdateData(FALSE)) and answers TRUE.
  virtual BOOL OnInitDialog();

  // Runs DoDataExchange: into the controls (FALSE) or out of them with the
  // checks (TRUE). FALSE after a failed check has shown its message.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  // Ends a modal dialog with a result: its loop returns it. A modeless
  // dialog's window is hidden (DestroyWindow ends it).
  void EndDialog(int result);

  // Destroys the window after OnDestroy; the handles are null at once. A
  // window destroyed from inside its own handler (a button's) is removed
  // from the screen at once and freed when Qt next delivers events. FALSE
  // when there is no window.
  BOOL DestroyWindow();

  HWND GetSafeHwnd() const { return m_hWnd; }

  // Centres the window over its owner when the owner is visible, else on
  // the screen's work area.
  void CenterWindow();

  // SW_HIDE hides the window, SW_SHOW and SW_SHOWNORMAL show it. Nonzero
  // when it was visible before; FALSE without a window.
  BOOL ShowWindow(int command);

  // Paints the window now (UpdateWindow of the message queue).
  void UpdateWindow();

  // The whole window: RDW_INVALIDATE marks it for painting, RDW_UPDATENOW
  // paints it now (RDW_ERASE: the background is always erased by Qt).
  BOOL RedrawWindow(UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);

  // The handle of the control with an id, or null (no window, no such id).
  HWND GetDlgItem(int id) const;

  // Sets a label's, a button's or an edit's text; nothing when there is no
  // such control.
  void SetDlgItemText(int id, LPCSTR text);
  // A label's, a button's or an edit's text; empty when there is no such
  // control.
  std::string GetDlgItemText(int id) const;

  // Asks the help engine for a topic of the application's help file (the
  // module's name with the extension ".HLP"). The engine of such files does
  // not exist on this system, so this shows "Failed to launch help." and
  // returns FALSE.
  BOOL WinHelp(DWORD data, UINT command = HELP_CONTEXT);

  // The resource number of the template, 0 before there is one.
  int TemplateId() const;

  HWND m_hWnd = nullptr;

 protected:
  // A command from a control: the id in the low word of wParam, the
  // notification code in the high word, the control's handle in lParam.
  // TRUE when handled.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // The dialog's fields and their controls, one DDX_ or DDV_ call each; the
  // base has none.
  virtual void DoDataExchange(CDataExchange* pDX);
  // OnOK: UpdateData(TRUE), then EndDialog(IDOK) unless a check failed (the
  // dialog stays open). OnCancel: EndDialog(IDCANCEL), reading nothing.
  virtual void OnOK();
  virtual void OnCancel();
  // The window is about to go; it and its controls are still whole.
  virtual void OnDestroy();

 private:
  friend class framework::DialogWindow;

  bool MakeWindow(const framework::DialogTemplate& dialogTemplate, HWND parent);
  // The window left (it was destroyed by its owner): the handles go null.
  void WindowGone();

  const framework::DialogTemplate* template_ = nullptr;
  HWND parent_ = nullptr;
  framework::DialogWindow* window_ = nullptr;
  bool destroying_ = false;
  bool inModalLoop_ = false;
  bool ended_ = false;
  int result_ = IDCANCEL;
};
