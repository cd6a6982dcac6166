// The framework's dialog base on the offscreen platform: windows made from
// templates, modal and modeless runs, owners, the automation hook, the
// progress bar control.
#include "platform/framework/dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/dialog_automation.h"
#include "platform/framework/progress_ctrl.h"
#include "platform/win32/message_queue.h"

namespace {

// Checks the dialog base through the Qt widgets it creates. Two templates share one control table,
// and a recording subclass counts the virtual calls that the base makes on it. The tests open a
// dialog with DoModal or Create, act on it by a click, a key event or a posted message, then
// compare the counters with the state of the widgets. The open hook is shared state, so the
// fixture clears it after each test and drains the event queue. Modal tests must act from inside
// that hook, because DoModal returns after the window is gone.
constexpr int kLabelId = 1001;
constexpr int kCentredId = 1002;
constexpr int kBarId = 1003;
constexpr int kOtherButtonId = 1004;

// The last four numbers are x, y, width and height in dialog units. The bar runs from 7 to 157 in
// a window 164 wide, which leaves 7 on either side. The proportion test repeats these figures, so
// change both together.
constexpr framework::ControlTemplate kControls[] = {
    {framework::ControlKind::Label, IDC_STATIC, "Static:", 7, 7, 40, 8},
    {framework::ControlKind::Label, kLabelId, "1 of 99", 50, 7, 60, 8},
    {framework::ControlKind::CenteredLabel, kCentredId, "<Set dynamically>", 7, 20, 150, 8},
    {framework::ControlKind::ProgressBar, kBarId, nullptr, 7, 32, 150, 10},
    {framework::ControlKind::PushButton, IDOK, "OK", 7, 50, 40, 14},
    {framework::ControlKind::PushButton, IDCANCEL, "Cancel", 60, 50, 40, 14},
    {framework::ControlKind::PushButton, kOtherButtonId, "Other", 113, 50, 40, 14},
};
constexpr framework::DialogTemplate kTemplate{500, 164, 70, "Test", "MS Sans Serif", 8, kControls};
// The null caption is what makes this window frameless. Geometry tests use it because its frame
// and its geometry then agree.
constexpr framework::DialogTemplate kPopupTemplate{501, 164, 70, nullptr, "MS Sans Serif", 8, kControls};

// A window handle here is the widget pointer itself, so a cast is enough and a null handle stays
// null.
QWidget* WidgetOf(HWND handle) { return reinterpret_cast<QWidget*>(handle); }
// Gives null when the id is unknown or belongs to another kind of widget. Callers use the result
// unchecked, so the id must name a push button.
QPushButton* ButtonOf(CDialog& dialog, int id) { return qobject_cast<QPushButton*>(WidgetOf(dialog.GetDlgItem(id))); }

// A dialog that records what the base calls on it.
class RecordingDialog : public CDialog {
 public:
  using CDialog::CDialog;
  // The window has to go while the object is still a RecordingDialog. In the base destructor a
  // virtual call would no longer reach the OnDestroy below, and its checks would be skipped.
  ~RecordingDialog() override { DestroyWindow(); }

  int initCalls = 0;
  int okCalls = 0;
  int cancelCalls = 0;
  int destroyCalls = 0;
  // Command ids in order of arrival, including those that come from the Escape key.
  std::vector<int> commands;
  // When set, Cancel destroys the window from inside the button's own click handler instead of
  // going through the base.
  bool destroyOnCancel = false;

