// The two progress dialogs, real on the offscreen platform, with the
// plug-in bound in-process to the viewer's host: their texts and bars, how
// they open and close, and Cancel pressed through the message queue as the
// export runs poll it between pages.
#include "plugin/dialogs/batch_progress_dialog.h"
#include "plugin/dialogs/document_progress_dialog.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/dialog_automation.h"
#include "platform/framework/progress_ctrl.h"
#include "platform/viewer/host.h"
#include "platform/win32/message_queue.h"
#include "plugin/host/binding.h"
#include "plugin/lifecycle/plugin_main.h"

namespace {

// The controls of the two dialogs.
constexpr int kDocumentCaption = 1022;
constexpr int kDocumentCounter = 1016;
constexpr int kDocumentBar = 1015;
constexpr int kBatchCaption = 1019;
constexpr int kFileCounter = 1018;
constexpr int kFileBar = 1017;
constexpr int kPageCounter = 1021;
constexpr int kPageBar = 1020;

// A window handle here is the widget's own address, so the cast works both ways:
// InputForOtherWindowsWaitsUntilTheRunReturns turns a QPushButton into an HWND the same way. A
// null handle gives a null widget. Once the window is destroyed the pointer dangles, so it may
// then be compared but not followed.
QWidget* WidgetOf(HWND handle) { return reinterpret_cast<QWidget*>(handle); }

// A missing control, or one that is not a QLabel, gives a marker text instead of a null
// dereference, so the comparison fails with a readable message.
std::string TextOf(const CDialog& dialog, int id) {
  auto* label = qobject_cast<QLabel*>(WidgetOf(dialog.GetDlgItem(id)));
  return label ? label->text().toStdString() : std::string("<no label>");
}

// Null when the id does not name a progress bar. Many callers use the result unchecked, so a wrong
// id crashes the test there instead of failing it.
QProgressBar* BarOf(const CDialog& dialog, int id) {
  return qobject_cast<QProgressBar*>(WidgetOf(dialog.GetDlgItem(id)));
}

// The between-pages poll of the export runs: at most one message, of the
// dialog's window while it has one, of any window once it has none.
bool PollCancel(ProgressDialog& dialog) {
  MSG msg{};
  // An empty queue answers false even when the dialog is already cancelled. A true result
  // therefore proves two things: a message was dispatched, and the dialog was cancelled
  // afterwards.
  if (!::PeekMessage(&msg, dialog.Window(), 0, 0, PM_REMOVE)) return false;
  ::TranslateMessage(&msg);
  ::DispatchMessage(&msg);
  // Read after the dispatch, because the message just handled may be the one that cancels.
  return dialog.IsCancelled();
}

// The plug-in's calls of the Win table, counted on their way to the host.
struct WinCalls {
  // The table as the host filled it, kept for forwarding and for TearDown. The members are static
  // because the table holds plain function pointers, which carry no object; the counts therefore
  // outlive a test and SetUp resets them.
  static inline HFT host = nullptr;
  static inline int registered = 0;
  static inline int unregistered = 0;

  static ASBool Register(void* dialog) {
    ++registered;
    // Forwards through the saved table. Going through gHostBinding.win would land in this function
    // again, since that points to the copy while a test runs.
    return reinterpret_cast<WinAppRegisterModelessDialogProc>(host[WinAppRegisterModelessDialogSEL])(dialog);
  }
  static ASBool Unregister(void* dialog) {
    ++unregistered;
    return reinterpret_cast<WinAppUnRegisterModelessDialogProc>(host[WinAppUnRegisterModelessDialogSEL])(dialog);
  }
};

// Counts the paint events of every window, from before a dialog exists.
class PaintLog : public QObject {
 public:
  // A filter on the application object sees the events of widgets created later too, which is how
  // paints during a dialog's constructor are caught.
  PaintLog() { QCoreApplication::instance()->installEventFilter(this); }
  ~PaintLog() override { QCoreApplication::instance()->removeEventFilter(this); }
  int PaintsOf(HWND window) const {
    int count = 0;
    // The stored pointers are compared and not dereferenced, so entries of windows deleted since
    // do no harm.
    for (const QWidget* painted : windows_)
      if (painted == WidgetOf(window)) ++count;
    return count;
  }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    // The receiver may be a control inside the dialog; window() books its paint under the
    // top-level window, which is what PaintsOf is asked about.
    if (event->type() == QEvent::Paint && receiver->isWidgetType())
      windows_.push_back(static_cast<QWidget*>(receiver)->window());
    // False lets the event go on to its receiver; the log only watches.
    return false;
  }

