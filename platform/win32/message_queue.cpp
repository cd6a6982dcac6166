#include "message_queue.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Input held back during a pass goes back into Qt's queue at this priority:
// ahead of whatever was posted while it was held (which came later), behind
// nothing that came before it, so the original order stands.
constexpr int kHeldInputPriority = Qt::HighEventPriority;

// How long UpdateWindow lets the window system's events through while a
// window just shown waits for its first exposure: a round trip to a display
// server. The offscreen platform exposes in the first pass.
constexpr int kExposeWaitMilliseconds = 250;
constexpr std::chrono::milliseconds kExposePollInterval{1};

// An input event taken out of Qt's delivery, with the object it was for.
struct HeldInput {
  QPointer<QObject> receiver;
  std::unique_ptr<QEvent> event;
};

// The queue's own state: whether a pass is letting events through, and the
// event that the last PM_REMOVE took out, until it is dispatched.
struct QueueState {
  bool delivering = false;
  HeldInput removed;
  DWORD removedNumber = 0;
  DWORD lastNumber = 0;
};

// The posted quit lives apart from the queue's state: a signal handler or
// another thread posts it.
std::atomic<bool> gQuitPosted{false};
std::atomic<int> gQuitCode{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "PostQuitMessage must be safe in a signal handler");

QueueState& Queue() {
  static QueueState state;
  return state;
}

bool IsInput(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::InputMethod:
      return true;
    case QEvent::Close:
      // Only the window system's request; a program's own close() is a call.
      return event.spontaneous();
    default:
      return false;
  }
}

// Holds back every input event that Qt delivers while it exists.
class InputHold final : public QObject {
 public:
  InputHold() { QCoreApplication::instance()->installEventFilter(this); }
  ~InputHold() override { QCoreApplication::instance()->removeEventFilter(this); }

  std::vector<HeldInput> held;

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    // Event dispatchers that cannot leave socket notifiers out (the GLib
    // one) still activate them: drop the activation. Notifiers are
    // level-triggered, so the event loop activates them again.
    if (event->type() == QEvent::SockAct || event->type() == QEvent::SockClose) return true;
    if (!IsInput(*event)) return false;
    // Qt deletes a posted event once it is "delivered"; keep a copy.
    held.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
    return true;
  }
};

// One pass of Qt's event delivery without socket notifiers, holding input
// back. Returns the input held, in the order it came.
std::vector<HeldInput> DeliverAllButInput() {
  QueueState& queue = Queue();
  queue.delivering = true;
  InputHold hold;
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  queue.delivering = false;
  return std::move(hold.held);
}

// Puts held input back into Qt's queue, in order; what was taken out (a
// null event) and what is for a receiver gone meanwhile are skipped.
void GiveBack(std::vector<HeldInput>& held) {
  for (HeldInput& input : held) {
    if (input.receiver && input.event)
      QCoreApplication::postEvent(input.receiver, input.event.release(), kHeldInputPriority);
  }
}

HWND HandleOf(QWidget* widget) { return reinterpret_cast<HWND>(widget); }

QWidget* TopLevelOf(const QWindow* window) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->windowHandle() == window) return top;
  }
  return nullptr;
}

bool IsPointerEvent(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}

// The widget an input event is for, and the event's position relative to
// it (for events with a position). No widget for input addressed to an
// object that is none (a shortcut's action) or to a window without one.
struct Destination {
  QWidget* widget = nullptr;
  QPoint position;
};

Destination DestinationOf(QObject& receiver, const QEvent& event) {
  QPoint position;
  const bool positional = IsPointerEvent(event) || event.type() == QEvent::ContextMenu;
  if (IsPointerEvent(event))
    position = static_cast<const QSinglePointEvent&>(event).position().toPoint();
  else if (event.type() == QEvent::ContextMenu)
    position = static_cast<const QContextMenuEvent&>(event).pos();

  if (receiver.isWidgetType()) return {static_cast<QWidget*>(&receiver), position};
  const auto* window = qobject_cast<const QWindow*>(&receiver);
  QWidget* top = window ? TopLevelOf(window) : nullptr;
  if (!top) return {};
  if (positional) {
    // The window system addresses the whole window; the message goes to
    // the child under the pointer, as on Windows.
    QWidget* child = top->childAt(position);
    return child ? Destination{child, child->mapFrom(top, position)} : Destination{top, position};
  }
  QWidget* focus = top->focusWidget();
  return {focus ? focus : top, {}};
}