  BOOL OnInitDialog() override {
    ++initCalls;
    // The modal hook test looks for this text, which proves that initialisation comes before the
    // hook.
    SetDlgItemText(kLabelId, "set in OnInitDialog");
    return TRUE;
  }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // The control id is in the low 16 bits of wParam. It is recorded before the base call, since
    // that call leads on to OnOK or OnCancel and may take the window away.
    commands.push_back(static_cast<int>(wParam & 0xFFFF));
    return CDialog::OnCommand(wParam, lParam);
  }
  void OnOK() override {
    ++okCalls;
    CDialog::OnOK();
  }
  void OnCancel() override {
    ++cancelCalls;
    if (destroyOnCancel)
      DestroyWindow();
    else
      CDialog::OnCancel();
  }
  void OnDestroy() override {
    ++destroyCalls;
    // The window is still whole here.
    EXPECT_NE(GetSafeHwnd(), nullptr);
    // Finding a child as well shows that the controls have not been deleted ahead of the
    // notification.
    EXPECT_NE(GetDlgItem(kBarId), nullptr);
  }
};

class DialogBase : public testing::Test {
 protected:
  void TearDown() override {
    // The hooks capture locals of the test body by reference, so none may stay installed once that
    // body has returned.
    framework::SetDialogOpenHook({});
    Drain();
  }
  static void Drain() {
    // Handling one event can post another, so a single pass may not be enough. The five passes do
    // not wait for events that have yet to arrive.
    for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
  }
  // A shown top-level window that the window system has made active.
  static std::unique_ptr<QWidget> ActiveMainWindow() {
    auto main = std::make_unique<QWidget>();
    main->setGeometry(50, 60, 500, 400);
    main->show();
    main->activateWindow();
    // Stops as soon as the window is active and gives up silently after 20 drains. A test that
    // depends on activation has to assert it itself.
    for (int pass = 0; pass < 20 && QApplication::activeWindow() != main.get(); ++pass) Drain();
    return main;
  }
};

TEST_F(DialogBase, AModalDialogNobodyCanAnswerIsAnsweredCancel) {
  RecordingDialog dialog(kTemplate);
  // With no hook set, nothing could click a button, so DoModal has to come back by itself rather
  // than block the test run.
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.initCalls, 1);
  EXPECT_EQ(dialog.cancelCalls, 1);
  EXPECT_EQ(dialog.destroyCalls, 1);
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
  // The template id outlives the window.
  EXPECT_EQ(dialog.TemplateId(), 500);
}

TEST_F(DialogBase, TheHookSeesTheShownModalDialogAndItsButtonEndsIt) {
  struct Case {
    int button;
    INT_PTR result;
  };
  for (const Case c : {Case{IDOK, IDOK}, Case{IDCANCEL, IDCANCEL}}) {
    SCOPED_TRACE(c.button);
    int opened = 0;
    framework::SetDialogOpenHook([&](CDialog& open) {
      ++opened;
      QWidget* window = WidgetOf(open.GetSafeHwnd());
      // A failed ASSERT returns from this lambda and not from the test. The dialog would then be
      // left open and answered Cancel, so the run still ends.
      ASSERT_NE(window, nullptr);
      EXPECT_TRUE(window->isVisible());
      EXPECT_TRUE(window->isModal());
      EXPECT_EQ(window->windowTitle(), "Test");
      EXPECT_EQ(qobject_cast<QLabel*>(WidgetOf(open.GetDlgItem(kLabelId)))->text(), "set in OnInitDialog");
      // The click runs OnOK or OnCancel at once, inside the hook, and DoModal then returns that
      // button's id.
      ButtonOf(open, c.button)->click();
    });
    RecordingDialog dialog(kTemplate);
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(dialog.okCalls, c.button == IDOK ? 1 : 0);
    EXPECT_EQ(dialog.cancelCalls, c.button == IDCANCEL ? 1 : 0);
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
  }
}

TEST_F(DialogBase, WhatTheHookLeavesOpenHeadlessIsAnsweredCancel) {
  int opened = 0;
  framework::SetDialogOpenHook([&](CDialog&) { ++opened; });
  RecordingDialog dialog(kTemplate);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(dialog.cancelCalls, 1);
}