 private:
  std::vector<const QWidget*> windows_;
};

// Binds the plug-in to a fresh host for each test and puts a copy of the Win table in front of the
// host's, with the two modeless-dialog entries replaced by counting forwarders. Tests can so check
// both what the host holds and how often it was called.
class ProgressDialogs : public testing::Test {
 protected:
  void SetUp() override {
    // Binding comes first: it fills in gHostBinding.win, which the lines below save and copy.
    ASSERT_TRUE(host_.BindEntryPoint(&PlugInMain, "in-process").Bound());
    WinCalls::host = gHostBinding.win;
    WinCalls::registered = 0;
    WinCalls::unregistered = 0;
    // The whole table is copied, so the selectors that are not counted still reach the host.
    countingWin_.assign(gHostBinding.win, gHostBinding.win + WinNUMSELECTORS);
    countingWin_[WinAppRegisterModelessDialogSEL] = reinterpret_cast<HFTEntry>(&WinCalls::Register);
    countingWin_[WinAppUnRegisterModelessDialogSEL] = reinterpret_cast<HFTEntry>(&WinCalls::Unregister);
    // The plug-in now calls through the vector's storage, so the vector must not be resized until
    // TearDown has put the host's table back.
    gHostBinding.win = countingWin_.data();
  }

  void TearDown() override {
    // The hook is set globally, and the lambdas of some tests capture locals by reference; left in
    // place it would run in the next test with dangling references.
    framework::SetDialogOpenHook({});
    // Must happen before the fixture goes, because countingWin_ owns the table in use until here.
    gHostBinding.win = WinCalls::host;
    Drain();
  }

  static void Drain() {
    // Handling one event can post others, so a few passes are made instead of one.
    for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
  }

  bool HandedOver(HWND window) const { return host_.ModelessDialogs().count(window) == 1; }

  viewer::Host host_;
  std::vector<HFTEntry> countingWin_;
};

TEST_F(ProgressDialogs, TheDocumentCounterHasTwoBlanksAndTheBarStopsOneShortOfFull) {
  DocumentProgressDialog dialog;
  dialog.Start("Exporting to TIFF LZW... ", 12);
  EXPECT_EQ(TextOf(dialog, kDocumentCaption), "Exporting to TIFF LZW... ");
  QProgressBar* bar = BarOf(dialog, kDocumentBar);
  ASSERT_NE(bar, nullptr);

  // Step takes a page index from 0. The counter adds one, the bar does not: index 0 reads as page
  // 1 with an empty bar.
  dialog.Step(0);
  EXPECT_EQ(TextOf(dialog, kDocumentCounter), "1 of  12");
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 12);
  EXPECT_EQ(bar->value(), 0);

  // The last of 12 pages has index 11, so the bar stands at 11 of 12 while that page is being
  // exported.
  dialog.Step(11);
  EXPECT_EQ(TextOf(dialog, kDocumentCounter), "12 of  12");
  EXPECT_EQ(bar->value(), 11);
  EXPECT_EQ(bar->maximum() - bar->value(), 1);
  EXPECT_FALSE(dialog.IsCancelled());
}

TEST_F(ProgressDialogs, TheBatchCountersHaveNoBlankAndTheFileNumberIsShownAsGiven) {
  BatchProgressDialog dialog;
  dialog.Start("Exporting to TIFF G4...", 3, 9);
  EXPECT_EQ(TextOf(dialog, kBatchCaption), "Exporting to TIFF G4...");
  EXPECT_EQ(BarOf(dialog, kPageBar)->value(), 0);
  EXPECT_EQ(BarOf(dialog, kFileBar)->value(), 0);

  // File 2, page index 4: the page is shown one higher, as 5, while the file number goes unchanged
  // into both its counter and its bar.
  dialog.Step(2, 4);
  EXPECT_EQ(TextOf(dialog, kPageCounter), "5 of9");
  EXPECT_EQ(TextOf(dialog, kFileCounter), "2 of3");
  EXPECT_EQ(BarOf(dialog, kPageBar)->maximum(), 9);
  EXPECT_EQ(BarOf(dialog, kPageBar)->value(), 4);
  EXPECT_EQ(BarOf(dialog, kFileBar)->maximum(), 3);
  EXPECT_EQ(BarOf(dialog, kFileBar)->value(), 2);

  // The automation run's file counter stays at file 0.
  dialog.Step(0, 0);
  EXPECT_EQ(TextOf(dialog, kFileCounter), "0 of3");
  EXPECT_EQ(TextOf(dialog, kPageCounter), "1 of9");
}