LPARAM PointParam(int x, int y) {
  return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}

WPARAM MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM state = 0;
  if (buttons & Qt::LeftButton) state |= MK_LBUTTON;
  if (buttons & Qt::RightButton) state |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) state |= MK_MBUTTON;
  if (buttons & Qt::XButton1) state |= MK_XBUTTON1;
  if (buttons & Qt::XButton2) state |= MK_XBUTTON2;
  if (modifiers & Qt::ShiftModifier) state |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) state |= MK_CONTROL;
  return state;
}

// The message of a button event: downMessage is the left button's message
// of the kind (WM_LBUTTONDOWN, WM_LBUTTONUP or WM_LBUTTONDBLCLK); the other
// buttons' messages follow at fixed distances.
UINT ButtonMessage(Qt::MouseButton button, UINT leftMessage) {
  switch (button) {
    case Qt::RightButton:
      return leftMessage + (WM_RBUTTONDOWN - WM_LBUTTONDOWN);
    case Qt::MiddleButton:
      return leftMessage + (WM_MBUTTONDOWN - WM_LBUTTONDOWN);
    case Qt::XButton1:
    case Qt::XButton2:
      return leftMessage + (WM_XBUTTONDOWN - WM_LBUTTONDOWN);
    default:
      return leftMessage;
  }
}

WPARAM VirtualKey(int key) {
  if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return static_cast<WPARAM>(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<WPARAM>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Shift:
      return VK_SHIFT;
    case Qt::Key_Control:
      return VK_CONTROL;
    case Qt::Key_Alt:
      return VK_MENU;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Delete:
      return VK_DELETE;
    default:
      return 0;
  }
}

// Key message lParam: repeat count in bits 0-15, bit 29 when Alt is held,
// bit 30 when the key was already down, bit 31 when it is being released.
LPARAM KeyParam(const QKeyEvent& key, bool release) {
  uint32_t param = static_cast<uint16_t>(key.count() > 0 ? key.count() : 1);
  if (key.modifiers() & Qt::AltModifier) param |= 1u << 29;
  if (release || key.isAutoRepeat()) param |= 1u << 30;
  if (release) param |= 1u << 31;
  return static_cast<LPARAM>(param);
}

MSG Describe(const QEvent& event, const Destination& destination) {
  MSG msg{};
  msg.hwnd = HandleOf(destination.widget);
  if (event.isInputEvent()) msg.time = static_cast<DWORD>(static_cast<const QInputEvent&>(event).timestamp());
  QPoint screen = QCursor::pos();
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      const auto& mouse = static_cast<const QMouseEvent&>(event);
      screen = mouse.globalPosition().toPoint();
      msg.wParam = MouseKeyState(mouse.buttons(), mouse.modifiers());
      msg.lParam = PointParam(destination.position.x(), destination.position.y());
      if (event.type() == QEvent::MouseButtonPress)
        msg.message = ButtonMessage(mouse.button(), WM_LBUTTONDOWN);
      else if (event.type() == QEvent::MouseButtonRelease)
        msg.message = ButtonMessage(mouse.button(), WM_LBUTTONUP);
      else if (event.type() == QEvent::MouseButtonDblClick)
        msg.message = ButtonMessage(mouse.button(), WM_LBUTTONDBLCLK);
      else
        msg.message = WM_MOUSEMOVE;
      break;
    }
    case QEvent::Wheel: {
      const auto& wheel = static_cast<const QWheelEvent&>(event);
      screen = wheel.globalPosition().toPoint();
      const auto delta = static_cast<uint16_t>(static_cast<int16_t>(wheel.angleDelta().y()));
      msg.message = WM_MOUSEWHEEL;
      msg.wParam = MouseKeyState(wheel.buttons(), wheel.modifiers()) | (static_cast<WPARAM>(delta) << 16);
      msg.lParam = PointParam(screen.x(), screen.y());
      break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const auto& key = static_cast<const QKeyEvent&>(event);
      const bool release = event.type() == QEvent::KeyRelease;
      const bool system = key.modifiers() & Qt::AltModifier;
      msg.message = release ? (system ? WM_SYSKEYUP : WM_KEYUP) : (system ? WM_SYSKEYDOWN : WM_KEYDOWN);
      msg.wParam = VirtualKey(key.key());
      msg.lParam = KeyParam(key, release);
      break;
    }
    case QEvent::Shortcut:
      // An accelerator's command: notification code 1 in the high word.
      msg.message = WM_COMMAND;
      msg.wParam = WPARAM{1} << 16;
      break;
    case QEvent::ContextMenu:
      screen = static_cast<const QContextMenuEvent&>(event).globalPos();
      msg.message = WM_CONTEXTMENU;
      msg.wParam = reinterpret_cast<WPARAM>(msg.hwnd);
      msg.lParam = PointParam(screen.x(), screen.y());
      break;
    case QEvent::InputMethod:
      msg.message = WM_IME_CHAR;
      break;
    case QEvent::Close:
      msg.message = WM_CLOSE;
      break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      msg.message = WM_TOUCH;
      break;
    default:
      msg.message = WM_NULL;
      break;
  }
  msg.pt = POINT{screen.x(), screen.y()};
  return msg;
}

