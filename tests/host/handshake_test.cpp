// The handshake between the viewer host and the built plug-in
// (Velquin.so), with the version rules of the plug-in's tables.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/viewer/host.h"

namespace {

using Step = viewer::PluginBinding::Step;
using Requests = std::vector<std::pair<std::string, ASVersion>>;

constexpr ASVersion V(ASUns16 major, ASUns16 minor) { return HFTVersion(major, minor); }

// What a host whose tables all exist at 2.2 is asked for, in order.
const Requests kAllAt22 = {
    {"AcroSupport", V(2, 2)}, {"Cos", V(2, 2)}, {"PDModel", V(2, 2)}, {"AcroView", V(2, 2)}, {"Win", V(2, 2)}};

// The base list comes in by value, so kAllAt22 stays as it is and the extra requests go after its
// copy. With {"Win", 2.1} and {"Win", 2.0} added, the five entries become seven, ending in Win at
// 2.2, 2.1 and 2.0.
Requests With(Requests base, const Requests& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// One host set-up and what a load against it must give. The answered version and the step reached
// are separate expectations: a plug-in can answer 2.0 and still fail in Setup when a table it
// needs is not there.
struct HandshakeCase {
  const char* name;
  viewer::HostConfig config;
  ASUns32 answered;  // what PlugInMain writes
  Step reached;
  Requests requests;  // every ASExtensionMgrGetHFT call, in order
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name; otherwise a
// failure would show the struct as raw bytes.
void PrintTo(const HandshakeCase& c, std::ostream* os) { *os << c.name; }

// Starts from the default host, so a case spells out just what differs from it. The parameter is a
// plain function pointer, which means the lambdas passed in cannot capture.
viewer::HostConfig Config(void (*change)(viewer::HostConfig&)) {
  viewer::HostConfig c;
  change(c);
  return c;
}

// The answered version is the lower of the host's and 2.0: a 3.0 host gets 2.0, a 1.0 host gets
// 1.0. Win is retried at 2.1 and then 2.0, while the failing cases for the other tables show a
// single request, after which the later tables are not asked for. AcroSupport 3.5 is refused
// although it is above 2.2, because the major version differs. kAllAt22 has to stay defined above
// this array, which copies it during initialisation.
const HandshakeCase kCases[] = {
    {"CurrentHost", {}, V(2, 0), Step::Bound, kAllAt22},
    {"NewerHostGetsTwoPointZero", Config([](viewer::HostConfig& c) { c.handshakeVersion = V(3, 0); }), V(2, 0),
     Step::Bound, kAllAt22},
    {"OlderHostGetsItsOwnVersionAndSetupRefuses",
     Config([](viewer::HostConfig& c) { c.handshakeVersion = V(1, 0); }),
     V(1, 0),
     Step::Setup,
     {}},
    {"WinOnlyAtTwoPointZeroBindsAfterThreeRequests", Config([](viewer::HostConfig& c) { c.winVersion = V(2, 0); }),
     V(2, 0), Step::Bound, With(kAllAt22, {{"Win", V(2, 1)}, {"Win", V(2, 0)}})},
    {"WinOnlyAtTwoPointOneBindsAfterTwoRequests", Config([](viewer::HostConfig& c) { c.winVersion = V(2, 1); }),
     V(2, 0), Step::Bound, With(kAllAt22, {{"Win", V(2, 1)}})},
    {"WinMissingFailsAfterThreeRequests", Config([](viewer::HostConfig& c) { c.winVersion.reset(); }), V(2, 0),
     Step::Setup, With(kAllAt22, {{"Win", V(2, 1)}, {"Win", V(2, 0)}})},
    {"PDModelOnlyAtTwoPointOneFailsAfterOneRequest",
     Config([](viewer::HostConfig& c) { c.pdModelVersion = V(2, 1); }),
     V(2, 0),
     Step::Setup,
     {{"AcroSupport", V(2, 2)}, {"Cos", V(2, 2)}, {"PDModel", V(2, 2)}}},
    {"CosMissingFails",
     Config([](viewer::HostConfig& c) { c.cosVersion.reset(); }),
     V(2, 0),
     Step::Setup,
     {{"AcroSupport", V(2, 2)}, {"Cos", V(2, 2)}}},
    {"AcroSupportOfAnotherMajorVersionFails",
     Config([](viewer::HostConfig& c) { c.acroSupportVersion = V(3, 5); }),
     V(2, 0),
     Step::Setup,
     {{"AcroSupport", V(2, 2)}}},
};

// The instantiated cases run as the suite Versions/Handshake, so the plain TESTs below can use the
// name Handshake without a fixture clash.
class Handshake : public testing::TestWithParam<HandshakeCase> {};

TEST_P(Handshake, FollowsTheVersionRules) {
  const HandshakeCase& c = GetParam();
  viewer::Host host(c.config);
  const viewer::PluginBinding binding = host.LoadPlugin(VELQUIN_PLUGIN_PATH);
  EXPECT_EQ(binding.answeredVersion, c.answered);
  EXPECT_EQ(binding.reached, c.reached);
  Requests made;
  // The log is read before any InitPlugins call, so it holds what loading alone asked for.
  // Comparing it as a vector checks order and repeats as well as content.
  for (const viewer::TableRequest& r : host.TableRequests()) made.emplace_back(r.name, r.version);
  EXPECT_EQ(made, c.requests);
  // A plug-in that fails in Setup must not stay in the host's list.
  EXPECT_EQ(host.Plugins().size(), c.reached == Step::Bound ? 1u : 0u);
}

// The case names become part of the test names, so they must be unique and hold just letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Versions, Handshake, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HandshakeCase>& info) { return info.param.name; });

TEST(Handshake, NamesTheExtensionAndGivesItsCallbacks) {
  viewer::Host host;
  const viewer::PluginBinding binding = host.LoadPlugin(VELQUIN_PLUGIN_PATH);
  ASSERT_TRUE(binding.Bound());
  // The name is checked as an atom, as the atom's text and as the binding's own string, so the
  // three forms must agree.
  EXPECT_EQ(binding.handshake.extensionName, host.Atom("OKRD_Velquin2"));
  EXPECT_EQ(host.AtomText(binding.handshake.extensionName), "OKRD_Velquin2");
  EXPECT_EQ(binding.extensionName, "OKRD_Velquin2");
  EXPECT_EQ(binding.handshake.exportHFTsCallback, nullptr);
  EXPECT_EQ(binding.handshake.importReplaceAndRegisterCallback, nullptr);
  EXPECT_NE(binding.handshake.initCallback, nullptr);
  EXPECT_NE(binding.handshake.unloadCallback, nullptr);
  // Binding alone does not initialise the plug-in; the flag checked below is set through this
  // separate step.
  host.InitPlugins();
  ASSERT_EQ(host.Plugins().size(), 1u);
  EXPECT_TRUE(host.Plugins()[0].initialised);
}

TEST(Handshake, AnotherVersionIsRefusedAndNothingWritten) {
  viewer::Host host;
  const viewer::PluginBinding binding = host.LoadPlugin(VELQUIN_PLUGIN_PATH);
  ASSERT_TRUE(binding.Bound());
  ASSERT_NE(binding.handshakeCallback, nullptr);
  // The binding keeps the callback as another pointer type, so it has to be cast back to the
  // handshake signature before it can be called directly.
  const auto handshake = reinterpret_cast<PIHandshakeProc>(binding.handshakeCallback);
  for (ASUns32 version : {V(1, 0), V(2, 1), V(3, 0)}) {
    PIHandshakeData_V0200 data;
    // A non-zero fill makes even a write of zeros visible. The copy is made with memcpy so that
    // padding bytes match too, as memcmp compares them along with the fields.
    std::memset(&data, 0xA5, sizeof data);
    PIHandshakeData_V0200 before;
    std::memcpy(&before, &data, sizeof data);
    EXPECT_FALSE(handshake(version, &data)) << std::hex << version;
    EXPECT_EQ(std::memcmp(&data, &before, sizeof data), 0) << std::hex << version;
  }
}

TEST(Handshake, AFileIsNotLoadedTwice) {
  viewer::Host host;
  ASSERT_TRUE(host.LoadPlugin(VELQUIN_PLUGIN_PATH).Bound());
  // The second load stops at Load, before any handshake, and the count below shows that the first
  // binding is still in place.
  EXPECT_EQ(host.LoadPlugin(VELQUIN_PLUGIN_PATH).reached, Step::Load);
  EXPECT_EQ(host.Plugins().size(), 1u);
}

TEST(Handshake, AFileThatIsNoPluginIsReportedAndSkipped) {
  viewer::Host host;
  // A file that is not there, and a shared library without PlugInMain.
  for (const std::string& file : {std::string(VELQUIN_BIN_DIR) + "/plugins/no-such-plugin.so",
                                  std::string(VELQUIN_BIN_DIR) + "/lib/libvelquin_win32.so"})
    EXPECT_EQ(host.LoadPlugin(file).reached, Step::Load) << file;
  // Both failures happen on the same host, and neither may leave an entry behind.
  EXPECT_TRUE(host.Plugins().empty());
}

}  // namespace
