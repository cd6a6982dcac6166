// Dialogs answered and alerts recorded in place of the user while an object
// lives; the earlier hooks come back when it ends. Header only: whoever
// includes it links the framework and the viewer's host.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/framework/dialog_automation.h"
#include "platform/viewer/alert.h"

namespace velquin_test {

// Answers every common file dialog with what the answer gives for it.
class FileDialogAnswerer {
 public:
  explicit FileDialogAnswerer(framework::FileDialogAnswerHook answer)
      : previous_(framework::SetFileDialogAnswerHook(std::move(answer))) {}
  ~FileDialogAnswerer() { framework::SetFileDialogAnswerHook(std::move(previous_)); }
  FileDialogAnswerer(const FileDialogAnswerer&) = delete;
  FileDialogAnswerer& operator=(const FileDialogAnswerer&) = delete;

 private:
  framework::FileDialogAnswerHook previous_;
};

// Records the message of every host alert, answering with button 1.
class AlertRecorder {
 public:
  AlertRecorder()
      : previous_(viewer::SetAlertHook([this](const viewer::AlertRecord& alert) {
          messages.push_back(alert.message);
          return 1;
        })) {}
  ~AlertRecorder() { viewer::SetAlertHook(std::move(previous_)); }
  AlertRecorder(const AlertRecorder&) = delete;
  AlertRecorder& operator=(const AlertRecorder&) = delete;

  std::vector<std::string> messages;

 private:
  viewer::AlertHook previous_;
};

}  // namespace velquin_test
