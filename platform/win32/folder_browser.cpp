#include "folder_browser.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "folder_browser_impl.h"
#include "message_box.h"
#include "process_state.h"

namespace {

// The browser's window caption; the instruction above the tree is the
// caller's.
constexpr char kCaption[] = "Select Folder";
// The tree's root when the caller gives none.
constexpr char kFileSystemRoot[] = "/";
// The browser's size when it opens, in pixels: room for a few levels of
// folders.
constexpr int kBrowserWidth = 340;
constexpr int kBrowserHeight = 420;

win32::FolderBrowserAnswerHook& Hook() {
  static win32::FolderBrowserAnswerHook hook;
  return hook;
}

// The cleaned form of an absolute path that names an existing folder both as
// given and once cleaned; nullopt for anything else.
std::optional<std::string> ExistingFolder(const char* path) {
  if (!path) return std::nullopt;
  const std::filesystem::path given(path);
  if (!given.is_absolute()) return std::nullopt;
  std::string clean = given.lexically_normal().string();
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  std::error_code error;
  if (!std::filesystem::is_directory(given, error) || !std::filesystem::is_directory(clean, error)) return std::nullopt;
  return clean;
}

// Whether a cleaned absolute path is the cleaned root or lies below it.
bool LiesUnder(const std::string& path, const std::string& root) {
  if (root == kFileSystemRoot) return true;
  return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

std::string Encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

LPITEMIDLIST NewItem(std::string path) {
  auto item = std::make_unique<ITEMIDLIST>(ITEMIDLIST{std::move(path)});
  ITEMIDLIST* raw = item.get();
  win32::State().shellItems.emplace(raw, std::move(item));
  return raw;
}

// Null when the item is not live.
const ITEMIDLIST* LiveItem(LPCITEMIDLIST item) {
  const auto& items = win32::State().shellItems;
  const auto found = items.find(item);
  return found == items.end() ? nullptr : found->second.get();
}

// The last part of a cleaned path; the file system root is "/".
std::string FolderName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

// Keeps the tree to the root and what lies below it, with the root as its
// one top folder: of the folders above the root only those on the way to it
// stay, so the root's siblings are gone. Below the root the file system
// model gives folders only.
class RootedFolders : public QSortFilterProxyModel {
 public:
  RootedFolders(std::string root, QObject* parent) : QSortFilterProxyModel(parent), root_(std::move(root)) {}

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    const auto* folders = static_cast<const QFileSystemModel*>(sourceModel());
    const std::string path = Encoded(folders->filePath(folders->index(row, 0, parent)));
    return LiesUnder(path, root_) || LiesUnder(root_, path);
  }

 private:
  std::string root_;
};

}  // namespace

namespace win32 {

// One browser that is up, registered by its window while it lives.
class FolderBrowser {
 public:
  FolderBrowser(QWidget* owner, const char* title, std::string root) : root_(std::move(root)) {
    // The owner may end while the browser is up and take the dialog with it:
    // the pointer then becomes null and the browser has nothing to show.
    dialog_ = new QDialog(owner);
    dialog_->setWindowTitle(QString::fromLatin1(kCaption));
    dialog_->resize(kBrowserWidth, kBrowserHeight);
    title_ = new QLabel(QString::fromLocal8Bit(title ? title : ""), dialog_);
    title_->setWordWrap(true);

    model_ = new QFileSystemModel(dialog_);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // A folder reached through a symbolic link keeps the path the tree shows.
    model_->setResolveSymlinks(false);
    const QString rootPath = QFile::decodeName(root_.c_str());
    model_->setRootPath(rootPath);
    folders_ = new RootedFolders(root_, dialog_);
    folders_->setSourceModel(model_);
    folders_->setSortCaseSensitivity(Qt::CaseInsensitive);
    folders_->sort(0, Qt::AscendingOrder);

    tree_ = new QTreeView(dialog_);
    tree_->setModel(folders_);
    tree_->setHeaderHidden(true);
    for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
    const QModelIndex rootIndex = folders_->mapFromSource(model_->index(rootPath));
    tree_->setRootIndex(rootIndex.parent());
    tree_->expand(rootIndex);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog_);
    QObject::connect(buttons_, &QDialogButtonBox::accepted, dialog_, &QDialog::accept);
    QObject::connect(buttons_, &QDialogButtonBox::rejected, dialog_, &QDialog::reject);
    QObject::connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, dialog_,
                     [this] { buttons_->button(QDialogButtonBox::Ok)->setEnabled(!Selected().empty()); });
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(false);

    auto* layout = new QVBoxLayout(dialog_);
    layout->addWidget(title_);
    layout->addWidget(tree_);
    layout->addWidget(buttons_);
    // The layout's size limits set before the window exists, so showing it
    // asks nothing more of the window system.
    layout->activate();

