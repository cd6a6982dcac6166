// The viewer's menubar as a model: named menus, the items plug-ins add to
// them, their procedures and how each item's enabled state is computed.
// The window shows it as a QMenuBar: each top menu a QMenu, an item with a
// submenu a cascading QMenu, the enabled states computed as a menu opens.
//
// The host's named menus: "File" holding "Export" (File > Export),
// "Extensions" (the Plug-ins menu), "Help" holding "AboutExtensions"
// (Help > About Plug-ins) and "UsingExtensions" (Help > Plug-in Help).
// Nothing here raises.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/sdk/host_procs.h"

namespace viewer {

struct MenuItem;

struct Menu {
  std::string name;   // the host's name, by which plug-ins ask for it
  std::string title;  // what the user sees
  std::vector<MenuItem*> items;
  int acquired = 0;  // references handed out by AVMenubarAcquireMenuByName
};

struct MenuItem {
  std::string title;
  std::string name;
  Menu* submenu = nullptr;  // an item that opens a menu
  Menu* parent = nullptr;   // the menu it stands in, if any
  ExtensionID owner = nullptr;
  AVExecuteProc execute = nullptr;
  void* executeData = nullptr;
  AVComputeEnabledProc computeEnabled = nullptr;
  void* computeEnabledData = nullptr;
  bool released = false;  // its creator gave its reference back
};

class Menubar {
 public:
  Menubar();
  Menubar(const Menubar&) = delete;
  Menubar& operator=(const Menubar&) = delete;

  const std::vector<Menu*>& TopMenus() const { return top_; }

  // Null when the host has no menu or item of that name.
  Menu* FindMenu(const std::string& name) const;
  MenuItem* FindItem(const std::string& name) const;
  bool IsMenu(const Menu* menu) const;
  bool IsItem(const MenuItem* item) const;

  // A new item in no menu, owned by the model.
  MenuItem* NewItem(const std::string& title, const std::string& name, Menu* submenu, ExtensionID owner);
  // Puts an item into a menu before the item at position; a position
  // beyond the last item, or negative, puts it last.
  void AddItem(Menu* menu, MenuItem* item, ASInt32 position);
  // The creator's reference is given back; an item in no menu goes away.
  void ReleaseItem(MenuItem* item);
  // Withdraws every item of a plug-in (before its file is unloaded).
  void RemoveItemsOf(ExtensionID owner);

  // The names of a menu's items, in order (empty for an unknown menu).
  std::vector<std::string> ItemNames(const std::string& menuName) const;
  // Whether an item is enabled now: its compute-enabled procedure's answer,
  // true without one. False for an unknown item.
  bool IsEnabled(const MenuItem& item) const;
  bool IsEnabled(const std::string& itemName) const;
  // Runs an item's execute procedure as a user's choice would: only when
  // it is enabled and has one. Returns whether it ran.
  bool Execute(const std::string& itemName);

 private:
  Menu* AddMenu(const std::string& name, const std::string& title);
  void Detach(MenuItem* item);
  void Destroy(MenuItem* item);

  std::vector<std::unique_ptr<Menu>> menus_;
  std::vector<std::unique_ptr<MenuItem>> items_;
  std::vector<Menu*> top_;
};

}  // namespace viewer
