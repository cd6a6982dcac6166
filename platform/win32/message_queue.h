// The thread's message queue, over Qt's event loop.
//
// The model. Qt keeps the pending events of the user-interface thread:
// events posted to objects, and the window system's events (input,
// exposure, geometry). Of these, the input events stand for the Windows
// input messages and are what PeekMessage hands out:
//
//   Qt event                                  message
//   mouse button press / release / double     WM_LBUTTONDOWN ... WM_XBUTTONDBLCLK
//   mouse move, wheel                         WM_MOUSEMOVE, WM_MOUSEWHEEL
//   key press / release (Alt held: SYS)       WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP
//   keyboard shortcut (a menu accelerator)    WM_COMMAND
//   context menu request                      WM_CONTEXTMENU
//   touch                                     WM_TOUCH
//   input method text                         WM_IME_CHAR
//   the window system asking a window to close WM_CLOSE
//
// A message's hwnd is the widget the input is for: the widget a mouse event
// is addressed to (for input the window system gives a whole window, the
// child under the pointer), the focus widget for keys. Mouse messages carry
// the MK_ button and key state in wParam and the widget-relative position in
// lParam (x in the low 16 bits, y in the high 16 bits, both signed); the
// wheel carries its delta (120 per notch) in the high word of wParam and the
// screen position in lParam; key messages carry the virtual-key code in
// wParam and the repeat count and transition bits in lParam.
//
// PeekMessage lets Qt deliver everything that is pending except input, once
// (paint, exposure, timers and posted calls run as on Windows sent messages
// and paint do, so a dialog repaints), while it holds back every input event
// that arrives, in order. Socket notifiers do not fire in it (an activation
// that the event dispatcher makes anyway is dropped; notifiers are
// level-triggered and fire again in the event loop): the automation
// service's socket waits for the event loop. Of the input held back, the
// first one that is for the filter window (or one of its children, not an
// owned window) and within the message range becomes the message: PM_REMOVE
// takes it out of the queue, PM_NOREMOVE leaves it in place. Every other
// input event goes back to the queue in its original order, ahead of what
// was posted meanwhile, and is delivered when control returns to an event
// loop (the application's, or a modal dialog's). So a run that polls one
// window takes at most one message of that window per call, and input for
// other windows (a menu, the viewer's window) cannot re-enter it.
//
// A quit posted with PostQuitMessage (the viewer does so when it is asked to
// end by a signal) comes before any input: every PeekMessage hands out
// WM_QUIT, whatever its filter, until one removes it. A loop inside a run
// that takes it ends and posts it again, as every nested loop must, so that
// the loops outside it learn of it too.
//
// DispatchMessage delivers the Qt event that a removed message stands for to
// its receiver, once: the event a PM_REMOVE call took out. TranslateMessage
// has nothing to do: Qt's key events already carry their characters, so no
// WM_CHAR is made.
//
// User-interface thread only.
#pragma once

#include "windows_types.h"

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // the event's time stamp, in milliseconds
  POINT pt;    // the pointer's screen position
  // The queue's number for the removed event that the message stands for;
  // 0 for a message that was only looked at (PM_NOREMOVE).
  DWORD lPrivate;
};

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_XBUTTONDOWN = 0x020B;
constexpr UINT WM_XBUTTONUP = 0x020C;
constexpr UINT WM_XBUTTONDBLCLK = 0x020D;
constexpr UINT WM_MOUSELAST = 0x020E;
constexpr UINT WM_TOUCH = 0x0240;
constexpr UINT WM_IME_CHAR = 0x0286;

// Button and key state of mouse messages (wParam).
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr WPARAM MK_XBUTTON1 = 0x0020;
constexpr WPARAM MK_XBUTTON2 = 0x0040;

// Virtual-key codes of key messages (wParam). Letters and digits are their
// upper-case ASCII codes; a key without a code here gives 0.
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_CONTROL = 0x11;
constexpr WPARAM VK_MENU = 0x12;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_DELETE = 0x2E;
constexpr WPARAM VK_F1 = 0x70;

// Lets pending non-input events through and looks for one input message of
// window (null: any window) with a number in first..last (both 0: any);
// removes it when remove has PM_REMOVE. TRUE and *msg filled when one was
// found, FALSE when none was pending (or msg is null, there is no
// application object, or the call is made from inside another
// PeekMessage's delivery). Never raises.
BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove);

// Posts WM_QUIT (hwnd null, wParam the exit code) for the user-interface
// thread's loops; see above. Safe in a signal handler and from any thread:
// it only stores to lock-free atomics. Never raises.
void PostQuitMessage(int exitCode);

// Nonzero for the key messages (WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN,
// WM_SYSKEYUP), zero otherwise; posts nothing (see above). Never raises.
BOOL TranslateMessage(const MSG* msg);

// Delivers the event that a message removed by PeekMessage stands for, once,
// to its receiver; nonzero when the receiver took it. A message not removed
// (PM_NOREMOVE), already dispatched, superseded by a later removal, made by
// the caller, or whose receiver is gone, delivers nothing and gives 0.
// Never raises.
LRESULT DispatchMessage(const MSG* msg);

// Paints a window and its children now. A window just shown is not yet
// exposed by the window system, so first its pending events are let through
// as in PeekMessage (input held back, no socket notifiers) until it is, for
// at most a short while. TRUE for a live window (also when it is hidden,
// which paints nothing), FALSE for a handle that is no window. Never raises.
BOOL UpdateWindow(HWND window);