    handle_ = reinterpret_cast<HWND>(dialog_.data());
    State().folderBrowsers[handle_] = this;
  }
  ~FolderBrowser() {
    State().folderBrowsers.erase(handle_);
    delete dialog_.data();
  }
  FolderBrowser(const FolderBrowser&) = delete;
  FolderBrowser& operator=(const FolderBrowser&) = delete;

  HWND Handle() const { return handle_; }

  void Show() {
    if (!dialog_) return;
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->show();
  }

  // Selects an existing folder under the root, expanding the tree to it and
  // scrolling it into view; false, with nothing changed, for any other path.
  bool Select(const char* path) {
    const std::optional<std::string> folder = ExistingFolder(path);
    if (!dialog_ || !folder || !LiesUnder(*folder, root_)) return false;
    const QModelIndex index = folders_->mapFromSource(model_->index(QFile::decodeName(folder->c_str())));
    if (!index.isValid()) return false;
    tree_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Opens the folders above it as well.
    tree_->scrollTo(index);
    return true;
  }

  // The selected folder's path, "" for none.
  std::string Selected() const {
    if (!dialog_) return {};
    const QModelIndex current = tree_->currentIndex();
    if (!current.isValid() || !tree_->selectionModel()->isSelected(current)) return {};
    return Encoded(model_->filePath(folders_->mapToSource(current)));
  }

  FolderBrowserView View() const {
    if (!dialog_) return {};
    return {title_->text().toLocal8Bit().toStdString(), root_, Selected()};
  }

  // The user answers; true for OK.
  bool RunModal() {
    if (!dialog_) return false;
    const int result = dialog_->exec();
    return dialog_ && result == QDialog::Accepted;
  }

  // An answer goes in as the user's: the folder is selected and OK pressed;
  // no answer, or one the tree cannot select, presses Cancel. True for OK.
  bool Answer(const std::optional<std::string>& answer) {
    if (dialog_ && answer && Select(answer->c_str())) buttons_->button(QDialogButtonBox::Ok)->click();
    if (dialog_ && dialog_->isVisible()) buttons_->button(QDialogButtonBox::Cancel)->click();
    return dialog_ && dialog_->result() == QDialog::Accepted;
  }

 private:
  std::string root_;
  QPointer<QDialog> dialog_;
  // Children of the dialog, valid while it is.
  QLabel* title_ = nullptr;
  QFileSystemModel* model_ = nullptr;
  RootedFolders* folders_ = nullptr;
  QTreeView* tree_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
  HWND handle_ = nullptr;
};

FolderBrowserAnswerHook SetFolderBrowserAnswerHook(FolderBrowserAnswerHook hook) {
  FolderBrowserAnswerHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

}  // namespace win32

HRESULT SHParseDisplayName(LPCSTR path, LPITEMIDLIST* item) {
  if (!item) return E_FAIL;
  *item = nullptr;
  if (!path || std::strlen(path) >= MAX_PATH) return E_FAIL;
  std::optional<std::string> folder = ExistingFolder(path);
  if (!folder) return E_FAIL;
  *item = NewItem(std::move(*folder));
  return S_OK;
}

LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info) {
  if (!info || !qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  // A copy: the hook may replace itself while it runs.
  const win32::FolderBrowserAnswerHook hook = Hook();
  // Nobody can answer: the answer is Cancel.
  if (!hook && win32::IsHeadless()) return nullptr;
  std::string root = kFileSystemRoot;
  if (info->pidlRoot) {
    const ITEMIDLIST* rootItem = LiveItem(info->pidlRoot);
    if (!rootItem) return nullptr;
    root = rootItem->path;
  }
  // The root may have gone since it was parsed.
  if (!ExistingFolder(root.c_str())) return nullptr;

  // Without an owner the active window owns the browser; an owner is always
  // a top-level window.
  QWidget* owner = reinterpret_cast<QWidget*>(info->hwndOwner ? info->hwndOwner : ::GetActiveWindow());
  if (owner) owner = owner->window();
  win32::FolderBrowser browser(owner, info->lpszTitle, std::move(root));
  browser.Show();
  if (info->lpfn) info->lpfn(browser.Handle(), BFFM_INITIALIZED, 0, info->lParam);
  const bool chosen = hook ? browser.Answer(hook(browser.View())) : browser.RunModal();
  std::string folder = chosen ? browser.Selected() : std::string();
  if (folder.empty()) return nullptr;

  if (info->pszDisplayName) {
    // A folder's name is at most 255 bytes on the file systems here, so it
    // fits; bounded all the same.
    const std::string name = FolderName(folder);
    const size_t length = std::min(name.size(), size_t{MAX_PATH - 1});
    std::memcpy(info->pszDisplayName, name.data(), length);
    info->pszDisplayName[length] = '\0';
  }
  info->iImage = win32::kFolderIconIndex;
  return NewItem(std::move(folder));
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST item, LPSTR path) {
  if (!path) return FALSE;
  path[0] = '\0';
  const ITEMIDLIST* live = LiveItem(item);
  if (!live || live->path.size() >= MAX_PATH) return FALSE;
  std::memcpy(path, live->path.c_str(), live->path.size() + 1);
  return TRUE;
}

void ILFree(LPITEMIDLIST item) { win32::State().shellItems.erase(item); }

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto& browsers = win32::State().folderBrowsers;
  const auto found = browsers.find(window);
  if (found == browsers.end() || message != BFFM_SETSELECTIONA || !wParam) return 0;
  return found->second->Select(reinterpret_cast<LPCSTR>(lParam)) ? TRUE : FALSE;
}