TEST_F(DialogBase, ButtonsAndEscapeReachOnCommand) {
  RecordingDialog dialog;
  ASSERT_TRUE(dialog.Create(kTemplate));
  // A dialog that already has a window refuses a second Create.
  EXPECT_FALSE(dialog.Create(kTemplate));
  dialog.ShowWindow(SW_SHOW);
  ButtonOf(dialog, kOtherButtonId)->click();
  ButtonOf(dialog, IDOK)->click();
  EXPECT_EQ(dialog.okCalls, 1);
  // A modeless dialog's EndDialog hides it; it keeps its window.
  EXPECT_FALSE(WidgetOf(dialog.GetSafeHwnd())->isVisible());
  dialog.ShowWindow(SW_SHOW);
  // sendEvent delivers synchronously, so an event on the stack is fine here.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(WidgetOf(dialog.GetSafeHwnd()), &escape);
  EXPECT_EQ(dialog.cancelCalls, 1);
  // Escape shows up as IDCANCEL, just as a click on Cancel would. The Other button is recorded too
  // but ends nothing.
  const std::vector<int> expected = {kOtherButtonId, IDOK, IDCANCEL};
  EXPECT_EQ(dialog.commands, expected);
}

TEST_F(DialogBase, AModelessDialogOpensHiddenAndTheHookRunsInCreate) {
  HWND seen = nullptr;
  // Starts as true so that a hook that did not run would fail the check below.
  bool visibleInHook = true;
  framework::SetDialogOpenHook([&](CDialog& open) {
    seen = open.GetSafeHwnd();
    visibleInHook = WidgetOf(seen)->isVisible();
  });
  RecordingDialog dialog;
  ASSERT_TRUE(dialog.Create(kPopupTemplate));
  EXPECT_EQ(seen, dialog.GetSafeHwnd());
  EXPECT_FALSE(visibleInHook);
  EXPECT_EQ(dialog.initCalls, 1);
  QWidget* window = WidgetOf(dialog.GetSafeHwnd());
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  // ShowWindow returns whether the window was visible before the call: false on this first show,
  // true on the hide that follows.
  EXPECT_FALSE(dialog.ShowWindow(SW_SHOW));
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(dialog.ShowWindow(SW_HIDE));
  EXPECT_FALSE(window->isVisible());
}

TEST_F(DialogBase, ADialogWithoutParentIsOwnedByTheActiveWindow) {
  {
    RecordingDialog unowned;
    // A window left active by an earlier test would become the owner and spoil the next check,
    // hence the ASSERT.
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    ASSERT_TRUE(unowned.Create(kPopupTemplate));
    EXPECT_EQ(WidgetOf(unowned.GetSafeHwnd())->parentWidget(), nullptr);
  }
  std::unique_ptr<QWidget> main = ActiveMainWindow();
  ASSERT_EQ(QApplication::activeWindow(), main.get());
  RecordingDialog owned;
  ASSERT_TRUE(owned.Create(kPopupTemplate));
  QWidget* window = WidgetOf(owned.GetSafeHwnd());
  EXPECT_EQ(window->parentWidget(), main.get());
  // The Qt parent expresses ownership; the dialog remains a top-level window and is not embedded
  // in its owner.
  EXPECT_TRUE(window->isWindow());

  // A parent's own window owns the dialog.
  QWidget other;
  // The handle passed is a child's, but the owner must come out as its top-level window. The
  // dialog is declared after that window and so is destroyed before it.
  auto* child = new QWidget(&other);
  RecordingDialog parented;
  ASSERT_TRUE(parented.Create(kPopupTemplate, reinterpret_cast<HWND>(child)));
  EXPECT_EQ(WidgetOf(parented.GetSafeHwnd())->parentWidget(), &other);
}

