// The AcroView table: alerts, document views and their page views,
// cursors and the menubar model. None of these entries raises.
#include <QApplication>
#include <QCursor>
#include <algorithm>
#include <cmath>

#include "platform/viewer/alert.h"
#include "platform/viewer/host_impl.h"
#include "platform/win32/message_box.h"

namespace viewer {

// A document has at most one view: opening it again returns the same one and makes it active.
// Views are held through unique_ptr, so a view's address, which is also its handle, stays the same
// when the vector grows.
View* HostState::OpenView(Document* doc) {
  if (!doc->view) {
    views.push_back(std::make_unique<View>());
    View* view = views.back().get();
    view->doc = doc;
    view->pageView.view = view;
    doc->view = view;
  }
  activeView = doc->view;
  if (activeViewListener) activeViewListener();
  return doc->view;
}

// The document's link to the view and its open flag are cleared before DropIfUnused gets the
// document, and doc is not touched after that call. The erase then destroys the view.
void HostState::CloseView(View* view) {
  Document* doc = view->doc;
  doc->view = nullptr;
  doc->open = false;
  DropIfUnused(doc);
  views.erase(std::remove_if(views.begin(), views.end(), [view](const auto& v) { return v.get() == view; }),
              views.end());
  // The view is gone by now: its pointer is only compared, not followed. The last view in the list
  // takes over when the active one closes; closing another leaves the active view as it was.
  if (activeView == view) activeView = views.empty() ? nullptr : views.back().get();
  if (activeViewListener) activeViewListener();
}

// On failure returns null, with the message in *error when the caller gave one. A page number out
// of range is clamped: with 5 pages, 9 shows page 4 and -1 shows page 0.
AVDoc Host::OpenDocumentView(const std::string& path, ASFixed zoom, int pageNum, std::string* error,
                             const char* password, bool* needsPassword) {
  Document* doc = nullptr;
  std::string message;
  if (state_->OpenDocument(path.c_str(), &doc, &message, password, needsPassword) != 0) {
    if (error) *error = message;
    return nullptr;
  }
  View* view = state_->OpenView(doc);
  // A zoom of 0 or less is ignored by SetZoom, so the view keeps the zoom it had.
  SetZoom(reinterpret_cast<AVPageView>(&view->pageView), zoom);
  // A document without pages shows page 0, which it does not have.
  view->pageView.pageNum = std::clamp(pageNum, 0, std::max(doc->pageCount - 1, 0));
  // OpenView has called the listener already, but before the zoom and the page were set; this call
  // lets it see both.
  if (state_->activeViewListener) state_->activeViewListener();
  return reinterpret_cast<AVDoc>(view);
}

// An empty function turns the notices off, as it is tested before each call.
void Host::SetActiveViewListener(std::function<void()> listener) { state_->activeViewListener = std::move(listener); }

std::vector<AVDoc> Host::Views() const {
  std::vector<AVDoc> views;
  for (const auto& view : state_->views) views.push_back(reinterpret_cast<AVDoc>(view.get()));
  return views;
}

// Null clears the active view, while a handle LookupView does not find changes nothing. The
// listener is not called here, unlike in OpenView and CloseView.
void Host::SetActiveView(AVDoc handle) {
  if (!handle)
    state_->activeView = nullptr;
  else if (View* view = state_->LookupView(handle))
    state_->activeView = view;
}

void Host::CloseDocumentView(AVDoc handle) {
  if (View* view = state_->LookupView(handle)) state_->CloseView(view);
}

void Host::SetZoom(AVPageView handle, ASFixed zoom) {
  PageViewRecord* pageView = state_->LookupPageView(handle);
  if (pageView && zoom > 0) pageView->zoom = zoom;
}

// A number out of range is ignored, not clamped as in OpenDocumentView. A document without pages
// takes no number, not even 0.
void Host::SetPageNum(AVPageView handle, int pageNum) {
  PageViewRecord* pageView = state_->LookupPageView(handle);
  if (pageView && pageNum >= 0 && pageNum < pageView->view->doc->pageCount) pageView->pageNum = pageNum;
}

fz_matrix PageViewMatrix(const fz_rect& box, int rotate, ASFixed zoom) {
  // The page's rotation as the view shows it, then its top-left corner to
  // the origin with y downwards, then the zoom.
  const fz_matrix turn = fz_rotate(static_cast<float>(-rotate));
  const fz_rect shown = fz_transform_rect(box, turn);
  const float scale = static_cast<float>(ASFixedToDouble(zoom));
  // fz_concat applies its left matrix first. For a 612 x 792 box with rotate 90, the turned box
  // spans x 0 to 792 and y -612 to 0, so shown.x0 and shown.y1 are both 0; at zoom 2 the page
  // covers 1584 x 1224 pixels, its unturned bottom-left corner at the origin.
  return fz_concat(fz_concat(turn, fz_make_matrix(1, 0, 0, -1, -shown.x0, shown.y1)), fz_scale(scale, scale));
}

AVDevRect ToDeviceRect(const fz_matrix& toDevice, const fz_rect& rect) {
  const fz_rect r = fz_transform_rect(rect, toDevice);
  AVDevRect device{};
  device.left = static_cast<ASInt32>(std::lround(r.x0));
  device.top = static_cast<ASInt32>(std::lround(r.y0));
  // The size is rounded by itself, not as the difference of two rounded edges, so it does not
  // change with the position. From 10.4 to 20.6 the width 10.2 gives 10, so left is 10 and right
  // 20; rounding the right edge would give 21.
  device.right = device.left + static_cast<ASInt32>(std::lround(r.x1 - r.x0));
  device.bottom = device.top + static_cast<ASInt32>(std::lround(r.y1 - r.y0));
  return device;
}

namespace {

// A std::string must not be built from a null pointer, so null becomes the empty string.
std::string TextOrEmpty(const char* text) { return text ? text : ""; }

// Null buttons are left out and the others move up, so the answer counts the buttons shown: with
// button1 null, a click on button2 answers 1. With all three null, ShowAlert adds its OK.
ASInt32 AVAlertImpl(ASInt32 iconType, const char* message, const char* button1, const char* button2,
                    const char* button3, ASBool beep) noexcept {
  AlertRecord alert;
  alert.iconType = iconType;
  alert.message = TextOrEmpty(message);
  for (const char* button : {button1, button2, button3})
    if (button) alert.buttons.push_back(button);
  alert.beep = beep != 0;
  return ShowAlert(alert);
}

AVDoc AVAppGetActiveDocImpl() noexcept {
  HostState* host = CurrentState();
  return host ? reinterpret_cast<AVDoc>(host->activeView) : nullptr;
}

// The second argument is ignored. A document that has a view already gets that view back, made
// active.
AVDoc AVDocOpenFromPDDocImpl(PDDoc handle, const char*) noexcept {
  HostState* host = CurrentState();
  Document* doc = host ? host->LookupDocument(handle) : nullptr;
  return doc ? reinterpret_cast<AVDoc>(host->OpenView(doc)) : nullptr;
}

PDDoc AVDocGetPDDocImpl(AVDoc handle) noexcept {
  HostState* host = CurrentState();
  View* view = host ? host->LookupView(handle) : nullptr;
  return view ? reinterpret_cast<PDDoc>(view->doc) : nullptr;
}

// The handle points into the View itself, so it ends when the view is closed.
AVPageView AVDocGetPageViewImpl(AVDoc handle) noexcept {
  HostState* host = CurrentState();
  View* view = host ? host->LookupView(handle) : nullptr;
  return view ? reinterpret_cast<AVPageView>(&view->pageView) : nullptr;
}

ASFixed AVPageViewGetZoomImpl(AVPageView handle) noexcept {
  HostState* host = CurrentState();
  PageViewRecord* pageView = host ? host->LookupPageView(handle) : nullptr;
  // 0 means no such view: SetZoom never stores it.
  return pageView ? pageView->zoom : 0;
}

ASInt32 AVPageViewGetPageNumImpl(AVPageView handle) noexcept {
  HostState* host = CurrentState();
  PageViewRecord* pageView = host ? host->LookupPageView(handle) : nullptr;
  // 0 is also the first page's number, so the answer alone does not tell an unknown handle from
  // page 0.
  return pageView ? pageView->pageNum : 0;
}

// A page rectangle in device pixels, in the page view's device space (see
// PageViewMatrix): a one-inch square measures 72 x zoom pixels, rounded,
// wherever it lies.
void AVPageViewRectToDeviceImpl(AVPageView handle, const ASFixedRect* rect, AVDevRect* device) noexcept {
  // With either pointer null nothing is written; an unknown handle leaves *device all zeros.
  if (!rect || !device) return;
  *device = {};
  HostState* host = CurrentState();
  PageViewRecord* pageView = host ? host->LookupPageView(handle) : nullptr;
  if (!pageView) return;
  fz_rect box = fz_make_rect(0, 0, 0, 0);
  int rotate = 0;
  Page* page = nullptr;
  // The box and rotation are copied so that the page can be released at once. If it cannot be
  // acquired, the empty box and rotation 0 stay, and the rectangle is still flipped and scaled.
  if (host->AcquirePage(pageView->view->doc, pageView->pageNum, &page) == 0) {
    box = page->box;
    rotate = page->rotate;
    host->ReleasePage(page);
  }
  // The corners may come in either order, but a MuPDF rectangle needs its smaller coordinates
  // first. On an unrotated 612 x 792 page at zoom 1.5, the square from (72, 72) to (144, 144)
  // becomes left 108, top 972, right 216, bottom 1080.
  const fz_rect r = fz_make_rect(static_cast<float>(ASFixedToDouble(std::min(rect->left, rect->right))),
                                 static_cast<float>(ASFixedToDouble(std::min(rect->bottom, rect->top))),
                                 static_cast<float>(ASFixedToDouble(std::max(rect->left, rect->right))),
                                 static_cast<float>(ASFixedToDouble(std::max(rect->bottom, rect->top))));
  *device = ToDeviceRect(PageViewMatrix(box, rotate, pageView->zoom), r);
}

// The handle is the address of the host's waitCursor member and serves only as a mark to compare.
// Other ids give null, which AVSysSetCursorImpl takes as the arrow.
AVCursor AVSysGetStandardCursorImpl(ASInt32 cursorId) noexcept {
  HostState* host = CurrentState();
  return host && cursorId == kWaitCursorId ? reinterpret_cast<AVCursor>(&host->waitCursor) : nullptr;
}

// Any cursor but the wait cursor (null included) is the arrow. On a screen
// the wait cursor is Qt's override cursor; headless it is only recorded.
void AVSysSetCursorImpl(AVCursor cursor) noexcept {
  HostState* host = CurrentState();
  if (!host) return;
  const bool wait = cursor && cursor == reinterpret_cast<AVCursor>(&host->waitCursor);
  host->currentCursor = wait ? cursor : nullptr;
  // Qt keeps override cursors on a stack, so each set needs exactly one restore. Acting only on a
  // change means two wait cursors in a row push one entry, and the next arrow removes it.
  if (win32::IsHeadless() || wait == host->overrideCursorShown) return;
  if (wait)
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  else
    QApplication::restoreOverrideCursor();
  host->overrideCursorShown = wait;
}

AVMenubar AVAppGetMenubarImpl() noexcept {
  HostState* host = CurrentState();
  return host ? reinterpret_cast<AVMenubar>(&host->menubar) : nullptr;
}

// The host has one menubar, so its address is the one handle accepted.
Menubar* LookupMenubar(HostState* host, AVMenubar handle) {
  return host && handle == reinterpret_cast<AVMenubar>(&host->menubar) ? &host->menubar : nullptr;
}

// The handle is checked with IsMenu before callers read through the pointer; without a host, or
// for a menu the menubar does not know, the result is null.
Menu* LookupMenu(HostState* host, AVMenu handle) {
  Menu* menu = reinterpret_cast<Menu*>(handle);
  return host && host->menubar.IsMenu(menu) ? menu : nullptr;
}

// Does for items what LookupMenu does for menus.
MenuItem* LookupItem(HostState* host, AVMenuItem handle) {
  MenuItem* item = reinterpret_cast<MenuItem*>(handle);
  return host && host->menubar.IsItem(item) ? item : nullptr;
}

// Each menu found counts one more acquisition, which AVMenuReleaseImpl takes back.
AVMenu AVMenubarAcquireMenuByNameImpl(AVMenubar handle, const char* name) noexcept {
  HostState* host = CurrentState();
  Menubar* menubar = LookupMenubar(host, handle);
  Menu* menu = menubar && name ? menubar->FindMenu(name) : nullptr;
  if (menu) menu->acquired++;
  return reinterpret_cast<AVMenu>(menu);
}

// Only lowers the count, and never below 0: a release too many does nothing, and the menu itself
// stays.
void AVMenuReleaseImpl(AVMenu handle) noexcept {
  Menu* menu = LookupMenu(CurrentState(), handle);
  if (menu && menu->acquired > 0) menu->acquired--;
}

// Null for a missing title or name or a submenu the host does not have.
// Long-menus-only, the shortcut, the flags and the icon are not shown.
AVMenuItem AVMenuItemNewImpl(const char* title, const char* name, AVMenu submenu, ASBool, char, ASUns32, void*,
                             ExtensionID owner) noexcept {
  HostState* host = CurrentState();
  if (!host || !title || !name) return nullptr;
  Menu* sub = nullptr;
  // A null submenu is allowed and makes a plain item; one that is given but not found refuses the
  // whole item.
  if (submenu && !(sub = LookupMenu(host, submenu))) return nullptr;
  return reinterpret_cast<AVMenuItem>(host->menubar.NewItem(title, name, sub, owner));
}

void AVMenuItemReleaseImpl(AVMenuItem handle) noexcept {
  HostState* host = CurrentState();
  // LookupItem gives null without a host, so host is not null inside the if.
  if (MenuItem* item = LookupItem(host, handle)) host->menubar.ReleaseItem(item);
}

// The callback comes as a generic pointer and is cast back to its real type, so the plug-in must
// have passed a function of that type. clientData is stored as given.
void AVMenuItemSetExecuteProcImpl(AVMenuItem handle, ASCallback proc, void* clientData) noexcept {
  if (MenuItem* item = LookupItem(CurrentState(), handle)) {
    item->execute = reinterpret_cast<AVExecuteProc>(proc);
    item->executeData = clientData;
  }
}

void AVMenuItemSetComputeEnabledProcImpl(AVMenuItem handle, ASCallback proc, void* clientData) noexcept {
  if (MenuItem* item = LookupItem(CurrentState(), handle)) {
    item->computeEnabled = reinterpret_cast<AVComputeEnabledProc>(proc);
    item->computeEnabledData = clientData;
  }
}

void AVMenuAddMenuItemImpl(AVMenu menuHandle, AVMenuItem itemHandle, ASInt32 position) noexcept {
  HostState* host = CurrentState();
  Menu* menu = LookupMenu(host, menuHandle);
  MenuItem* item = LookupItem(host, itemHandle);
  // An unknown menu or item makes the call do nothing; the position goes to the menubar as given.
  if (menu && item) host->menubar.AddItem(menu, item, position);
}

}  // namespace

// The vector must already be large enough for each selector used here, since indexing does not
// grow it. The casts to the interface's types make the compiler refuse a function whose parameters
// or result differ, which could not be seen once the entries share one type.
void FillAcroViewTable(std::vector<HFTEntry>& t) {
  t[AVAlertSEL] = AsEntry(static_cast<AVAlertProc>(&AVAlertImpl));
  t[AVAppGetActiveDocSEL] = AsEntry(static_cast<AVAppGetActiveDocProc>(&AVAppGetActiveDocImpl));
  t[AVAppGetMenubarSEL] = AsEntry(static_cast<AVAppGetMenubarProc>(&AVAppGetMenubarImpl));
  t[AVDocOpenFromPDDocSEL] = AsEntry(static_cast<AVDocOpenFromPDDocProc>(&AVDocOpenFromPDDocImpl));
  t[AVDocGetPDDocSEL] = AsEntry(static_cast<AVDocGetPDDocProc>(&AVDocGetPDDocImpl));
  t[AVDocGetPageViewSEL] = AsEntry(static_cast<AVDocGetPageViewProc>(&AVDocGetPageViewImpl));
  t[AVMenuReleaseSEL] = AsEntry(static_cast<AVMenuReleaseProc>(&AVMenuReleaseImpl));
  t[AVMenuAddMenuItemSEL] = AsEntry(static_cast<AVMenuAddMenuItemProc>(&AVMenuAddMenuItemImpl));
  t[AVMenubarAcquireMenuByNameSEL] =
      AsEntry(static_cast<AVMenubarAcquireMenuByNameProc>(&AVMenubarAcquireMenuByNameImpl));
  t[AVMenuItemNewSEL] = AsEntry(static_cast<AVMenuItemNewProc>(&AVMenuItemNewImpl));
  t[AVMenuItemReleaseSEL] = AsEntry(static_cast<AVMenuItemReleaseProc>(&AVMenuItemReleaseImpl));
  t[AVMenuItemSetExecuteProcSEL] = AsEntry(static_cast<AVMenuItemSetExecuteProcProc>(&AVMenuItemSetExecuteProcImpl));
  t[AVMenuItemSetComputeEnabledProcSEL] =
      AsEntry(static_cast<AVMenuItemSetComputeEnabledProcProc>(&AVMenuItemSetComputeEnabledProcImpl));
  t[AVPageViewGetZoomSEL] = AsEntry(static_cast<AVPageViewGetZoomProc>(&AVPageViewGetZoomImpl));
  t[AVPageViewGetPageNumSEL] = AsEntry(static_cast<AVPageViewGetPageNumProc>(&AVPageViewGetPageNumImpl));
  t[AVPageViewRectToDeviceSEL] = AsEntry(static_cast<AVPageViewRectToDeviceProc>(&AVPageViewRectToDeviceImpl));
  t[AVSysGetStandardCursorSEL] = AsEntry(static_cast<AVSysGetStandardCursorProc>(&AVSysGetStandardCursorImpl));
  t[AVSysSetCursorSEL] = AsEntry(static_cast<AVSysSetCursorProc>(&AVSysSetCursorImpl));
}

}  // namespace viewer