TEST_F(ProgressDialogs, TheDialogsOpenWithTheirTemplateTexts) {
  BatchProgressDialog batch;
  EXPECT_EQ(TextOf(batch, kBatchCaption), "<Set dynamically>");
  EXPECT_EQ(TextOf(batch, kFileCounter), "1 of 99");
  EXPECT_EQ(TextOf(batch, kPageCounter), "1 of 99");
  std::vector<std::string> labels;
  for (const QLabel* label : WidgetOf(batch.Window())->findChildren<QLabel*>()) {
    // The picture is a label as well, so it is told apart by its pixmap and kept out of the list
    // of texts.
    if (label->pixmap().isNull())
      labels.push_back(label->text().toStdString());
    else
      EXPECT_EQ(label->pixmap().size(), QSize(32, 32));
  }
  const std::vector<std::string> batchLabels = {
      "Batch Mode", "<Set dynamically>", "File:", "1 of 99", "Page:", "1 of 99"};
  // The comparison includes the order, so moving a control within the dialog's child list fails
  // here too.
  EXPECT_EQ(labels, batchLabels);
  EXPECT_EQ(qobject_cast<QPushButton*>(WidgetOf(batch.GetDlgItem(IDCANCEL)))->text(), "Cancel");
  EXPECT_EQ(batch.TemplateId(), 147);

  DocumentProgressDialog document;
  EXPECT_EQ(TextOf(document, kDocumentCaption), "<Set dynamically>");
  EXPECT_EQ(TextOf(document, kDocumentCounter), "1 of 99");
  EXPECT_EQ(qobject_cast<QPushButton*>(WidgetOf(document.GetDlgItem(IDCANCEL)))->text(), "Cancel");
  EXPECT_EQ(document.TemplateId(), 146);
}

TEST_F(ProgressDialogs, TotalsAboveTheBarsRangeWrapModulo65536) {
  struct Case {
    long total;
    int rangeEnd;
  };
  // The range keeps the low 16 bits of the total: 65548 becomes 12, 131077 becomes 5, and 65536
  // becomes 0. 65535 is the largest total that comes through unchanged.
  const Case cases[] = {{65535, 65535}, {65536 + 12, 12}, {2 * 65536 + 5, 5}, {65536, 0}, {7, 7}};
  for (const Case c : cases) {
    SCOPED_TRACE(c.total);
    DocumentProgressDialog document;
    document.Start("x", c.total);
    BatchProgressDialog batch;
    batch.Start("x", c.total, c.total);
    for (HWND bar : {document.GetDlgItem(kDocumentBar), batch.GetDlgItem(kFileBar), batch.GetDlgItem(kPageBar)}) {
      int lower = -1;
      int upper = -1;
      CProgressCtrl(bar).GetRange(lower, upper);
      EXPECT_EQ(lower, 0);
      EXPECT_EQ(upper, c.rangeEnd);
      auto* shown = qobject_cast<QProgressBar*>(WidgetOf(bar));
      // For a total of 65536 the range is 0 to 0, which Qt treats as a busy indicator, so the
      // widget's own maximum is not compared; GetRange above has checked the wrapped range.
      if (c.rangeEnd > 0) {
        EXPECT_EQ(shown->maximum(), c.rangeEnd);
      }
      EXPECT_EQ(shown->value(), shown->minimum());
    }
    // The counter shows the whole total; the bar stops at the end of its
    // range.
    document.Step(c.total - 1);
    EXPECT_EQ(TextOf(document, kDocumentCounter), std::to_string(c.total) + " of  " + std::to_string(c.total));
    // With 65548 pages the last step asks for position 65547 and the bar holds at 12; with 7 pages
    // it asks for 6 and gets it.
    EXPECT_EQ(CProgressCtrl(document.GetDlgItem(kDocumentBar)).GetPos(), std::min<long>(c.total - 1, c.rangeEnd));
  }
}

