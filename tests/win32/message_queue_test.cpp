// The message queue over Qt's event loop: input posted to real widgets on
// the offscreen platform, taken one message at a time by PeekMessage
// filtered to a window, with everything else waiting for the event loop.
#include "platform/win32/message_queue.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One delivered input event: which widget got it and what it was. Key
// presses are told apart by their key, so orders can be compared.
struct Delivery {
  // Compared as an address and not read through, so an entry may outlive its widget.
  QObject* widget;
  QEvent::Type type;
  // The Qt key code for key events and 0 for mouse buttons, so two button entries differ by widget
  // and type alone.
  int key;
  bool operator==(const Delivery&) const = default;
};

// Records the input events that reach the widgets it watches (an event
// filter of the widgets themselves sees only what Qt really delivers).
class DeliveryLog : public QObject {
 public:
  // Qt calls a filter before the widget handles the event, so an entry is made even if the widget
  // then ignores it.
  void Watch(QObject* widget) { widget->installEventFilter(this); }
  std::vector<Delivery> deliveries;
  // One count over all the widgets this log watches: it tells that something was painted, not
  // which widget.
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        deliveries.push_back({watched, event->type(), static_cast<QKeyEvent*>(event)->key()});
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
        deliveries.push_back({watched, event->type(), 0});
        break;
      case QEvent::Paint:
        ++paints;
        break;
      default:
        break;
    }
    // False lets the event go on to the widget; with true the button would neither go down nor
    // emit clicked.
    return false;
  }
};

// The point is in the widget's own coordinates. For the 90 by 30 button the rectangle runs from
// (0, 0) to (89, 29), so integer halving gives (44, 14).
QPoint CentreOf(const QWidget* widget) { return widget->rect().center(); }

// The receiver is a plain QObject so that a test can post to a widget or to a native QWindow;
// `position` must be in the receiver's own coordinates, `global` in the screen's.
void PostMouse(QObject* receiver, QEvent::Type type, QPoint position, QPoint global, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  // Posting only queues the event and hands its ownership to Qt, which deletes it later, so it has
  // to come from the heap.
  QCoreApplication::postEvent(receiver, new QMouseEvent(type, position, global, button, buttons, Qt::NoModifier));
}

void PostClick(QWidget* widget) {
  const QPoint centre = CentreOf(widget);
  PostMouse(widget, QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton);
  // `buttons` is the state after the event: the left button is in it for the press, and nothing is
  // left in it for the release.
  PostMouse(widget, QEvent::MouseButtonRelease, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton);
}

void PostKey(QObject* receiver, int key, QEvent::Type type = QEvent::KeyPress,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QCoreApplication::postEvent(receiver, new QKeyEvent(type, key, modifiers));
}

// What every test starts from: a dialog with a button (inside a panel) and
// a field, and another window with a field of its own, both shown and
// exposed, nothing pending.
class MessageQueue : public testing::Test {
 protected:
  // Builds the widgets, attaches the log, shows both windows and lets Qt finish, then clears what
  // showing them recorded. A failed assertion here keeps the test body from running.
  void SetUp() override {
    dialog_ = std::make_unique<QWidget>(nullptr, Qt::Dialog);
    dialog_->setGeometry(100, 100, 300, 200);
    // Child widgets belong to their parents, so the raw pointers kept in the fixture are good only
    // until `dialog_` or `other_` is reset.
    auto* panel = new QWidget(dialog_.get());
    panel->setGeometry(0, 0, 300, 100);
    button_ = new QPushButton("Cancel", panel);
    button_->setGeometry(20, 30, 90, 30);
    field_ = new QWidget(dialog_.get());
    field_->setGeometry(0, 100, 300, 100);
    other_ = std::make_unique<QWidget>();
    other_->setGeometry(450, 100, 200, 200);
    otherField_ = new QWidget(other_.get());
    otherField_->setGeometry(10, 10, 100, 100);
    for (QObject* watched : {static_cast<QObject*>(button_), static_cast<QObject*>(field_),
                             static_cast<QObject*>(otherField_), static_cast<QObject*>(dialog_.get())})
      log_.Watch(watched);
    QObject::connect(button_, &QPushButton::clicked, [this] { ++clicks_; });
    dialog_->show();
    other_->show();
    // show() only starts the exposing and painting; the events that complete it come through the
    // event loop.
    Drain();
    ASSERT_TRUE(dialog_->windowHandle()->isExposed());
    // The first paints happened while the windows were being shown. Without this reset a test that
    // expects a repaint would pass on those.
    log_.deliveries.clear();
    log_.paints = 0;
  }

