// The port launcher's own decisions. The cases that start from root run in a
// child process each, as an ordinary user given exactly the capabilities the
// case needs, and skip elsewhere.
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "launcher/port_launcher.h"

namespace carvelo::ports {
namespace {

const std::string Program = CARVELO_PROGRAM_PATH;
const std::string Marker = CARVELO_PORT_LAUNCHER_MARKER;

TEST(ProgramArguments, PutsTheRealCardWhereTheProgramReadsItAndPassesTheRestUnchanged) {
  struct Case {
    std::vector<const char*> given;
    std::vector<std::string> passed;
  };
  const Case cases[] = {
      {{}, {Program, "--carte-reelle"}},
      {{"--version"}, {Program, "--carte-reelle", "--version"}},
      {{"--carte-reelle"}, {Program, "--carte-reelle", "--carte-reelle"}},
      {{"acquisition", "--frequence=50000", "mesure 1.csv"},
       {Program, "acquisition", "--carte-reelle", "--frequence=50000", "mesure 1.csv"}},
      {{"emission", "--", "-x.wav"}, {Program, "emission", "--carte-reelle", "--", "-x.wav"}},
      {{"acquisition"}, {Program, "acquisition", "--carte-reelle"}},
      // A first "--" only sets the program's arguments apart.
      {{"--", "acquisition", "s.csv"}, {Program, "acquisition", "--carte-reelle", "s.csv"}},
      {{"--", "--version"}, {Program, "--carte-reelle", "--version"}},
      {{"--"}, {Program, "--carte-reelle"}},
      {{"--", "valeurs", "--", "-x.csv"}, {Program, "valeurs", "--carte-reelle", "--", "-x.csv"}},
      {{"", "a\nb", "$HOME"}, {Program, "", "--carte-reelle", "a\nb", "$HOME"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgramArguments(c.given), c.passed) << c.given.size() << " arguments";
  }
}

// The user's environment goes through in its order; a marker of the user's
// is replaced by the launcher's own, once.
TEST(ProgramEnvironment, PassesTheUsersAndSetsTheMarkerOnce) {
  const std::string forged = Marker + "=forged";
  const std::string longer = Marker + "_OTHER=1";
  const std::vector<const char*> given = {"DISPLAY=:0",   forged.c_str(), "LANG=fr_FR.UTF-8",
                                          longer.c_str(), forged.c_str(), "EMPTY="};
  EXPECT_EQ(ProgramEnvironment(given), (std::vector<std::string>{"DISPLAY=:0", "LANG=fr_FR.UTF-8",
                                                                 longer, "EMPTY=", Marker + "=1"}));
  EXPECT_EQ(ProgramEnvironment({}), std::vector<std::string>{Marker + "=1"});
}

std::string StatusField(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(std::string(field) + ":"))
      return line.substr(line.find_first_of("0123456789"));
  }
  return {};
}

// From root to an ordinary user with the given user ids (real, effective,
// saved) holding `capabilities` in its effective and permitted sets, and
// `ambient` in its ambient set as well.
void BecomeUser(uid_t real, uid_t effective, std::initializer_list<int> capabilities,
                std::initializer_list<int> ambient = {}) {
  if (prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0 || setgroups(0, nullptr) != 0 ||
      setresgid(65534, 65534, 65534) != 0 || setresuid(real, effective, effective) != 0) {
    std::_Exit(2);
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
  for (const int capability : capabilities) {
    sets[capability / 32].effective |= 1u << (capability % 32);
    sets[capability / 32].permitted |= 1u << (capability % 32);
    sets[capability / 32].inheritable |= 1u << (capability % 32);
  }
  if (syscall(SYS_capset, &header, sets) != 0) std::_Exit(2);
  for (const int capability : ambient) {
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, capability, 0, 0) != 0) std::_Exit(2);
  }
}

class FromRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "these cases start from root";
    GTEST_FLAG_SET(death_test_style, "fast");
  }
};

// Each refusal ends the launcher with status 1 and its reason, before any
// port is asked for.
TEST_F(FromRoot, RefusesRootSetUserIdAndAnyOtherCapability) {
  struct Case {
    const char* name;
    void (*become)();
    const char* reason;
  };
  const Case cases[] = {
      {"root", [] {}, "ne se lance pas en root"},
      {"set-user-ID root", [] { BecomeUser(65534, 0, {CAP_SYS_RAWIO}); }, "set-user-ID"},
      {"another capability",
       [] {
         BecomeUser(65534, 65534, {CAP_SYS_RAWIO, CAP_NET_RAW});
       },
       "d'autres capacités que CAP_SYS_RAWIO"},
  };
  for (const Case& c : cases) {
    const auto run = [&c] {
      c.become();
      std::exit(ports::Run({}, {}));
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), c.reason) << c.name;
  }
}

TEST_F(FromRoot, AcceptsAUserWithThePortCapabilityOnlyOrNone) {
  for (const auto capabilities :
       {std::initializer_list<int>{CAP_SYS_RAWIO}, std::initializer_list<int>{}}) {
    const auto check = [capabilities] {
      BecomeUser(65534, 65534, capabilities);
      std::exit(RefusalReason() ? 1 : 0);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "") << capabilities.size();
  }
}

// After the ports, nothing is held: not even the inheritable set a session
// may carry, and no_new_privs keeps it so across execve.
TEST_F(FromRoot, DropsEveryCapabilityAndSetsNoNewPrivs) {
  const auto check = [] {
    BecomeUser(65534, 65534, {CAP_SYS_RAWIO}, {CAP_SYS_RAWIO});
    OpenPorts();  // ENOSYS on kernels without port access: the drop is checked all the same
    if (DropCapabilities()) std::_Exit(1);
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"}) {
      if (StatusField(set) != "0000000000000000") std::_Exit(1);
    }
    std::_Exit(StatusField("NoNewPrivs") == "1" ? 0 : 1);
  };
  EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace carvelo::ports
