/*
 * Keeps the menus and their items in two owning lists and links them by plain pointers: a menu
 * lists its items, and an item points back to its parent and on to any submenu. Lookups by name
 * scan those lists from the oldest entry, so the first of two equal names wins. Adding, removing
 * and destroying items go through one detaching step, which keeps both ends of the parent link in
 * agreement. Running an item looks it up, asks whether it is enabled, then calls its procedure.
 */
#include "platform/viewer/menubar.h"

#include <algorithm>

namespace viewer {

Menubar::Menubar() {
  Menu* file = AddMenu("File", "File");
  Menu* extensions = AddMenu("Extensions", "Plug-ins");
  Menu* help = AddMenu("Help", "Help");
  top_ = {file, extensions, help};
  // The cascading menus stand in their parents as items of the host's own.
  auto cascade = [this](Menu* parent, const std::string& name, const std::string& title) {
    MenuItem* item = NewItem(title, name, AddMenu(name, title), nullptr);
    AddItem(parent, item, -1);
    item->released = true;
  };
  cascade(file, "Export", "Export");
  cascade(help, "AboutExtensions", "About Plug-ins");
  cascade(help, "UsingExtensions", "Plug-in Help");
}

Menu* Menubar::AddMenu(const std::string& name, const std::string& title) {
  // Each menu has its own allocation, so pointers to it stay valid when the vector grows.
  menus_.push_back(std::make_unique<Menu>());
  menus_.back()->name = name;
  menus_.back()->title = title;
  return menus_.back().get();
}

Menu* Menubar::FindMenu(const std::string& name) const {
  for (const auto& m : menus_)
    if (m->name == name) return m.get();
  return nullptr;
}

MenuItem* Menubar::FindItem(const std::string& name) const {
  for (const auto& i : items_)
    if (i->name == name) return i.get();
  return nullptr;
}

bool Menubar::IsMenu(const Menu* menu) const {
  // Only addresses are compared; the pointer is not dereferenced, so it need not point to a live
  // menu.
  return std::any_of(menus_.begin(), menus_.end(), [menu](const auto& m) { return m.get() == menu; });
}

bool Menubar::IsItem(const MenuItem* item) const {
  return std::any_of(items_.begin(), items_.end(), [item](const auto& i) { return i.get() == item; });
}

MenuItem* Menubar::NewItem(const std::string& title, const std::string& name, Menu* submenu, ExtensionID owner) {
  items_.push_back(std::make_unique<MenuItem>());
  MenuItem* item = items_.back().get();
  item->title = title;
  item->name = name;
  item->submenu = submenu;
  item->owner = owner;
  return item;
}

void Menubar::Detach(MenuItem* item) {
  if (!item->parent) return;
  auto& siblings = item->parent->items;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
  item->parent = nullptr;
}

void Menubar::AddItem(Menu* menu, MenuItem* item, ASInt32 position) {
  Detach(item);
  auto& items = menu->items;
  // The position counts the items left after detaching: moving A to 2 in A, B, C leaves two items,
  // so A goes last.
  if (position < 0 || static_cast<size_t>(position) >= items.size())
    items.push_back(item);
  else
    items.insert(items.begin() + position, item);
  item->parent = menu;
}

void Menubar::Destroy(MenuItem* item) {
  Detach(item);
  items_.erase(std::remove_if(items_.begin(), items_.end(), [item](const auto& i) { return i.get() == item; }),
               items_.end());
}

void Menubar::ReleaseItem(MenuItem* item) {
  item->released = true;
  // An item still in a menu lives on after its release; otherwise the pointer dangles from here.
  if (!item->parent) Destroy(item);
}

void Menubar::RemoveItemsOf(ExtensionID owner) {
  // Collected first, because destroying an item erases from the list this loop walks.
  std::vector<MenuItem*> theirs;
  for (const auto& i : items_)
    if (i->owner == owner) theirs.push_back(i.get());
  for (MenuItem* item : theirs) Destroy(item);
}

std::vector<std::string> Menubar::ItemNames(const std::string& menuName) const {
  std::vector<std::string> names;
  if (const Menu* menu = FindMenu(menuName))
    for (const MenuItem* item : menu->items) names.push_back(item->name);
  return names;
}

bool Menubar::IsEnabled(const MenuItem& item) const {
  return item.computeEnabled ? item.computeEnabled(item.computeEnabledData) != 0 : true;
}

bool Menubar::IsEnabled(const std::string& itemName) const {
  const MenuItem* item = FindItem(itemName);
  return item && IsEnabled(*item);
}

bool Menubar::Execute(const std::string& itemName) {
  const MenuItem* item = FindItem(itemName);
  // The enabled procedure is asked last, only for an item that can run.
  if (!item || !item->execute || !IsEnabled(*item)) return false;
  item->execute(item->executeData);
  return true;
}

}  // namespace viewer