  // Deleting the widgets also removes the events still posted to them; the drain then clears the
  // rest, so the application's one event queue carries nothing into the next test.
  void TearDown() override {
    dialog_.reset();
    other_.reset();
    Drain();
  }

  // Runs the event loop over everything pending.
  static void Drain() {
    // Handling one event can post others, so a single pass may not be enough. The fixed count also
    // ends the loop if events keep coming.
    for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
  }

  // A window handle in these tests is the widget's address, so comparing `msg.hwnd` with a handle
  // compares widgets.
  HWND Dialog() const { return reinterpret_cast<HWND>(dialog_.get()); }
  static HWND Handle(QWidget* widget) { return reinterpret_cast<HWND>(widget); }

  // Keeps the order of arrival among this widget's entries, but drops how they were interleaved
  // with other widgets' input.
  std::vector<Delivery> DeliveriesTo(QObject* widget) const {
    std::vector<Delivery> to;
    for (const Delivery& d : log_.deliveries)
      if (d.widget == widget) to.push_back(d);
    return to;
  }

  std::unique_ptr<QWidget> dialog_;
  QPushButton* button_ = nullptr;
  QWidget* field_ = nullptr;
  std::unique_ptr<QWidget> other_;
  QWidget* otherField_ = nullptr;
  DeliveryLog log_;
  int clicks_ = 0;
};

// Follows one click through two rounds of taking and dispatching, checking the button's state
// between the steps to show which call has the effect.
TEST_F(MessageQueue, AClickOnADialogButtonIsTakenAndDeliveredOneMessagePerCall) {
  PostClick(button_);
  const QPoint centre = CentreOf(button_);

  MSG msg{};
  ASSERT_TRUE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, Handle(button_));
  EXPECT_EQ(msg.message, WM_LBUTTONDOWN);
  EXPECT_EQ(msg.wParam, MK_LBUTTON);
  // The low 16 bits hold x and the next 16 hold y, relative to the button. Its centre (44, 14)
  // gives 14 * 65536 + 44 = 917548.
  EXPECT_EQ(msg.lParam & 0xFFFF, centre.x());
  EXPECT_EQ((msg.lParam >> 16) & 0xFFFF, centre.y());
  // Unlike lParam, `pt` is in screen coordinates.
  EXPECT_EQ(QPoint(msg.pt.x, msg.pt.y), button_->mapToGlobal(centre));
  // A removed message carries a nonzero mark here, while one only looked at carries 0;
  // DispatchMessage delivers the first and refuses the second.
  EXPECT_NE(msg.lPrivate, 0u);
  // Removed, not yet delivered.
  EXPECT_FALSE(button_->isDown());
  EXPECT_TRUE(log_.deliveries.empty());

  // Nonzero means that the event was delivered.
  EXPECT_NE(DispatchMessage(&msg), 0);
  EXPECT_TRUE(button_->isDown());
  EXPECT_EQ(clicks_, 0);

  ASSERT_TRUE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, Handle(button_));
  EXPECT_EQ(msg.message, WM_LBUTTONUP);
  // wParam tells which buttons are still held, and after the release there are none.
  EXPECT_EQ(msg.wParam, 0u);
  EXPECT_EQ(clicks_, 0);
  DispatchMessage(&msg);
  EXPECT_EQ(clicks_, 1);

  EXPECT_FALSE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
}

// Input for the two windows is interleaved: A, press, release, B, C, and then D while the loop
// runs. The loop must take just the two mouse messages and leave the four keys in posting order.
TEST_F(MessageQueue, InputForOtherWindowsWaitsForTheEventLoopAndKeepsItsOrder) {
  PostKey(otherField_, Qt::Key_A);
  PostClick(button_);
  PostKey(otherField_, Qt::Key_B);
  PostKey(otherField_, Qt::Key_C);

  MSG msg{};
  int taken = 0;
  // The loop ends although A to D are still pending, because false means nothing for this filter,
  // not an empty queue.
  while (PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE)) {
    EXPECT_EQ(msg.hwnd, Handle(button_));
    DispatchMessage(&msg);
    ++taken;
    // Posted while the earlier input waits: it must come after it.
    if (taken == 1) PostKey(otherField_, Qt::Key_D);
  }
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(clicks_, 1);
  EXPECT_TRUE(DeliveriesTo(otherField_).empty());

  Drain();
  const std::vector<Delivery> expected = {{otherField_, QEvent::KeyPress, Qt::Key_A},
                                          {otherField_, QEvent::KeyPress, Qt::Key_B},
                                          {otherField_, QEvent::KeyPress, Qt::Key_C},
                                          {otherField_, QEvent::KeyPress, Qt::Key_D}};
  EXPECT_EQ(DeliveriesTo(otherField_), expected);
}

