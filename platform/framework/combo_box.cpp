/*
 * Drives a dialog's drop-down list through its handle, with the items and the selection held in
 * the Qt widget alone. Qt's index of -1 for no selection has the same value as CB_ERR, so indexes
 * pass through unconverted.
 */
#include "platform/framework/combo_box.h"

#include "platform/framework/combo_box_impl.h"

namespace {

framework::ComboBox* ListOf(HWND handle) {
  return dynamic_cast<framework::ComboBox*>(reinterpret_cast<QWidget*>(handle));
}

QString TextOf(LPCSTR text) { return text ? QString::fromUtf8(text) : QString(); }

}  // namespace

int CComboBox::AddString(LPCSTR text) {
  framework::ComboBox* list = ListOf(m_hWnd);
  if (!list) return CB_ERR;
  const QString item = TextOf(text);
  int index = list->count();
  if (list->Sorted()) {
    // Walks past items that sort before the new one or equal it: adding "b" to "A", "B", "c" stops
    // at index 2.
    index = 0;
    while (index < list->count() && list->itemText(index).compare(item, Qt::CaseInsensitive) <= 0) ++index;
  }
  // Adding an item selects nothing, as the control's own list does.
  const int selected = list->currentIndex();
  list->insertItem(index, item);
  // Qt selects the first item added to an empty combo box, so the old selection is set again,
  // moved by one if the new item went in at or before it. With item 2 selected, an insert at 1
  // makes it 3 and an insert at 3 leaves it at 2.
  list->setCurrentIndex(selected < 0 ? -1 : selected + (selected >= index ? 1 : 0));
  return index;
}

void CComboBox::ResetContent() {
  if (framework::ComboBox* list = ListOf(m_hWnd)) list->clear();
}

int CComboBox::GetCount() const {
  const framework::ComboBox* list = ListOf(m_hWnd);
  return list ? list->count() : CB_ERR;
}

int CComboBox::GetCurSel() const {
  const framework::ComboBox* list = ListOf(m_hWnd);
  return list && list->currentIndex() >= 0 ? list->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index) {
  framework::ComboBox* list = ListOf(m_hWnd);
  if (!list) return CB_ERR;
  if (index < 0 || index >= list->count()) {
    list->setCurrentIndex(-1);
    return CB_ERR;
  }
  list->setCurrentIndex(index);
  return index;
}

std::string CComboBox::GetLBText(int index) const {
  const framework::ComboBox* list = ListOf(m_hWnd);
  if (!list || index < 0 || index >= list->count()) return {};
  return list->itemText(index).toStdString();
}

int CComboBox::FindString(int startAfter, LPCSTR prefix) const {
  const framework::ComboBox* list = ListOf(m_hWnd);
  if (!list) return CB_ERR;
  const int count = list->count();
  const int first = startAfter < 0 || startAfter >= count ? 0 : startAfter + 1;
  const QString wanted = TextOf(prefix);
  for (int step = 0; step < count; ++step) {
    // The modulo wraps the search: with 4 items and startAfter 2 the order is 3, 0, 1, 2, so the
    // start item is tried last. An empty list never gets here, which rules out a division by zero.
    const int index = (first + step) % count;
    if (list->itemText(index).startsWith(wanted, Qt::CaseInsensitive)) return index;
  }
  return CB_ERR;
}

int CComboBox::SelectString(int startAfter, LPCSTR prefix) {
  const int found = FindString(startAfter, prefix);
  if (found != CB_ERR) SetCurSel(found);
  return found;
}
