#include "platform/viewer/page_widget.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "platform/viewer/host_impl.h"
#include "platform/win32/gdi.h"

namespace viewer {

namespace {

// The side of the square tiles a paint draws, in pixels of the device: a
// tile's bitmap stays at 1 MB (at 32 bits per pixel) whatever the zoom.
constexpr int kTileSize = 512;

// Draws one tile of the page (the device pixels of `tile`) into a bitmap of
// the display's format and fetches it as a picture, as a plug-in fetches a
// drawn page: a 24-bit DIB. False when the page could not be drawn
// completely; *image is what could be drawn (null when nothing could).
bool DrawTile(HostState& host, Page& page, const fz_matrix& toDevice, const QRect& tile, QImage* image) {
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, tile.width(), tile.height());
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ previous = dc && bitmap ? ::SelectObject(dc, bitmap) : nullptr;
  bool complete = false;
  if (previous) {
    const fz_matrix shifted =
        fz_concat(toDevice, fz_translate(static_cast<float>(-tile.x()), static_cast<float>(-tile.y())));
    complete = DrawPageThrough(host, page, dc, shifted, nullptr) == 0;
    ::SelectObject(dc, previous);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = tile.width();
    info.bmiHeader.biHeight = tile.height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const UINT rows = static_cast<UINT>(tile.height());
    // The size query gives the rows' size, padded as DIB rows are.
    std::vector<uint8_t> bits;
    if (::GetDIBits(dc, bitmap, 0, rows, nullptr, &info, DIB_RGB_COLORS) != 0) bits.resize(info.bmiHeader.biSizeImage);
    const size_t stride = bits.size() / rows;
    if (!bits.empty() && ::GetDIBits(dc, bitmap, 0, rows, bits.data(), &info, DIB_RGB_COLORS) == tile.height()) {
      // DIB rows run bottom-up, blue, green, red.
      *image = QImage(tile.width(), tile.height(), QImage::Format_BGR888);
      for (int y = 0; y < tile.height(); ++y)
        std::copy_n(&bits[static_cast<size_t>(tile.height() - 1 - y) * stride], static_cast<size_t>(tile.width()) * 3,
                    image->scanLine(y));
    } else {
      complete = false;
    }
  }
  if (bitmap) ::DeleteObject(bitmap);
  if (dc) ::DeleteDC(dc);
  return complete;
}

}  // namespace

PageWidget::PageWidget(std::function<void()> onDrawFailure, QWidget* parent)
    : QWidget(parent), onDrawFailure_(std::move(onDrawFailure)) {
  setFixedSize(0, 0);
}

PageWidget::~PageWidget() { ReleasePage(); }

void PageWidget::ReleasePage() {
  HostState* host = CurrentState();
  if (Page* page = host ? host->LookupPage(page_) : nullptr) host->ReleasePage(page);
  page_ = nullptr;
}

bool PageWidget::ShowPageView(AVPageView pageView) {
  HostState* host = CurrentState();
  PageViewRecord* record = host ? host->LookupPageView(pageView) : nullptr;
  Document* doc = record ? record->view->doc : nullptr;
  Page* shown = host ? host->LookupPage(page_) : nullptr;
  bool readable = true;
  if (!doc || doc->pageCount == 0) {
    ReleasePage();
  } else if (!shown || shown->doc != doc || shown->number != record->pageNum) {
    // Acquired before the old one goes, so that a page shown again keeps
    // its display list.
    Page* page = nullptr;
    readable = host->AcquirePage(doc, record->pageNum, &page) == 0;
    ReleasePage();
    page_ = readable ? reinterpret_cast<PDPage>(page) : nullptr;
    failureReported_ = false;
  }
  zoom_ = record ? record->zoom : 0;
  Page* page = host ? host->LookupPage(page_) : nullptr;
  const AVDevRect size = page ? ToDeviceRect(PageViewMatrix(page->box, page->rotate, zoom_), page->box) : AVDevRect{};
  setFixedSize(size.right - size.left, size.bottom - size.top);
  update();
  return readable;
}

QSizeF PageWidget::PageSizeInPoints() const {
  HostState* host = CurrentState();
  const Page* page = host ? host->LookupPage(page_) : nullptr;
  if (!page) return {};
  const fz_rect shown = fz_transform_rect(page->box, PageViewMatrix(page->box, page->rotate, fixedOne));
  return {shown.x1 - shown.x0, shown.y1 - shown.y0};
}

void PageWidget::paintEvent(QPaintEvent* event) {
  HostState* host = CurrentState();
  Page* page = host ? host->LookupPage(page_) : nullptr;
  if (!page) return;
  // Drawn in the pixels of the device (twice the widget's at a scale factor
  // of 2), so that text is as crisp as the screen allows; the page view's
  // device space, which the plug-in exports in, stays the widget's.
  const qreal ratio = devicePixelRatioF();
  const fz_matrix toDevice = fz_concat(PageViewMatrix(page->box, page->rotate, zoom_),
                                       fz_scale(static_cast<float>(ratio), static_cast<float>(ratio)));
  const QRect whole(QPoint(0, 0), QSizeF(QSizeF(size()) * ratio).toSize());
  const QRectF shown(event->rect() & rect());
  const QRect exposed = QRectF(shown.topLeft() * ratio, shown.size() * ratio).toAlignedRect() & whole;
  QPainter painter(this);
  bool complete = true;
  for (int y = exposed.top(); y <= exposed.bottom(); y += kTileSize) {
    for (int x = exposed.left(); x <= exposed.right(); x += kTileSize) {
      const QRect tile(x, y, std::min(kTileSize, exposed.right() + 1 - x),
                       std::min(kTileSize, exposed.bottom() + 1 - y));
      QImage image;
      complete = DrawTile(*host, *page, toDevice, tile, &image) && complete;
      if (image.isNull()) continue;
      image.setDevicePixelRatio(ratio);
      painter.drawImage(QPointF(tile.topLeft()) / ratio, image);
    }
  }
  if (!complete && !failureReported_) {
    failureReported_ = true;
    if (onDrawFailure_) onDrawFailure_();
  }
}

}  // namespace viewer