// True when widget is window or lies inside it (a child at any depth, not a
// separate window that window owns).
bool IsWindowOrChild(const QWidget* widget, HWND window) {
  for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    if (HandleOf(const_cast<QWidget*>(w)) == window) return true;
  }
  return false;
}

bool InRange(UINT message, UINT first, UINT last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

DWORD NextNumber(QueueState& queue) {
  if (++queue.lastNumber == 0) ++queue.lastNumber;  // 0 means "not removed"
  return queue.lastNumber;
}

// The live widget a handle names, or null: a handle is only dereferenced
// once it is known to be a widget of this process.
QWidget* LiveWidget(HWND window) {
  if (!window || !QCoreApplication::instance()) return nullptr;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (HandleOf(widget) == window) return widget;
  }
  return nullptr;
}

bool IsExposed(const QWidget& top) { return top.windowHandle() && top.windowHandle()->isExposed(); }

}  // namespace

void PostQuitMessage(int exitCode) {
  gQuitCode.store(exitCode);
  gQuitPosted.store(true);
}

BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
  QueueState& queue = Queue();
  if (!msg || !QCoreApplication::instance() || queue.delivering) return FALSE;
  std::vector<HeldInput> held = DeliverAllButInput();
  // Looked at after the pass: what ran in it may have posted the quit.
  if (remove & PM_REMOVE ? gQuitPosted.exchange(false) : gQuitPosted.load()) {
    GiveBack(held);
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(gQuitCode.load());
    return TRUE;
  }
  BOOL found = FALSE;
  for (HeldInput& input : held) {
    if (!input.receiver) continue;
    const Destination destination = DestinationOf(*input.receiver, *input.event);
    if (window && !IsWindowOrChild(destination.widget, window)) continue;
    MSG candidate = Describe(*input.event, destination);
    if (!InRange(candidate.message, first, last)) continue;
    if (remove & PM_REMOVE) {
      // A message removed earlier and never dispatched is dropped, as on
      // Windows.
      candidate.lPrivate = NextNumber(queue);
      queue.removed = std::move(input);
      queue.removedNumber = candidate.lPrivate;
    }
    *msg = candidate;
    found = TRUE;
    break;
  }
  GiveBack(held);
  return found;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT DispatchMessage(const MSG* msg) {
  QueueState& queue = Queue();
  if (!msg || msg->lPrivate == 0 || msg->lPrivate != queue.removedNumber) return 0;
  HeldInput input = std::move(queue.removed);
  queue.removedNumber = 0;
  if (!input.receiver || !input.event) return 0;
  return QCoreApplication::sendEvent(input.receiver, input.event.get()) ? 1 : 0;
}

BOOL UpdateWindow(HWND window) {
  QPointer<QWidget> widget = LiveWidget(window);
  if (!widget) return FALSE;
  if (!widget->isVisible()) return TRUE;
  QElapsedTimer waited;
  waited.start();
  while (widget && !IsExposed(*widget->window()) && !Queue().delivering) {
    std::vector<HeldInput> held = DeliverAllButInput();
    GiveBack(held);
    if (waited.elapsed() >= kExposeWaitMilliseconds) break;
    if (widget && !IsExposed(*widget->window())) std::this_thread::sleep_for(kExposePollInterval);
  }
  // A handler run in the pass may have destroyed the window.
  if (widget) widget->repaint();
  return TRUE;
}