// What every progress dialog is right after construction, before anything
// has run the event loop.
void ExpectOpened(const ProgressDialog& dialog, const PaintLog& paints, const viewer::Host& host) {
  QWidget* window = WidgetOf(dialog.Window());
  // A fatal assertion in a helper leaves the helper, not the test that called it.
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->windowHandle()->isExposed());
  // No event loop has run yet, so a paint counted here was made while the dialog was being
  // constructed.
  EXPECT_GT(paints.PaintsOf(dialog.Window()), 0);
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  // The window type is a bit pattern shared between several types, so it is masked out and
  // compared whole instead of tested as a flag.
  EXPECT_EQ(window->windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
  EXPECT_FALSE(window->isModal());
  // No window was active: no owner, centred on the screen.
  EXPECT_EQ(window->parentWidget(), nullptr);
  const QRect work = window->screen()->availableGeometry();
  EXPECT_EQ(window->geometry().x(), work.x() + (work.width() - window->width()) / 2);
  EXPECT_EQ(window->geometry().y(), work.y() + (work.height() - window->height()) / 2);
  EXPECT_EQ(host.ModelessDialogs().count(dialog.Window()), 1u);
  EXPECT_FALSE(dialog.IsCancelled());
}

TEST_F(ProgressDialogs, ADialogOpensCentredShownPaintedAndHandedToTheHost) {
  PaintLog paints;
  int documentHeight = 0;
  {
    // Each dialog has its own scope. With the first still open and active, the second would be
    // owned by it and centred over it, and the checks for no owner and for the screen's centre
    // would fail.
    DocumentProgressDialog document;
    ExpectOpened(document, paints, host_);
    documentHeight = WidgetOf(document.Window())->height();
  }
  {
    BatchProgressDialog batch;
    ExpectOpened(batch, paints, host_);
    // 137 dialog units high against 102.
    EXPECT_GT(WidgetOf(batch.Window())->height(), documentHeight);
  }
  EXPECT_EQ(WinCalls::registered, 2);
  EXPECT_EQ(WinCalls::unregistered, 2);
}

TEST_F(ProgressDialogs, TheActiveWindowOwnsTheDialogAndItIsCentredOverIt) {
  QWidget main;
  main.setGeometry(40, 50, 640, 480);
  main.show();
  main.activateWindow();
  // Activation arrives through events, so it is waited for, with a limit so that a platform that
  // does not activate windows fails the assertion below instead of hanging.
  for (int pass = 0; pass < 20 && QApplication::activeWindow() != &main; ++pass) Drain();
  ASSERT_EQ(QApplication::activeWindow(), &main);

  DocumentProgressDialog dialog;
  QWidget* window = WidgetOf(dialog.Window());
  EXPECT_EQ(window->parentWidget(), &main);
  const QRect over = main.frameGeometry();
  EXPECT_EQ(window->geometry().x(), over.x() + (over.width() - window->width()) / 2);
  EXPECT_EQ(window->geometry().y(), over.y() + (over.height() - window->height()) / 2);
}

// On Qt's minimal platform (the headless viewer's) a dialog is shown,
// exposed and handed over as anywhere and its texts and bars follow the
// run, but nothing paints it: no pixel of it would reach anyone. The
// dialogs.minimal test runs this program on that platform.
TEST_F(ProgressDialogs, OnTheMinimalPlatformADialogIsShownButNeverPainted) {
  if (QGuiApplication::platformName() != QLatin1String("minimal"))
    GTEST_SKIP() << "runs on the minimal platform only (the test dialogs.minimal.ProgressDialogs)";
  PaintLog paints;
  BatchProgressDialog dialog;
  dialog.Start("Exporting to TIFF G4...", 1, 3);
  for (long page = 0; page < 3; ++page) {
    dialog.Step(0, page);
    EXPECT_FALSE(PollCancel(dialog));
  }
  // Gives any pending paint its chance to arrive, so that the zero count at the end means
  // something.
  Drain();
  QWidget* window = WidgetOf(dialog.Window());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->windowHandle()->isExposed());
  EXPECT_TRUE(HandedOver(dialog.Window()));
  EXPECT_EQ(TextOf(dialog, kBatchCaption), "Exporting to TIFF G4...");
  EXPECT_EQ(TextOf(dialog, kPageCounter), "3 of3");
  EXPECT_EQ(BarOf(dialog, kPageBar)->value(), 2);
  EXPECT_EQ(paints.PaintsOf(dialog.Window()), 0);
}

