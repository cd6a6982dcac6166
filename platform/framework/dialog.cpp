/*
 * Keeps a dialog object and its Qt window in step, from creation through data exchange to removal.
 * Create and DoModal both go through MakeWindow, which sets window_ and m_hWnd before OnInitDialog
 * runs; from then on a null window_ means that there is no window. Commands arrive in OnCommand,
 * and OnOK and OnCancel lead to EndDialog, which records the result but leaves the window in
 * existence. The pointers are cleared by DestroyWindow or, when Qt deletes the window first, by
 * WindowGone.
 */
#include "platform/framework/dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <algorithm>

#include "platform/framework/application.h"
#include "platform/framework/data_exchange.h"
#include "platform/framework/dialog_automation_impl.h"
#include "platform/framework/dialog_window_impl.h"
#include "platform/win32/message_queue.h"

namespace {

// What the framework says when the help engine cannot start.
constexpr char kFailedToLaunchHelpText[] = "Failed to launch help.";

HWND HandleOf(QWidget* widget) { return reinterpret_cast<HWND>(widget); }

// Deleting a widget from inside its own event handling is not safe in Qt:
// such a window is deleted once its handlers have returned, when Qt next
// delivers posted events (any event loop, or a PeekMessage).
void DeleteOutsideHandlers(const QPointer<framework::DialogWindow>& window) {
  // The QPointer is null if the owner deleted the window while the queued call was waiting.
  if (!window) return;
  if (!window->InHandler()) {
    delete window.data();
    return;
  }
  // If a handler is still running when this call is delivered (a nested event loop), it queues
  // itself again.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [window] { DeleteOutsideHandlers(window); }, Qt::QueuedConnection);
}

}  // namespace

CDialog::CDialog() = default;

CDialog::CDialog(const framework::DialogTemplate& dialogTemplate, HWND parent)
    : template_(&dialogTemplate), parent_(parent) {}

// The derived part is already gone here, so a window still open gets the base's empty OnDestroy,
// not an override.
CDialog::~CDialog() { DestroyWindow(); }

