/*
 * Each box request takes the first of three routes: the installed hook, a line on standard error,
 * or a modal Qt box. Null strings are replaced before the route is chosen, so all three get real
 * text. The hook is shared state without a lock, and swapping it returns the old one for the
 * caller to put back later.
 */
#include "message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <cstdio>

namespace {

win32::MessageBoxHook& Hook() {
  static win32::MessageBoxHook hook;
  return hook;
}

QMessageBox::Icon IconOf(UINT type) {
  // Bits 4 to 7 hold one icon number, not separate flags: MB_YESNO | MB_ICONQUESTION is 0x24,
  // which masks to 0x20, Question.
  switch (type & 0xF0) {
    case MB_ICONHAND:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

int ShowQtBox(HWND owner, const char* text, const char* caption, UINT type) {
  QMessageBox box(IconOf(type), QString::fromLocal8Bit(caption), QString::fromLocal8Bit(text), QMessageBox::NoButton,
                  reinterpret_cast<QWidget*>(owner));
  // The low four bits choose the buttons, so 0x24 gives 4, Yes and No; values without a case get a
  // lone OK.
  switch (type & 0x0F) {
    case MB_OKCANCEL:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case MB_YESNO:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    default:
      box.setStandardButtons(QMessageBox::Ok);
      break;
  }
  switch (box.exec()) {
    case QMessageBox::Ok:
      return IDOK;
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    default:
      return IDCANCEL;
  }
}

}  // namespace

namespace win32 {

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  // A moved-from std::function has an unspecified state, so the slot must be assigned straight
  // afterwards.
  MessageBoxHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

bool IsHeadless() {
  if (!qApp) return true;
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void WriteHeadlessLine(const std::string& caption, const std::string& text) {
  std::string message = caption + ": ";
  for (char c : text)
    if (c != '\r') message += c;
  // A text that ends its last line (as "Can't open <path>\n" does) ends it
  // once, so that no blank line follows.
  while (message.ends_with('\n')) message.pop_back();
  message += '\n';
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fflush(stderr);
}

}  // namespace win32

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const char* shownCaption = caption ? caption : "Error";
  const char* shownText = text ? text : "";
  // Tested before the headless check, so a hook also receives boxes on the offscreen platform.
  if (Hook()) return Hook()({owner, shownText, shownCaption, type});
  if (win32::IsHeadless()) {
    win32::WriteHeadlessLine(shownCaption, shownText);
    return IDOK;
  }
  return ShowQtBox(owner, shownText, shownCaption, type);
}

HWND GetActiveWindow() { return reinterpret_cast<HWND>(qApp ? QApplication::activeWindow() : nullptr); }
