// Message boxes recorded instead of shown. Header only: whoever includes it
// links the Win32 layer.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/win32/message_box.h"

namespace velquin_test {

// Records every message box while it lives, answering OK; then puts the
// earlier hook back. Never raises.
class MessageRecorder {
 public:
  MessageRecorder() {
    previous_ = win32::SetMessageBoxHook([this](const win32::MessageBoxRecord& r) {
      records.push_back(r);
      return IDOK;
    });
  }
  ~MessageRecorder() { win32::SetMessageBoxHook(std::move(previous_)); }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  // The texts of the boxes, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const win32::MessageBoxRecord& r : records) texts.push_back(r.text);
    return texts;
  }

  std::vector<win32::MessageBoxRecord> records;

 private:
  win32::MessageBoxHook previous_;
};

}  // namespace velquin_test