TEST_F(ProgressDialogs, CloseWithdrawsFromTheHostAndDestroysTheWindowOnce) {
  BatchProgressDialog dialog;
  const HWND window = dialog.Window();
  // A QPointer turns null when its widget is destroyed. It shows that Close frees the window
  // immediately, without an event loop, unlike a cancel.
  QPointer<QWidget> widget = WidgetOf(window);
  ASSERT_TRUE(HandedOver(window));
  dialog.Close();
  EXPECT_EQ(dialog.Window(), nullptr);
  EXPECT_TRUE(widget.isNull());
  EXPECT_FALSE(HandedOver(window));
  EXPECT_EQ(WinCalls::unregistered, 1);
  // No window: cancelled, as far as the run can tell.
  EXPECT_TRUE(dialog.IsCancelled());
  // The second Close finds no window and must not withdraw from the host again.
  dialog.Close();
  EXPECT_EQ(WinCalls::unregistered, 1);

  // Deleting an open dialog closes it first.
  HWND deletedWindow = nullptr;
  {
    DocumentProgressDialog deleted;
    deletedWindow = deleted.Window();
    ASSERT_TRUE(HandedOver(deletedWindow));
  }
  EXPECT_FALSE(HandedOver(deletedWindow));
  EXPECT_EQ(WinCalls::unregistered, 2);
  EXPECT_TRUE(host_.ModelessDialogs().empty());
}

TEST_F(ProgressDialogs, ACancelClickTakesEffectAtTheSecondPollAndRemovesTheWindowAtOnce) {
  DocumentProgressDialog dialog;
  dialog.Start("Exporting to BMP... ", 5);
  const HWND window = dialog.Window();
  QPointer<QWidget> widget = WidgetOf(window);
  // The click is queued, not carried out: nothing happens to the dialog until a poll dispatches
  // it.
  framework::PostClick(dialog.GetDlgItem(IDCANCEL));

  // The press, then the release: one message per page.
  dialog.Step(0);
  EXPECT_FALSE(PollCancel(dialog));
  EXPECT_FALSE(dialog.IsCancelled());
  dialog.Step(1);
  EXPECT_TRUE(PollCancel(dialog));

  EXPECT_EQ(dialog.Window(), nullptr);
  // The widget is hidden and withdrawn but still exists at this point, since a cancel leaves its
  // deletion to the event loop.
  ASSERT_FALSE(widget.isNull());
  EXPECT_FALSE(widget->isVisible());
  EXPECT_FALSE(HandedOver(window));
  EXPECT_EQ(WinCalls::unregistered, 1);
  EXPECT_TRUE(dialog.IsCancelled());

  // A later Close does not touch the host.
  dialog.Close();
  EXPECT_EQ(WinCalls::unregistered, 1);
  EXPECT_TRUE(dialog.IsCancelled());
  // The window is freed once Qt delivers events again.
  Drain();
  EXPECT_TRUE(widget.isNull());
}

TEST_F(ProgressDialogs, CancelPostedByTheOpenHookReachesTheRun) {
  int opened = 0;
  // The hook runs inside the dialog's constructor, so the click is already queued when the run
  // begins.
  framework::SetDialogOpenHook([&](CDialog& open) {
    ++opened;
    EXPECT_EQ(open.TemplateId(), 147);
    framework::PostClick(open.GetDlgItem(IDCANCEL));
  });
  BatchProgressDialog dialog;
  dialog.Start("Exporting to TIFF G4...", 1, 50);
  EXPECT_EQ(opened, 1);
  ASSERT_TRUE(HandedOver(dialog.Window()));
  int pages = 0;
  while (pages < 50) {
    dialog.Step(0, pages);
    ++pages;
    if (PollCancel(dialog)) break;
  }
  // The press is taken after the first page and the release after the second, so two of the 50
  // pages are stepped through before the run stops.
  EXPECT_EQ(pages, 2);
  EXPECT_TRUE(dialog.IsCancelled());
  EXPECT_TRUE(host_.ModelessDialogs().empty());
}