TEST_F(MessageQueue, EachCallTakesAtMostOneInputMessage) {
  const int keys[] = {Qt::Key_A, Qt::Key_B, Qt::Key_C};
  for (int key : keys) PostKey(field_, key);

  // Grows by one after each dispatch, so every round checks the log twice: for the second key it
  // must be {A} after the peek and {A, B} after the dispatch.
  std::vector<Delivery> expected;
  for (int key : keys) {
    MSG msg{};
    ASSERT_TRUE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, Handle(field_));
    // Qt's codes for these letters equal the virtual keys (both are 0x41 for A), so a cast is
    // enough.
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(key));
    // Nothing of the dialog reached it inside the call.
    EXPECT_EQ(DeliveriesTo(field_), expected);
    DispatchMessage(&msg);
    expected.push_back({field_, QEvent::KeyPress, key});
    EXPECT_EQ(DeliveriesTo(field_), expected);
  }
  MSG msg{};
  EXPECT_FALSE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
}

TEST_F(MessageQueue, ASocketNotifierDoesNotFireInsidePeekMessage) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  int fired = 0;
  {
    // The inner scope destroys the notifier before its descriptor is closed below.
    QSocketNotifier notifier(fds[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
      ++fired;
      char byte;
      // Reading the byte makes the descriptor unreadable again; left there, it would set the
      // notifier off on later passes too.
      ASSERT_EQ(read(fds[0], &byte, 1), 1);
    });
    // Written before the first peek, so the descriptor is ready throughout the calls that must not
    // fire the notifier.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    PostKey(field_, Qt::Key_A);

    MSG msg{};
    // Tries both a filtered and an unfiltered peek. The first call takes the key, so the other
    // five run with no input pending.
    for (HWND filter : {Dialog(), HWND{nullptr}}) {
      for (int call = 0; call < 3; ++call) {
        if (PeekMessage(&msg, filter, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
      }
    }
    EXPECT_EQ(fired, 0);

    // The event loop may need more than one pass to see the socket; the pass limit makes a
    // notifier that stays silent fail the test instead of hanging it.
    for (int pass = 0; pass < 50 && fired == 0; ++pass) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(fired, 1);
  }
  close(fds[0]);
  close(fds[1]);
}

TEST_F(MessageQueue, NothingPendingGivesFalse) {
  MSG msg{};
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(&msg, Dialog(), 0, 0, PM_NOREMOVE));
  PostKey(field_, Qt::Key_A);
  // A null message pointer gives false and must not use up the key: the next call still finds it.
  EXPECT_FALSE(PeekMessage(nullptr, Dialog(), 0, 0, PM_REMOVE));
  // Input for another window is not the dialog's.
  EXPECT_TRUE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
  PostKey(otherField_, Qt::Key_B);
  EXPECT_FALSE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
}

// With a null filter the messages come in posting order across windows, so the other window's A
// precedes the dialog's B.
TEST_F(MessageQueue, WithoutAFilterWindowAnyWindowsInputCounts) {
  PostKey(otherField_, Qt::Key_A);
  PostKey(field_, Qt::Key_B);
  MSG msg{};
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, Handle(otherField_));
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  EXPECT_EQ(msg.wParam, WPARAM{'A'});
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, Handle(field_));
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueue, NoRemoveLeavesTheMessageInPlace) {
  PostKey(field_, Qt::Key_A);
  PostKey(field_, Qt::Key_B);
  MSG looked{};
  ASSERT_TRUE(PeekMessage(&looked, Dialog(), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(looked.wParam, WPARAM{'A'});
  // With no mark, the dispatch below returns 0 and delivers nothing, which keeps a message from
  // being delivered while it is still queued.
  EXPECT_EQ(looked.lPrivate, 0u);
  EXPECT_EQ(DispatchMessage(&looked), 0);
  EXPECT_TRUE(log_.deliveries.empty());

  MSG msg{};
  ASSERT_TRUE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, WPARAM{'A'});
  DispatchMessage(&msg);
  ASSERT_TRUE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, WPARAM{'B'});
  DispatchMessage(&msg);
  const std::vector<Delivery> expected = {{field_, QEvent::KeyPress, Qt::Key_A}, {field_, QEvent::KeyPress, Qt::Key_B}};
  EXPECT_EQ(DeliveriesTo(field_), expected);
}