bool CDialog::MakeWindow(const framework::DialogTemplate& dialogTemplate, HWND parent) {
  if (window_ || !qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  template_ = &dialogTemplate;
  // Without a parent, the active window owns the dialog, as the framework
  // does; an owner is always a top-level window.
  QWidget* owner = reinterpret_cast<QWidget*>(parent ? parent : ::GetActiveWindow());
  if (owner) owner = owner->window();
  // Reset before OnInitDialog, which may itself call EndDialog; this also lets one object run
  // DoModal again.
  ended_ = false;
  result_ = IDCANCEL;
  window_ = new framework::DialogWindow(*this, dialogTemplate, owner);
  m_hWnd = HandleOf(window_);
  OnInitDialog();
  return true;
}

BOOL CDialog::Create(const framework::DialogTemplate& dialogTemplate, HWND parent) {
  if (!MakeWindow(dialogTemplate, parent)) return FALSE;
  if (window_) framework::NotifyDialogOpened(*this);
  return TRUE;
}

INT_PTR CDialog::DoModal() {
  if (!template_ || !MakeWindow(*template_, parent_)) return -1;
  // OnInitDialog may have ended the dialog or destroyed its window; then nothing is shown and the
  // hook is not told.
  if (window_ && !ended_) {
    window_->setWindowModality(Qt::ApplicationModal);
    CenterWindow();
    window_->show();
    framework::NotifyDialogOpened(*this);
  }
  // Tested again because the hook may have ended the dialog in the meantime.
  if (window_ && !ended_) {
    if (win32::IsHeadless()) {
      // Nobody can answer: the answer is Cancel.
      OnCancel();
    } else {
      // Tells EndDialog to leave exec through done(); outside the loop it only hides the window.
      inModalLoop_ = true;
      window_->exec();
      inModalLoop_ = false;
    }
  }
  const int result = ended_ ? result_ : IDCANCEL;
  DestroyWindow();
  return result;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  if (!window_) return FALSE;
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  return !exchange.Failed();
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::EndDialog(int result) {
  // Stored before the window test, so DoModal finds the result even when the window is already
  // gone.
  result_ = result;
  ended_ = true;
  if (!window_) return;
  if (inModalLoop_)
    window_->done(result);
  else
    window_->hide();
}

BOOL CDialog::DestroyWindow() {
  // destroying_ makes a DestroyWindow called from within OnDestroy answer FALSE instead of
  // starting over.
  if (!window_ || destroying_) return FALSE;
  destroying_ = true;
  OnDestroy();
  destroying_ = false;
  framework::DialogWindow* window = window_;
  // Cleared before the window is hidden, so code that runs from here on sees a dialog without a
  // window.
  window_ = nullptr;
  m_hWnd = nullptr;
  window->Detach();
  window->hide();
  DeleteOutsideHandlers(window);
  return TRUE;
}

// Reached from the window's destructor, so it only drops the pointers; destroying_ stops an
// OnDestroy override from deleting that window a second time through DestroyWindow.
void CDialog::WindowGone() {
  if (!destroying_) {
    destroying_ = true;
    OnDestroy();
    destroying_ = false;
  }
  window_ = nullptr;
  m_hWnd = nullptr;
}

void CDialog::CenterWindow() {
  if (!window_) return;
  QWidget* owner = window_->parentWidget();
  QScreen* screen = owner ? owner->screen() : window_->screen();
  if (!screen) return;
  const QRect work = screen->availableGeometry();
  const QRect area = owner && owner->isVisible() && !owner->isMinimized() ? owner->frameGeometry() : work;
  // Before a window is shown its frame is not known (Qt may report one a
  // pixel short); the dialog's own size stands for it then.
  const QSize size = window_->isVisible() ? window_->frameGeometry().size() : window_->size();
  // Centred, then kept on the work area.
  const int x = area.x() + (area.width() - size.width()) / 2;
  const int y = area.y() + (area.height() - size.height()) / 2;
  // With a work area 1920 wide from 0, an owner at 1700 of width 200 and a dialog 400 wide, x is
  // 1600 and is held at 1520. The inner max keeps the upper bound from falling below the lower
  // one, which std::clamp forbids; a dialog too large for the area starts at its left or top edge.
  window_->move(std::clamp(x, work.left(), std::max(work.left(), work.x() + work.width() - size.width())),
                std::clamp(y, work.top(), std::max(work.top(), work.y() + work.height() - size.height())));
}

BOOL CDialog::ShowWindow(int command) {
  if (!window_) return FALSE;
  const BOOL wasVisible = window_->isVisible();
  if (command == SW_HIDE)
    window_->hide();
  else
    window_->show();
  return wasVisible;
}

void CDialog::UpdateWindow() {
  if (m_hWnd) ::UpdateWindow(m_hWnd);
}

BOOL CDialog::RedrawWindow(UINT flags) {
  if (!window_) return FALSE;
  // update() only schedules a paint, so it has to come before the call that paints at once.
  if (flags & RDW_INVALIDATE) window_->update();
  if (flags & RDW_UPDATENOW) ::UpdateWindow(m_hWnd);
  return TRUE;
}

HWND CDialog::GetDlgItem(int id) const { return window_ ? HandleOf(window_->Control(id)) : nullptr; }

void CDialog::SetDlgItemText(int id, LPCSTR text) {
  // A missing control stays null through every cast, so no branch runs.
  QWidget* control = window_ ? window_->Control(id) : nullptr;
  const QString shown = text ? QString::fromUtf8(text) : QString();
  if (auto* label = qobject_cast<QLabel*>(control))
    label->setText(shown);
  else if (auto* button = qobject_cast<QAbstractButton*>(control))
    button->setText(shown);
  else if (auto* edit = qobject_cast<QLineEdit*>(control))
    edit->setText(shown);
}

std::string CDialog::GetDlgItemText(int id) const {
  QWidget* control = window_ ? window_->Control(id) : nullptr;
  QString text;
  if (auto* label = qobject_cast<QLabel*>(control))
    text = label->text();
  else if (auto* button = qobject_cast<QAbstractButton*>(control))
    text = button->text();
  else if (auto* edit = qobject_cast<QLineEdit*>(control))
    text = edit->text();
  return text.toStdString();
}

BOOL CDialog::WinHelp(DWORD, UINT) {
  // No engine of ".HLP" files exists here: it cannot start.
  ::AfxMessageBox(kFailedToLaunchHelpText, MB_OK | MB_ICONEXCLAMATION);
  return FALSE;
}

int CDialog::TemplateId() const { return template_ ? template_->resourceId : 0; }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM) {
  // Only the id counts, not the notification code: a selection change in list 1000 arrives as
  // 0x103E8, and the mask leaves 1000.
  switch (static_cast<int>(wParam & 0xFFFF)) {
    case IDOK:
      OnOK();
      return TRUE;
    case IDCANCEL:
      OnCancel();
      return TRUE;
    default:
      return FALSE;
  }
}

void CDialog::OnOK() {
  // UpdateData also answers FALSE without a window, so OnOK then ends nothing.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnDestroy() {}
