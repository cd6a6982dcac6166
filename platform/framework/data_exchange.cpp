/*
 * Moves values between a dialog's controls and variables: into the variables when
 * m_bSaveAndValidate is set, into the controls otherwise. The functions of one pass share a
 * CDataExchange, which remembers the control prepared last and whether a step has failed. After a
 * failure each later function returns at once, so the first bad field keeps the focus and later
 * variables keep their values.
 */
#include "platform/framework/data_exchange.h"

#include <QLineEdit>
#include <QWidget>
#include <cctype>
#include <climits>
#include <string_view>

#include "platform/framework/application.h"
#include "platform/framework/button.h"
#include "platform/framework/combo_box.h"
#include "platform/framework/dialog_window_impl.h"

namespace {

constexpr char kParseIntegerText[] = "Please enter an integer.";
constexpr char kIntegerRangeText[] = "Please enter an integer between %1 and %2.";

// The framework's message of a failed check.
void ShowCheckMessage(const std::string& text) { ::AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION); }

// "%1" and "%2" of a message replaced by two texts.
std::string FormatTwo(std::string_view format, const std::string& first, const std::string& second) {
  std::string text;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == '1' || format[i + 1] == '2')) {
      // Inserted text is not scanned again, so a "%2" inside the first text would stay as it is.
      text += format[i + 1] == '1' ? first : second;
      ++i;
    } else {
      text += format[i];
    }
  }
  return text;
}

// The cast matters because std::isspace is undefined for negative values other than EOF, which a
// plain char can hold.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A decimal integer with white space around it, held to the int range;
// false for any other text.
bool ParseInteger(std::string_view text, int& value) {
  size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  bool negative = false;
  // The sign must touch its digits: "- 5" fails below, as no digit follows the minus.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const size_t digitsStart = at;
  long long magnitude = 0;
  // Past this the value is held anyway; it keeps the sum from overflowing.
  constexpr long long kHeld = static_cast<long long>(INT_MAX) + 1;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    // Once the magnitude exceeds 2147483648 further digits are skipped but still consumed, so
    // "99999999999" stops growing at 9999999999 and ends as INT_MAX.
    if (magnitude <= kHeld) magnitude = magnitude * 10 + (text[at] - '0');
    ++at;
  }
  // Both failing returns come before value is assigned, so the caller's number survives bad text.
  if (at == digitsStart) return false;
  while (at < text.size() && IsSpace(text[at])) ++at;
  if (at != text.size()) return false;
  const long long signedValue = negative ? -magnitude : magnitude;
  value = static_cast<int>(signedValue < INT_MIN ? INT_MIN : signedValue > INT_MAX ? INT_MAX : signedValue);
  return true;
}

}  // namespace

CDataExchange::CDataExchange(CDialog* dialog, BOOL saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

HWND CDataExchange::PrepareCtrl(int id) {
  lastControl_ = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
  lastIsEdit_ = false;
  return lastControl_;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  // PrepareCtrl clears the edit flag, so the flag has to be set after this call.
  PrepareCtrl(id);
  lastIsEdit_ = true;
  return lastControl_;
}

// Acts on the control prepared last, so a DDV check must follow the DDX call of its own field
// before another control is prepared.
void CDataExchange::Fail() {
  failed_ = true;
  auto* control = reinterpret_cast<QWidget*>(lastControl_);
  if (!control) return;
  control->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(control); edit && lastIsEdit_) edit->selectAll();
}

void DDX_CBString(CDataExchange* pDX, int id, std::string& value) {
  if (pDX->Failed()) return;
  CComboBox list(pDX->PrepareCtrl(id));
  if (pDX->m_bSaveAndValidate) {
    // Without a selection the index is CB_ERR, for which GetLBText gives an empty text.
    value = list.GetLBText(list.GetCurSel());
  } else if (list.SelectString(CB_ERR, value.c_str()) == CB_ERR) {
    // SelectString leaves the selection alone when nothing matches, so the old one is cleared
    // here.
    list.SetCurSel(CB_ERR);
  }
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
  if (pDX->Failed()) return;
  CButton box(pDX->PrepareCtrl(id));
  // Saving knows two results only: a partly checked box gives 1, although a value of 2 can be
  // shown.
  if (pDX->m_bSaveAndValidate)
    value = box.GetCheck() == BST_UNCHECKED ? 0 : 1;
  else
    box.SetCheck(value >= BST_UNCHECKED && value <= BST_INDETERMINATE ? value : BST_UNCHECKED);
}

void DDX_Radio(CDataExchange* pDX, int id, int& value) {
  if (pDX->Failed()) return;
  HWND first = pDX->PrepareCtrl(id);
  // The dialog's window is the QWidget that its handle is the address of.
  auto* window = dynamic_cast<framework::DialogWindow*>(reinterpret_cast<QWidget*>(pDX->m_pDlgWnd->GetSafeHwnd()));
  if (!window) return;
  const std::vector<QAbstractButton*> group = window->RadioGroupFrom(reinterpret_cast<QWidget*>(first));
  // Stays -1 if no button of the group is checked; otherwise value becomes the 0-based position, 2
  // for the third button.
  if (pDX->m_bSaveAndValidate) value = -1;
  for (size_t position = 0; position < group.size(); ++position) {
    if (pDX->m_bSaveAndValidate) {
      if (group[position]->isChecked()) value = static_cast<int>(position);
    } else {
      group[position]->setChecked(static_cast<int>(position) == value);
    }
  }
}

void DDX_Text(CDataExchange* pDX, int id, int& value) {
  if (pDX->Failed()) return;
  // The handle is not used here; the call records the control so that Fail can focus it and select
  // its text.
  pDX->PrepareEditCtrl(id);
  if (!pDX->m_bSaveAndValidate) {
    pDX->m_pDlgWnd->SetDlgItemText(id, std::to_string(value).c_str());
    return;
  }
  // A number beyond the int range is held to its nearest end and accepted, so only a following
  // DDV_MinMaxInt can turn it down.
  if (!ParseInteger(pDX->m_pDlgWnd->GetDlgItemText(id), value)) {
    ShowCheckMessage(kParseIntegerText);
    pDX->Fail();
  }
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minimum, int maximum) {
  // Limits are checked only while saving, and both ends count as valid.
  if (pDX->Failed() || !pDX->m_bSaveAndValidate) return;
  if (value >= minimum && value <= maximum) return;
  ShowCheckMessage(FormatTwo(kIntegerRangeText, std::to_string(minimum), std::to_string(maximum)));
  pDX->Fail();
}