// A posted quit (the viewer posts one on a signal) comes before the input
// waiting for the window, whatever the filter, until it is removed.
TEST_F(MessageQueue, APostedQuitComesFirstWhateverTheFilterUntilRemoved) {
  PostKey(field_, Qt::Key_A);
  PostQuitMessage(3);
  MSG msg{};
  // Neither the window nor the key range of this filter fits a quit, and the key was posted first,
  // yet the quit is what is seen.
  ASSERT_TRUE(PeekMessage(&msg, Handle(otherField_), WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  ASSERT_TRUE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  // The exit code given to PostQuitMessage arrives in wParam.
  EXPECT_EQ(msg.wParam, WPARAM{3});
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(DispatchMessage(&msg), 0);
  // Removed: the input is next.
  ASSERT_TRUE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  EXPECT_EQ(msg.wParam, WPARAM{'A'});
  DispatchMessage(&msg);
  EXPECT_FALSE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
}

TEST_F(MessageQueue, ARemovedMessageIsDeliveredOnceAndOnlyUntilTheNextRemoval) {
  PostKey(field_, Qt::Key_A);
  MSG msg{};
  ASSERT_TRUE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
  EXPECT_NE(DispatchMessage(&msg), 0);
  EXPECT_EQ(DispatchMessage(&msg), 0);
  EXPECT_EQ(DeliveriesTo(field_).size(), 1u);

  // Removed and never dispatched: the next removal drops it.
  PostKey(field_, Qt::Key_B);
  PostKey(field_, Qt::Key_C);
  MSG first{};
  MSG second{};
  ASSERT_TRUE(PeekMessage(&first, Dialog(), 0, 0, PM_REMOVE));
  // This second removal gives up B, which was still waiting for its dispatch; so `first` is
  // refused below and only `second` is delivered.
  ASSERT_TRUE(PeekMessage(&second, Dialog(), 0, 0, PM_REMOVE));
  EXPECT_EQ(DispatchMessage(&first), 0);
  EXPECT_NE(DispatchMessage(&second), 0);
  const std::vector<Delivery> expected = {{field_, QEvent::KeyPress, Qt::Key_A}, {field_, QEvent::KeyPress, Qt::Key_C}};
  EXPECT_EQ(DeliveriesTo(field_), expected);

  MSG made{};
  made.hwnd = Handle(field_);
  made.message = WM_KEYDOWN;
  // The window and the message kind are valid, so the mark alone, one that no removal has handed
  // out, is what makes the dispatch refuse it.
  made.lPrivate = second.lPrivate + 1;
  EXPECT_EQ(DispatchMessage(&made), 0);
  EXPECT_EQ(DispatchMessage(nullptr), 0);
}

// The queue holds press, release, A. The key range takes A from the end, and the mouse messages
// keep their order behind it.
TEST_F(MessageQueue, TheMessageRangeSkipsOtherKindsWithoutReorderingThem) {
  PostClick(button_);
  PostKey(field_, Qt::Key_A);
  MSG msg{};
  ASSERT_TRUE(PeekMessage(&msg, Dialog(), WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  // False although the press and the release are still waiting, since neither is in the range.
  EXPECT_FALSE(PeekMessage(&msg, Dialog(), WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&msg, Dialog(), WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_LBUTTONDOWN);
  // Zero for both ends means no limit on the kind of message.
  ASSERT_TRUE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_LBUTTONUP);
}

TEST_F(MessageQueue, KeyMessagesCarryVirtualKeysAndTransitionBits) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    WPARAM virtualKey;
    UINT down;
    UINT up;
  };
  // Return and Enter share one virtual key, Shift leaves the letter's as it is, F3 is two past F1,
  // Alt turns the messages into their system kinds, and a dead key has no virtual key and gives 0.
  const Case cases[] = {
      {Qt::Key_Escape, Qt::NoModifier, VK_ESCAPE, WM_KEYDOWN, WM_KEYUP},
      {Qt::Key_Return, Qt::NoModifier, VK_RETURN, WM_KEYDOWN, WM_KEYUP},
      {Qt::Key_Enter, Qt::NoModifier, VK_RETURN, WM_KEYDOWN, WM_KEYUP},
      {Qt::Key_Space, Qt::NoModifier, VK_SPACE, WM_KEYDOWN, WM_KEYUP},
      {Qt::Key_7, Qt::NoModifier, '7', WM_KEYDOWN, WM_KEYUP},
      {Qt::Key_Q, Qt::ShiftModifier, 'Q', WM_KEYDOWN, WM_KEYUP},
      {Qt::Key_F3, Qt::NoModifier, VK_F1 + 2, WM_KEYDOWN, WM_KEYUP},
      {Qt::Key_F, Qt::AltModifier, 'F', WM_SYSKEYDOWN, WM_SYSKEYUP},
      {Qt::Key_Dead_Grave, Qt::NoModifier, 0, WM_KEYDOWN, WM_KEYUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    PostKey(field_, c.key, QEvent::KeyPress, c.modifiers);
    PostKey(field_, c.key, QEvent::KeyRelease, c.modifiers);
    MSG down{};
    MSG up{};
    ASSERT_TRUE(PeekMessage(&down, Dialog(), 0, 0, PM_REMOVE));
    // Taking the release drops the undispatched press, which does no harm here: only the copied
    // fields of `down` are checked.
    ASSERT_TRUE(PeekMessage(&up, Dialog(), 0, 0, PM_REMOVE));
    EXPECT_EQ(down.message, c.down);
    EXPECT_EQ(up.message, c.up);
    EXPECT_EQ(down.wParam, c.virtualKey);
    EXPECT_EQ(up.wParam, c.virtualKey);
    EXPECT_EQ(down.lParam & 0xFFFF, 1);
    // Bit 31 is set for a release, bit 30 when the key was down before, and bit 29 while Alt is
    // held. Masking with 1 after the shift keeps a sign-extended value from upsetting the
    // comparison.
    EXPECT_EQ((down.lParam >> 31) & 1, 0);
    EXPECT_EQ((up.lParam >> 31) & 1, 1);
    EXPECT_EQ((up.lParam >> 30) & 1, 1);
    EXPECT_EQ((down.lParam >> 29) & 1, c.modifiers & Qt::AltModifier ? 1 : 0);
    // True for each key message, even the dead key with virtual key 0; the mouse message and null
    // below give false.
    EXPECT_TRUE(TranslateMessage(&down));
    EXPECT_TRUE(TranslateMessage(&up));
  }
  PostClick(button_);
  MSG mouse{};
  ASSERT_TRUE(PeekMessage(&mouse, Dialog(), 0, 0, PM_REMOVE));
  EXPECT_FALSE(TranslateMessage(&mouse));
  EXPECT_FALSE(TranslateMessage(nullptr));
}

TEST_F(MessageQueue, InputTheWindowSystemGivesAWholeWindowGoesToTheChildUnderThePointer) {
  // Posted to the dialog's native window, as the window system delivers
  // input, at a point inside the button.
  QWindow* window = dialog_->windowHandle();
  // The button sits at (20, 30) in a panel at the dialog's origin, so (5, 7) in it is (25, 37) in
  // the dialog. The message must carry (5, 7) again.
  const QPoint inButton = button_->mapTo(dialog_.get(), QPoint(5, 7));
  PostMouse(window, QEvent::MouseButtonPress, inButton, dialog_->mapToGlobal(inButton), Qt::LeftButton, Qt::LeftButton);
  PostMouse(window, QEvent::MouseButtonRelease, inButton, dialog_->mapToGlobal(inButton), Qt::LeftButton, Qt::NoButton);
  PostKey(window, Qt::Key_A);

  MSG msg{};
  ASSERT_TRUE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, Handle(button_));
  EXPECT_EQ(msg.message, WM_LBUTTONDOWN);
  EXPECT_EQ(msg.lParam & 0xFFFF, 5);
  EXPECT_EQ((msg.lParam >> 16) & 0xFFFF, 7);
  // The press has to be dispatched before the release is taken, or that removal would drop it and
  // no click would follow.
  DispatchMessage(&msg);
  EXPECT_TRUE(button_->isDown());
  ASSERT_TRUE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
  DispatchMessage(&msg);
  EXPECT_EQ(clicks_, 1);

  // Keys go to the window's focus widget at the time they are taken.
  field_->setFocusPolicy(Qt::StrongFocus);
  // The key was posted before this focus change and is taken after it, so it must name the field.
  field_->setFocus();
  ASSERT_TRUE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, Handle(field_));
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  // The other window is not the dialog, nor inside it.
  EXPECT_FALSE(PeekMessage(&msg, Handle(other_.get()), 0, 0, PM_REMOVE));
}

TEST_F(MessageQueue, TheDialogRepaintsWhilePeeking) {
  // update() only schedules a paint. The peek below must carry it out even though it finds no
  // input for the dialog and returns false.
  dialog_->update();
  PostKey(otherField_, Qt::Key_A);
  MSG msg{};
  EXPECT_FALSE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
  EXPECT_GT(log_.paints, 0);
  EXPECT_TRUE(DeliveriesTo(otherField_).empty());
}

TEST_F(MessageQueue, APeekFromInsideAnotherPeeksDeliveryFindsNothing) {
  // A paint handler that polls the queue: it runs inside the outer call.
  struct PollingPainter : QObject {
    std::vector<BOOL> answers;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) {
        MSG inner{};
        // With no filter this inner peek would match the pending A if it searched the queue, so
        // false shows that a nested call takes nothing.
        answers.push_back(PeekMessage(&inner, nullptr, 0, 0, PM_REMOVE));
      }
      return false;
    }
  } painter;
  dialog_->installEventFilter(&painter);
  PostKey(field_, Qt::Key_A);
  dialog_->update();
  MSG msg{};
  ASSERT_TRUE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, WPARAM{'A'});
  // Makes sure the painter really ran; with no answers the loop below would check nothing.
  ASSERT_FALSE(painter.answers.empty());
  for (BOOL answer : painter.answers) EXPECT_FALSE(answer);
  dialog_->removeEventFilter(&painter);
}

