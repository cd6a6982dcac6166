#include "plugin/lifecycle/menu_items.h"

#include "plugin/export/export_command.h"
#include "plugin/host/about_dialog.h"
#include "plugin/host/c_edge.h"
#include "plugin/host/help_command.h"
#include "plugin/host/host_services.h"

namespace {

// AVMenuAddMenuItem positions: before the first item, or after the last
// (any position past the end puts an item last).
constexpr ASInt32 kFirst = 0;
constexpr ASInt32 kLast = 9999;

struct MenuItemEntry {
  const char* parentMenu;
  const char* title;
  const char* name;
  AVExecuteProc command;
  bool exportItem;  // enabled only while a document is active
  ASInt32 position;
};

constexpr MenuItemEntry kItems[] = {
    {"AboutExtensions", "Okrid Velquin 4.0", "OKRD:VelquinAbout", &ShowAbout, false, kLast},
    {"Extensions", "Export Image...(Okrid Velquin 4.0)", "OKRD:VelquinPlugin", &RunExportCommand, true, kLast},
    {"Export", "Image...(Okrid Velquin 4.0)", "OKRD:VelquinExportImageMenuItem", &RunExportCommand, true, kFirst},
    {"UsingExtensions", "Okrid Velquin 4.0 Help", "OKRD:VezadUvavoziHelp", &ShowHelp, false, kLast},
};

ASCallback Callback(void* proc) { return ASCallbackCreate(gHostBinding.extensionID, proc); }

}  // namespace

bool AddMenuItems() {
  for (const MenuItemEntry& entry : kItems) {
    AVMenubar menubar = AVAppGetMenubar();
    AVMenu parent = AVMenubarAcquireMenuByName(menubar, entry.parentMenu);
    if (!parent) return false;
    // No submenu, not for long menus only, no shortcut, no flags, no icon.
    AVMenuItem item = AVMenuItemNew(entry.title, entry.name, nullptr, false, 0, 0, nullptr, gHostBinding.extensionID);
    if (!item) {
      AVMenuRelease(parent);
      return false;
    }
    AVMenuItemSetExecuteProc(item, Callback(reinterpret_cast<void*>(entry.command)), nullptr);
    if (entry.exportItem) {
      AVMenuItemSetComputeEnabledProc(
          item, Callback(reinterpret_cast<void*>(static_cast<AVComputeEnabledProc>(&ExportMenuEnabled))), nullptr);
    }
    AVMenuAddMenuItem(parent, item, entry.position);
    AVMenuItemRelease(item);
    AVMenuRelease(parent);
  }
  return true;
}

ASBool ExportMenuEnabled(void*) {
  return AtCEdge<ASBool>([] { return AVAppGetActiveDoc() != nullptr; }, [] { return false; }, false);
}
