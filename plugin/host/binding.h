// What the setup procedure binds: the extension identifier and the six host
// function tables. Written once during setup, read by every host call.
#pragma once

#include "platform/sdk/hft.h"

struct HostBinding {
  ExtensionID extensionID = nullptr;
  HFT core = nullptr;
  HFT acroSupport = nullptr;
  HFT cos = nullptr;
  HFT pdModel = nullptr;
  HFT acroView = nullptr;
  HFT win = nullptr;
};

extern HostBinding gHostBinding;

// Version rules of the tables obtained from the host: each is asked for at
// kTableRequestVersion first, then one minor version lower each time, down
// to its minimum.
constexpr ASVersion kCoreVersion = 0x00020000;
constexpr ASVersion kTableRequestVersion = 0x00020002;
constexpr ASVersion kWinMinimumVersion = 0x00020000;