TEST_F(MessageQueue, InputForAWindowDestroyedMeanwhileIsDropped) {
  PostKey(otherField_, Qt::Key_A);
  MSG msg{};
  EXPECT_FALSE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
  // A is now removed but not dispatched, and B, posted next, is still waiting when the window
  // goes. Both stages must survive the deletion.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  PostKey(otherField_, Qt::Key_B);
  EXPECT_FALSE(PeekMessage(&msg, Dialog(), 0, 0, PM_REMOVE));
  other_.reset();
  // `msg.hwnd` still holds the deleted widget's address, so the dispatch has to recognise that its
  // target is gone and return 0.
  EXPECT_EQ(DispatchMessage(&msg), 0);
  Drain();
  EXPECT_TRUE(log_.deliveries.empty());
}

TEST_F(MessageQueue, UpdateWindowPaintsAWindowJustShownAtOnce) {
  QWidget fresh;
  fresh.setGeometry(200, 400, 120, 80);
  // A separate log, so that paints of the fixture's windows do not count for the new one.
  DeliveryLog paints;
  paints.Watch(&fresh);
  PostKey(otherField_, Qt::Key_A);
  fresh.show();

  EXPECT_TRUE(UpdateWindow(reinterpret_cast<HWND>(&fresh)));
  // No event loop pass has run since show(), so both the exposing and the painting happened inside
  // UpdateWindow.
  EXPECT_TRUE(fresh.windowHandle()->isExposed());
  EXPECT_GT(paints.paints, 0);
  // Input waits as in PeekMessage.
  EXPECT_TRUE(DeliveriesTo(otherField_).empty());
  Drain();
  EXPECT_EQ(DeliveriesTo(otherField_).size(), 1u);

  fresh.hide();
  // A hidden window has nothing to paint but is still a window, so the answer stays true; the
  // address of a plain int and null give false.
  EXPECT_TRUE(UpdateWindow(reinterpret_cast<HWND>(&fresh)));
  int notAWindow = 0;
  EXPECT_FALSE(UpdateWindow(reinterpret_cast<HWND>(&notAWindow)));
  EXPECT_FALSE(UpdateWindow(nullptr));
}

}  // namespace
