// PDF files dropped on the window: the first opens in this window, the
// others in new windows; what is not a PDF file is left alone.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pdf_fixture.h"
#include "tests/support/scoped_answers.h"
#include "tests/viewer/window_support.h"

namespace {

class WindowDrop : public velquin_test::WindowTest {
 protected:
  void SetUp() override {
    velquin_test::WriteFile(first_, velquin_test::MakePdf(velquin_test::NumberedPages(2)));
    velquin_test::WriteFile(second_, velquin_test::MakePdf(velquin_test::NumberedPages(1)));
    velquin_test::WriteFile(text_, "not a PDF file");
    std::filesystem::create_directory(folder_);
  }

  // Drags the files over the window and, when the window takes them, drops
  // them as a user does. Returns whether the window took the drag.
  bool Drop(const std::vector<std::string>& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file));
    data.setUrls(urls);
    const QPoint where(window_->width() / 2, window_->height() / 2);
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_, &drop);
    QApplication::processEvents();
    return true;
  }

  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (viewer::ViewerWindow* window : windows_->Windows()) titles.push_back(window->windowTitle().toStdString());
    return titles;
  }

  velquin_test::AlertRecorder alerts_;
  std::string first_ = dir_.File("first.pdf");
  std::string second_ = dir_.File("SECOND.PDF");
  std::string text_ = dir_.File("notes.txt");
  std::string folder_ = dir_.File("folder.pdf");
};

TEST_F(WindowDrop, TheFirstPdfOpensInTheWindowAndTheOthersInNewOnes) {
  ASSERT_NE(OpenSample(), nullptr);
  ASSERT_TRUE(Drop({text_, first_, folder_, second_}));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"first.pdf - velquin-viewer", "SECOND.PDF - velquin-viewer"}));
  EXPECT_EQ(host_.OpenDocumentCount(), 2);
  EXPECT_TRUE(alerts_.messages.empty());
}

TEST_F(WindowDrop, WhatHoldsNoPdfFileIsRefused) {
  ASSERT_NE(OpenSample(), nullptr);
  EXPECT_FALSE(Drop({text_, folder_}));
  EXPECT_FALSE(Drop({dir_.File("gone.pdf")}));
  EXPECT_EQ(Titles(), std::vector<std::string>{"sample.pdf - velquin-viewer"});
}

// A file named as a PDF file that is none is reported as File > Open
// reports it; the document shown stays.
TEST_F(WindowDrop, ADroppedFileThatCannotBeOpenedIsReported) {
  ASSERT_NE(OpenSample(), nullptr);
  const std::string garbage = dir_.File("garbage.pdf");
  velquin_test::WriteFile(garbage, velquin_test::Garbage(3000));
  ASSERT_TRUE(Drop({garbage}));
  EXPECT_EQ(alerts_.messages, std::vector<std::string>{"Cannot open " + garbage +
                                                       ": it is not a PDF file, or it is damaged beyond repair."});
  EXPECT_EQ(Titles(), std::vector<std::string>{"sample.pdf - velquin-viewer"});
}

}  // namespace