TEST_F(ProgressDialogs, CancelPressedWhileOpeningLeavesNothingWithTheHost) {
  framework::SetDialogOpenHook(
      [](CDialog& open) { qobject_cast<QPushButton*>(WidgetOf(open.GetDlgItem(IDCANCEL)))->click(); });
  DocumentProgressDialog dialog;
  EXPECT_EQ(dialog.Window(), nullptr);
  EXPECT_TRUE(dialog.IsCancelled());
  EXPECT_EQ(WinCalls::registered, 0);
  EXPECT_EQ(WinCalls::unregistered, 0);
  dialog.Close();
  EXPECT_EQ(WinCalls::unregistered, 0);
}

TEST_F(ProgressDialogs, EscapeGivenToTheHandedOverDialogCancels) {
  BatchProgressDialog dialog;
  // The queue takes ownership of the event. A key press is a single message, so one poll is enough
  // here where a mouse click needs two.
  QCoreApplication::postEvent(WidgetOf(dialog.Window()),
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  EXPECT_TRUE(PollCancel(dialog));
  EXPECT_EQ(WinCalls::unregistered, 1);
}

TEST_F(ProgressDialogs, InputForOtherWindowsWaitsUntilTheRunReturns) {
  QWidget main;
  main.setGeometry(40, 50, 300, 200);
  auto* menuButton = new QPushButton("Export", &main);
  menuButton->setGeometry(10, 10, 80, 30);
  int menuClicks = 0;
  QObject::connect(menuButton, &QPushButton::clicked, [&] { ++menuClicks; });
  main.show();
  // Clears the events of showing the main window, so that the posted click is what waits in the
  // queue afterwards.
  Drain();

  DocumentProgressDialog dialog;
  dialog.Start("Exporting to JPEG... ", 20);
  // This goes to a window other than the dialog, and the poll filters by the dialog's window.
  // Twenty polls must leave it queued; it is delivered by the Drain after Close.
  framework::PostClick(reinterpret_cast<HWND>(menuButton));
  for (long page = 0; page < 20; ++page) {
    dialog.Step(page);
    EXPECT_FALSE(PollCancel(dialog));
  }
  EXPECT_EQ(menuClicks, 0);
  dialog.Close();
  Drain();
  EXPECT_EQ(menuClicks, 1);
}

TEST_F(ProgressDialogs, OnceTheWindowIsGoneThePollTakesAnyWindowsMessage) {
  QWidget other;
  other.show();
  // Empties the queue first, so that the key press posted below is the message the poll finds.
  Drain();
  DocumentProgressDialog dialog;
  dialog.Close();
  QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
  // Window() is null after Close, which removes the filter: the poll takes the other window's key
  // press and then reports the dialog as cancelled.
  EXPECT_TRUE(PollCancel(dialog));
  MSG msg{};
  // The queue is empty, so the poll removed the key press and did not merely look at it.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(ProgressDialogs, TheControlsLieInsideTheDialogWithoutOverlapping) {
  DocumentProgressDialog document;
  BatchProgressDialog batch;
  for (const ProgressDialog* dialog :
       {static_cast<const ProgressDialog*>(&document), static_cast<const ProgressDialog*>(&batch)}) {
    QWidget* window = WidgetOf(dialog->Window());
    QList<QWidget*> controls = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // The batch dialog, opened second, is owned by the active document
    // dialog: a window of its own, not a control.
    controls.removeIf([](const QWidget* child) { return child->isWindow(); });
    ASSERT_GE(controls.size(), 5);
    for (qsizetype i = 0; i < controls.size(); ++i) {
      EXPECT_TRUE(window->rect().contains(controls[i]->geometry())) << i;
      // Starting at i + 1 compares each pair once and no control with itself.
      for (qsizetype j = i + 1; j < controls.size(); ++j)
        EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry())) << i << " " << j;
    }
  }
}