TEST_F(DialogBase, AWindowThatGoesWithItsOwnerLeavesTheDialogWithoutOne) {
  auto owner = std::make_unique<QWidget>();
  RecordingDialog dialog;
  ASSERT_TRUE(dialog.Create(kPopupTemplate, reinterpret_cast<HWND>(owner.get())));
  // Deleting a Qt parent deletes its child windows. The dialog object survives and must drop its
  // handles, having reported OnDestroy once.
  owner.reset();
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
  EXPECT_EQ(dialog.GetDlgItem(kBarId), nullptr);
  EXPECT_EQ(dialog.destroyCalls, 1);
  // Calls on a dialog without a window must do nothing and must not report a second destruction.
  EXPECT_FALSE(dialog.DestroyWindow());
  EXPECT_FALSE(dialog.ShowWindow(SW_SHOW));
  dialog.SetDlgItemText(kLabelId, "nothing");
  EXPECT_EQ(dialog.destroyCalls, 1);
}

TEST_F(DialogBase, CenterWindowCentresOverAVisibleOwnerElseOnTheScreen) {
  // The caption-less dialogs have no frame: their geometry is their frame.
  RecordingDialog unowned;
  ASSERT_TRUE(unowned.Create(kPopupTemplate));
  unowned.CenterWindow();
  unowned.ShowWindow(SW_SHOW);
  Drain();
  QWidget* window = WidgetOf(unowned.GetSafeHwnd());
  const QRect work = window->screen()->availableGeometry();
  // Half of the spare width goes on the left: in a work area 800 wide starting at 0, a dialog 300
  // wide sits at 250.
  EXPECT_EQ(window->geometry().x(), work.x() + (work.width() - window->width()) / 2);
  EXPECT_EQ(window->geometry().y(), work.y() + (work.height() - window->height()) / 2);
  EXPECT_EQ(window->frameGeometry(), window->geometry());

  std::unique_ptr<QWidget> main = ActiveMainWindow();
  RecordingDialog owned;
  ASSERT_TRUE(owned.Create(kPopupTemplate));
  owned.CenterWindow();
  owned.ShowWindow(SW_SHOW);
  Drain();
  QWidget* ownedWindow = WidgetOf(owned.GetSafeHwnd());
  // The owner's frame is the reference, so any caption and borders count towards the centre.
  const QRect over = main->frameGeometry();
  EXPECT_EQ(ownedWindow->geometry().x(), over.x() + (over.width() - ownedWindow->width()) / 2);
  EXPECT_EQ(ownedWindow->geometry().y(), over.y() + (over.height() - ownedWindow->height()) / 2);

  // An owner far off the screen: the dialog stays on the work area.
  main->move(work.right() + 2000, work.bottom() + 2000);
  owned.CenterWindow();
  EXPECT_TRUE(work.contains(ownedWindow->frameGeometry()));
}

TEST_F(DialogBase, ControlIdsFindTheirWidgets) {
  RecordingDialog dialog;
  ASSERT_TRUE(dialog.Create(kPopupTemplate));
  QWidget* window = WidgetOf(dialog.GetSafeHwnd());
  EXPECT_NE(qobject_cast<QLabel*>(WidgetOf(dialog.GetDlgItem(kLabelId))), nullptr);
  EXPECT_NE(qobject_cast<QProgressBar*>(WidgetOf(dialog.GetDlgItem(kBarId))), nullptr);
  EXPECT_EQ(ButtonOf(dialog, IDCANCEL)->text(), "Cancel");
  for (int id : {kLabelId, kCentredId, kBarId, IDOK, IDCANCEL, kOtherButtonId})
    EXPECT_EQ(WidgetOf(dialog.GetDlgItem(id))->parentWidget(), window) << id;
  // The template holds a label with this id, yet it cannot be looked up.
  EXPECT_EQ(dialog.GetDlgItem(IDC_STATIC), nullptr);
  EXPECT_EQ(dialog.GetDlgItem(4242), nullptr);

  // Texts are plain: the placeholder is not taken for markup.
  auto* centred = qobject_cast<QLabel*>(WidgetOf(dialog.GetDlgItem(kCentredId)));
  EXPECT_EQ(centred->text(), "<Set dynamically>");
  EXPECT_EQ(centred->textFormat(), Qt::PlainText);
  EXPECT_TRUE(centred->alignment() & Qt::AlignHCenter);
  dialog.SetDlgItemText(kCentredId, "<b>Exporting</b>");
  EXPECT_EQ(centred->text(), "<b>Exporting</b>");
  dialog.SetDlgItemText(IDOK, "Go");
  EXPECT_EQ(ButtonOf(dialog, IDOK)->text(), "Go");
  // Setting the text of an unknown id has to be harmless.
  dialog.SetDlgItemText(4242, "nowhere");
}

