// A file that needs a password, opened from the window: the window asks
// for it with the typed text hidden, asks again after a wrong one, and
// gives up with the refusal on Cancel. Opened without a window (headless,
// automation, batch) it is refused as before, without a question.
#include <QApplication>
#include <QInputDialog>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/host_calls.h"
#include "tests/support/scoped_answers.h"
#include "tests/viewer/encrypted_pdf_support.h"
#include "tests/viewer/window_support.h"

namespace {

// What a prompt showed when it came.
struct Prompt {
  std::string label;
  QLineEdit::EchoMode echo;
};

class WindowPassword : public velquin_test::WindowTest {
 protected:
  void SetUp() override { locked_ = velquin_test::EncryptedPdf(dir_, "locked", "user-pw", "owner-pw"); }

  // Opens the file through the window, answering each password prompt in
  // turn (nullopt: Cancel); a prompt beyond the answers is cancelled.
  bool OpenAnswering(const std::vector<std::optional<std::string>>& answers) {
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (!prompt || prompt->objectName() != "passwordPrompt") return;
      prompts_.push_back({prompt->labelText().toStdString(), prompt->textEchoMode()});
      const size_t i = prompts_.size() - 1;
      if (i < answers.size() && answers[i]) {
        prompt->setTextValue(QString::fromStdString(*answers[i]));
        prompt->accept();
      } else {
        prompt->reject();
      }
    });
    answer.start(10);
    const bool opened = window_->OpenFile(locked_);
    QApplication::processEvents();
    return opened;
  }

  std::string Asked() const { return locked_ + " is protected by a password. Password:"; }
  std::string AskedAgain() const { return "The password is not right. Password for " + locked_ + ":"; }

  velquin_test::AlertRecorder alerts_;
  std::string locked_;
  std::vector<Prompt> prompts_;
};

TEST_F(WindowPassword, TheRightPasswordOpensTheFile) {
  for (const char* password : {"user-pw", "owner-pw"}) {
    SCOPED_TRACE(password);
    prompts_.clear();
    ASSERT_TRUE(OpenAnswering({std::string(password)}));
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0].label, Asked());
    EXPECT_EQ(prompts_[0].echo, QLineEdit::NoEcho);
    EXPECT_EQ(window_->windowTitle(), "locked.pdf - velquin-viewer");
    EXPECT_EQ(PageWidget()->size(), QSize(612, 792));
    EXPECT_EQ(host_.OpenDocumentCount(), 1);
  }
  EXPECT_TRUE(alerts_.messages.empty());
}

TEST_F(WindowPassword, AWrongPasswordAsksAgainSayingSo) {
  ASSERT_TRUE(OpenAnswering({std::string("wrong"), std::string(""), std::string("user-pw")}));
  ASSERT_EQ(prompts_.size(), 3u);
  EXPECT_EQ(prompts_[0].label, Asked());
  EXPECT_EQ(prompts_[1].label, AskedAgain());
  EXPECT_EQ(prompts_[2].label, AskedAgain());
  EXPECT_EQ(prompts_[2].echo, QLineEdit::NoEcho);
  EXPECT_EQ(window_->windowTitle(), "locked.pdf - velquin-viewer");
  EXPECT_TRUE(alerts_.messages.empty());
}

TEST_F(WindowPassword, CancelGivesUpWithTheRefusalAndTheDocumentShownStays) {
  AVDoc shown = OpenSample();
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(OpenAnswering({std::string("wrong"), std::nullopt}));
  EXPECT_EQ(prompts_.size(), 2u);
  EXPECT_EQ(alerts_.messages, std::vector<std::string>{"Cannot open " + locked_ + ": it is protected by a password."});
  EXPECT_EQ(window_->ShownView(), shown);
  EXPECT_EQ(window_->windowTitle(), "sample.pdf - velquin-viewer");
  EXPECT_EQ(host_.OpenDocumentCount(), 1);
}

// Headless opens and the plug-ins' opens (automation, batch) have nobody
// to ask: they are refused at once.
TEST_F(WindowPassword, OpensWithoutAWindowAreRefusedWithoutAsking) {
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
      prompts_.push_back({prompt->labelText().toStdString(), prompt->textEchoMode()});
      prompt->reject();
    }
  });
  watch.start(10);
  EXPECT_EQ(viewer::OpenForUser(host_, locked_, fixedOne, 0), nullptr);
  EXPECT_EQ(alerts_.messages, std::vector<std::string>{"Cannot open " + locked_ + ": it is protected by a password."});
  EXPECT_EQ(velquin_test::OpenThroughHost(host_, locked_), nullptr);
  QApplication::processEvents();
  EXPECT_TRUE(prompts_.empty());
  EXPECT_EQ(host_.OpenDocumentCount(), 0);
}

}  // namespace