// Grabs a dialog as the offscreen platform draws it, keeps it as a PNG in
// the build folder (for a look), and returns it.
QImage Screenshot(const ProgressDialog& dialog, const char* name) {
  // RGB32 has no transparency, so the colour tests below read plain red, green and blue.
  const QImage image = WidgetOf(dialog.Window())->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
  QDir().mkpath(folder);
  image.save(folder + "/" + name + ".png");
  return image;
}

// How many pixels of a rectangle pass a test.
template <class Test>
int PixelsWhere(const QImage& image, const QRect& area, Test test) {
  int count = 0;
  // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
  // inclusive comparisons.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) count += test(image.pixelColor(x, y)) ? 1 : 0;
  }
  return count;
}

// The bar's chunk is drawn in shades of the highlight colour, blue here.
bool IsBluish(QColor pixel) { return pixel.blue() > pixel.red() + 60; }
bool IsDark(QColor pixel) { return pixel.lightness() < 110; }
bool IsArrowBlue(QColor pixel) {
  // The three channel differences are added up: (35, 85, 200) is 4 + 6 + 9 = 19 away from (31, 79,
  // 191) and passes, while being 24 off in one channel alone does not.
  return std::abs(pixel.red() - 0x1F) + std::abs(pixel.green() - 0x4F) + std::abs(pixel.blue() - 0xBF) < 24;
}

TEST_F(ProgressDialogs, TheScreenshotsShowTheBarsFilledAsFarAsTheyStand) {
  DocumentProgressDialog document;
  document.Start("Exporting to TIFF LZW... ", 12);
  document.Step(5);
  BatchProgressDialog batch;
  batch.Start("Exporting to TIFF G4...", 3, 9);
  batch.Step(2, 4);

  struct Bar {
    const ProgressDialog* dialog;
    int id;
    // The bar's value over its maximum, matching the Step calls above.
    double filled;
    const char* name;
  };
  const QImage documentImage = Screenshot(document, "document_progress_dialog");
  const QImage batchImage = Screenshot(batch, "batch_progress_dialog");
  for (const Bar& bar : {Bar{&document, kDocumentBar, 5.0 / 12, "pages"}, Bar{&batch, kPageBar, 4.0 / 9, "pages"},
                         Bar{&batch, kFileBar, 2.0 / 3, "files"}}) {
    SCOPED_TRACE(bar.name);
    const QImage& image = bar.dialog == &document ? documentImage : batchImage;
    // Two pixels are trimmed on each side to leave out the bar's frame. The geometry is relative
    // to the dialog, as the picture is.
    const QRect area = WidgetOf(bar.dialog->GetDlgItem(bar.id))->geometry().adjusted(2, 2, -2, -2);
    const int split = area.left() + static_cast<int>(area.width() * bar.filled);
    // Four pixels on each side of the split are left out, so rounding at the chunk's edge does not
    // matter. For a left of 10, a width of 240 and 5/12 filled, the split is 110: columns 10 to
    // 105 must be filled and 114 to 248 empty.
    const QRect done(area.left(), area.top(), split - area.left() - 4, area.height());
    const QRect toDo(split + 4, area.top(), area.right() - split - 4, area.height());
    // A tenth may differ, which leaves room for lighter shades in the chunk; the empty part allows
    // no bluish pixel at all.
    EXPECT_GT(PixelsWhere(image, done, IsBluish), done.width() * done.height() * 9 / 10);
    EXPECT_EQ(PixelsWhere(image, toDo, IsBluish), 0);
  }
  // The batch dialog's picture: its arrow's blue, top left.
  EXPECT_GT(PixelsWhere(batchImage, QRect(0, 0, batchImage.width() / 4, batchImage.height() / 3), IsArrowBlue), 20);
  // Text is drawn: dark pixels where the counters stand.
  for (const auto& [dialog, counter] : {std::pair<const ProgressDialog*, int>{&document, kDocumentCounter},
                                        std::pair<const ProgressDialog*, int>{&batch, kPageCounter}}) {
    const QImage& image = dialog == &document ? documentImage : batchImage;
    // A low threshold that shows something is drawn there; the wording of the counters is checked
    // through TextOf in the tests above.
    EXPECT_GT(PixelsWhere(image, WidgetOf(dialog->GetDlgItem(counter))->geometry(), IsDark), 20);
  }
}

}  // namespace