TEST_F(DialogBase, ControlsKeepTheirProportionsInDialogUnits) {
  RecordingDialog dialog;
  ASSERT_TRUE(dialog.Create(kPopupTemplate));
  QWidget* window = WidgetOf(dialog.GetSafeHwnd());
  const QRect bar = WidgetOf(dialog.GetDlgItem(kBarId))->geometry();
  const QRect ok = WidgetOf(dialog.GetDlgItem(IDOK))->geometry();
  // 150 of 164 units wide, starting 7 units in; the buttons are the same
  // width 13 units apart.
  EXPECT_NEAR(static_cast<double>(bar.width()) / window->width(), 150.0 / 164.0, 0.02);
  // Dialog units are scaled to whole pixels. 7 / 164 is about 0.043, so the tolerance accepts
  // 0.023 to 0.063.
  EXPECT_NEAR(static_cast<double>(bar.x()) / window->width(), 7.0 / 164.0, 0.02);
  EXPECT_EQ(ok.width(), WidgetOf(dialog.GetDlgItem(IDCANCEL))->width());
  EXPECT_TRUE(window->rect().contains(WidgetOf(dialog.GetDlgItem(kOtherButtonId))->geometry()));
  // Text fits the height given to it.
  const QLabel* label = qobject_cast<QLabel*>(WidgetOf(dialog.GetDlgItem(kLabelId)));
  EXPECT_GE(label->height(), label->fontMetrics().height());
}

TEST_F(DialogBase, DestroyingFromAButtonHandlerRemovesTheWindowAtOnceAndFreesItLater) {
  RecordingDialog dialog;
  dialog.destroyOnCancel = true;
  ASSERT_TRUE(dialog.Create(kPopupTemplate));
  dialog.ShowWindow(SW_SHOW);
  // QPointer becomes null when its widget is deleted, which tells a hidden window from a freed
  // one.
  QPointer<QWidget> window = WidgetOf(dialog.GetSafeHwnd());
  ButtonOf(dialog, IDCANCEL)->click();
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
  EXPECT_EQ(dialog.destroyCalls, 1);
  // The button's click was still running when the window was destroyed, so deletion has to wait
  // for the event loop. Freeing the window at once would delete the button under its own handler.
  ASSERT_FALSE(window.isNull());
  EXPECT_FALSE(window->isVisible());
  Drain();
  EXPECT_TRUE(window.isNull());

  // From outside a handler the window is freed at once.
  RecordingDialog other;
  ASSERT_TRUE(other.Create(kPopupTemplate));
  QPointer<QWidget> otherWindow = WidgetOf(other.GetSafeHwnd());
  EXPECT_TRUE(other.DestroyWindow());
  EXPECT_TRUE(otherWindow.isNull());
  EXPECT_EQ(other.destroyCalls, 1);
}

TEST_F(DialogBase, RedrawWindowPaintsAJustShownWindowAtOnce) {
  struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      // Returning false passes the event on, so the window still paints normally.
      return false;
    }
  } count;
  RecordingDialog dialog;
  ASSERT_TRUE(dialog.Create(kPopupTemplate));
  // Installed before the window is shown, so that the first paint is counted as well.
  WidgetOf(dialog.GetSafeHwnd())->installEventFilter(&count);
  dialog.ShowWindow(SW_SHOW);
  // No event loop pass happens between showing and this check, so the paint must come from within
  // these calls.
  EXPECT_TRUE(dialog.RedrawWindow(RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW));
  EXPECT_GT(count.paints, 0);
  EXPECT_TRUE(WidgetOf(dialog.GetSafeHwnd())->windowHandle()->isExposed());
  WidgetOf(dialog.GetSafeHwnd())->removeEventFilter(&count);
}

