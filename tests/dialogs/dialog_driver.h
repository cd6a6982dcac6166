// Driving real dialogs on the offscreen platform as a user would: the
// dialog-open hook acts on a modal dialog once it is shown (what it leaves
// open is answered Cancel), message boxes are recorded and answered OK, and
// controls are read and clicked through their Qt widgets.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/dialog.h"
#include "platform/framework/dialog_automation.h"
#include "platform/win32/message_box.h"

namespace dialogs_test {

inline QWidget* ControlOf(const CDialog& dialog, int id) { return reinterpret_cast<QWidget*>(dialog.GetDlgItem(id)); }

inline QComboBox* ListOf(const CDialog& dialog, int id) { return qobject_cast<QComboBox*>(ControlOf(dialog, id)); }

inline QAbstractButton* ButtonOf(const CDialog& dialog, int id) {
  return qobject_cast<QAbstractButton*>(ControlOf(dialog, id));
}

inline QLineEdit* EditOf(const CDialog& dialog, int id) { return qobject_cast<QLineEdit*>(ControlOf(dialog, id)); }

// The selected item's text, or "" with no selection.
inline std::string SelectedText(const CDialog& dialog, int id) {
  QComboBox* list = ListOf(dialog, id);
  return list && list->currentIndex() >= 0 ? list->currentText().toStdString() : std::string();
}

inline std::vector<std::string> ItemsOf(const CDialog& dialog, int id) {
  std::vector<std::string> items;
  if (QComboBox* list = ListOf(dialog, id))
    for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i).toStdString());
  return items;
}

inline bool IsEnabled(const CDialog& dialog, int id) { return ControlOf(dialog, id)->isEnabled(); }
inline bool IsChecked(const CDialog& dialog, int id) { return ButtonOf(dialog, id)->isChecked(); }

// A user's click (nothing when the button is disabled, as for a user).
inline void Click(const CDialog& dialog, int id) { ButtonOf(dialog, id)->click(); }

// The user picks an item of a drop-down list: it becomes the selection and
// the list reports the choice.
inline void Choose(const CDialog& dialog, int id, const char* item) {
  QComboBox* list = ListOf(dialog, id);
  const int index = list->findText(QString::fromUtf8(item));
  ASSERT_GE(index, 0) << item;
  list->setCurrentIndex(index);
  emit list->activated(index);
}

inline void Type(const CDialog& dialog, int id, const char* text) { EditOf(dialog, id)->setText(text); }

// While it lives: runs act on every dialog that opens, and records every
// message box, answering OK.
class DialogDriver {
 public:
  explicit DialogDriver(std::function<void(CDialog&)> act)
      : previousHook_(framework::SetDialogOpenHook(std::move(act))),
        previousBoxHook_(win32::SetMessageBoxHook([this](const win32::MessageBoxRecord& box) {
          boxes.push_back(box);
          return IDOK;
        })) {}
  ~DialogDriver() {
    framework::SetDialogOpenHook(std::move(previousHook_));
    win32::SetMessageBoxHook(std::move(previousBoxHook_));
  }
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;

  std::vector<win32::MessageBoxRecord> boxes;

 private:
  framework::DialogOpenHook previousHook_;
  win32::MessageBoxHook previousBoxHook_;
};

// Grabs a dialog as the offscreen platform draws it and keeps it as a PNG
// in the build folder, for a look.
inline QImage Screenshot(const CDialog& dialog, const char* name) {
  const QImage image = reinterpret_cast<QWidget*>(dialog.GetSafeHwnd())->grab().toImage();
  const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
  QDir().mkpath(folder);
  image.save(folder + "/" + name + ".png");
  return image;
}

}  // namespace dialogs_test
