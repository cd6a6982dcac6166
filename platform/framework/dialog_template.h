// A dialog template: what a dialog resource says, as data in the code of
// the dialog that uses it. Sizes and positions are in dialog units of the
// template's font: a horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its height, so a layout
// keeps its proportions with whatever font the system substitutes.
#pragma once

#include <span>

// The id of a control that nothing refers to (a plain label).
constexpr int IDC_STATIC = -1;

namespace framework {

enum class ControlKind {
  Label,          // static text, left-aligned
  CenteredLabel,  // static text, centred
  Picture,        // a bitmap, at its own size
  ProgressBar,    // a progress bar, range 0..100 until set
  PushButton,     // a push button; IDOK and IDCANCEL reach OnOK and OnCancel
  GroupBox,       // a frame with a title; its text is shown as is, blanks too
  DropDownList,   // a combo box with a drop-down list and no edit field
  RadioButton,    // an automatic radio button: a click checks it in its group
  CheckBox,       // an automatic two-state check box
  Edit,           // a one-line edit field
  Slider,         // a horizontal slider without tick marks, range 0..100
  BitmapButton,   // an owner-drawn button that CBitmapButton draws
};

// Styles of a control, or-ed together.
enum ControlStyle : unsigned {
  kNoStyle = 0,
  // Starts a group: a radio group runs from its first button to the next
  // control that starts a group, and counts radio buttons only.
  kGroup = 1u << 0,
  kHidden = 1u << 1,
  kDisabled = 1u << 2,
  // A drop-down list that keeps its items sorted, letter case aside.
  kSorted = 1u << 3,
  // The button that Enter presses.
  kDefaultButton = 1u << 4,
};

struct ControlTemplate {
  ControlKind kind;
  int id;            // IDC_STATIC, or the id that GetDlgItem finds
  const char* text;  // the initial text (null: none); shown as is, no markup
  int x;
  int y;
  int width;
  int height;  // a drop-down list's closed height
  // A picture's bitmap, as an XPM image (null for other kinds).
  const char* const* bitmap = nullptr;
  unsigned style = kNoStyle;
};

struct DialogTemplate {
  int resourceId;  // the dialog's resource number, for CDialog::TemplateId
  int width;       // the client area, in dialog units
  int height;
  const char* caption;  // the title; null makes a caption-less pop-up with a modal frame
  const char* fontName;
  int fontPoints;
  std::span<const ControlTemplate> controls;  // in tab order
};

}  // namespace framework