TEST_F(DialogBase, TheProgressControlKeepsSixteenBitRangesAndClampsItsPosition) {
  RecordingDialog dialog;
  ASSERT_TRUE(dialog.Create(kPopupTemplate));
  CProgressCtrl bar(dialog.GetDlgItem(kBarId));
  auto* shown = qobject_cast<QProgressBar*>(WidgetOf(bar.m_hWnd));

  bar.SetRange(0, 65535);
  // Neither start value is a legal answer here, so outputs left untouched would be noticed.
  int lower = -1;
  int upper = -1;
  bar.GetRange(lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 65535);
  EXPECT_EQ(shown->maximum(), 65535);

  struct Case {
    int set;
    int kept;
  };
  bar.SetRange(0, 12);
  // Against the range 0 to 12, setting 13 keeps 12 and setting -5 keeps 0.
  for (const Case c : {Case{0, 0}, Case{11, 11}, Case{12, 12}, Case{13, 12}, Case{-5, 0}}) {
    bar.SetPos(c.set);
    EXPECT_EQ(bar.GetPos(), c.kept) << c.set;
    EXPECT_EQ(shown->value(), c.kept) << c.set;
  }
  // SetPos returns the previous position. The loop ended at 0, so this call gives 0 and the next
  // gives 3.
  EXPECT_EQ(bar.SetPos(3), 0);
  EXPECT_EQ(bar.SetPos(4), 3);
  // A narrower range pulls the position in.
  bar.SetPos(12);
  bar.SetRange(0, 5);
  EXPECT_EQ(bar.GetPos(), 5);

  // An empty range is an empty bar, not Qt's busy indicator.
  bar.SetRange(0, 0);
  EXPECT_EQ(bar.GetPos(), 0);
  // QProgressBar turns into a busy indicator when its minimum and maximum are equal, so the widget
  // needs a wider range than the control reports.
  EXPECT_LT(shown->minimum(), shown->maximum());
  EXPECT_EQ(shown->value(), shown->minimum());

  CProgressCtrl none;
  none.SetRange(0, 10);
  EXPECT_EQ(none.SetPos(5), 0);
  EXPECT_EQ(none.GetPos(), 0);
  // A control of another kind is no progress bar.
  CProgressCtrl label(dialog.GetDlgItem(kLabelId));
  label.SetRange(0, 10);
  EXPECT_EQ(label.SetPos(5), 0);
}

TEST_F(DialogBase, APostedClickReachesTheButtonThroughTheQueue) {
  RecordingDialog dialog;
  ASSERT_TRUE(dialog.Create(kPopupTemplate));
  dialog.ShowWindow(SW_SHOW);
  dialog.UpdateWindow();
  framework::PostClick(dialog.GetDlgItem(kOtherButtonId));
  framework::PostClick(nullptr);
  // A posted click has no effect until its messages are dispatched below.
  EXPECT_TRUE(dialog.commands.empty());
  MSG msg{};
  int messages = 0;
  // Filtering on the dialog's handle also lets through messages meant for its child controls. The
  // click takes two messages, both addressed to the button, and yields one command.
  while (PeekMessage(&msg, dialog.GetSafeHwnd(), 0, 0, PM_REMOVE)) {
    EXPECT_EQ(msg.hwnd, dialog.GetDlgItem(kOtherButtonId));
    DispatchMessage(&msg);
    ++messages;
  }
  EXPECT_EQ(messages, 2);
  const std::vector<int> expected = {kOtherButtonId};
  EXPECT_EQ(dialog.commands, expected);
}

}  // namespace
