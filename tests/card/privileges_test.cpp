// What the process holds after the start-up's privilege steps, read from
// /proc/self/status. Each case runs in a child process of its own, since the
// steps cannot be undone; the cases that start from root skip elsewhere.
#include "card/privileges.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "card/real_card.h"

namespace carvelo {
namespace {

std::map<std::string, std::string> ProcessStatus() {
  std::map<std::string, std::string> fields;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const auto value = line.find_first_not_of(" \t", colon + 1);
    fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
  }
  return fields;
}

constexpr const char* NoCapability = "0000000000000000";
// CAP_SYS_RAWIO is capability 17.
constexpr const char* PortCapabilityOnly = "0000000000020000";

// Runs `checks` in a child; the child exits 0 when every check held, else it
// prints the first one that failed and exits 1.
#define EXPECT_IN_CHILD(checks) \
  EXPECT_EXIT(checks(); std::exit(0), ::testing::ExitedWithCode(0), "")

void Check(bool held, const std::string& what) {
  if (!held) {
    fprintf(stderr, "failed: %s\n", what.c_str());
    std::exit(1);
  }
}

void CheckField(const char* field, const std::string& expected) {
  const std::string actual = ProcessStatus()[field];
  Check(actual == expected, std::string(field) + " is " + actual + ", expected " + expected);
}

class PrivilegesFromRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "these cases start from root";
    GTEST_FLAG_SET(death_test_style, "fast");
  }
};

TEST(NamesRealCard, FindsTheOptionAnywhereAndOnlyWhole) {
  const char* withIt[] = {"--signal=sine", "--carte-reelle"};
  const char* without[] = {"--carte-reelle=1", "--signal", "carte-reelle"};
  EXPECT_TRUE(NamesRealCard(withIt));
  EXPECT_FALSE(NamesRealCard(without));
}

// The simulated card: root keeps its user, and nothing else.
TEST_F(PrivilegesFromRoot, SimulatedCardKeepsNoCapability) {
  const auto checks = [] {
    RestrictPrivileges(false);
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb", "CapBnd"}) {
      CheckField(set, NoCapability);
    }
    CheckField("NoNewPrivs", "1");
  };
  EXPECT_IN_CHILD(checks);
}

// Through sudo: the user who ran it, with the port capability permitted but
// not effective, until the card is opened; then nothing at all.
TEST_F(PrivilegesFromRoot, RealCardThroughSudoBecomesTheUserAndKeepsOnlyThePortCapability) {
  const auto checks = [] {
    setenv("SUDO_UID", "65534", 1);
    setenv("SUDO_GID", "65534", 1);
    RestrictPrivileges(true);
    Check(getuid() == 65534 && geteuid() == 65534, "uid");
    Check(getgid() == 65534 && getegid() == 65534, "gid");
    Check(getgroups(0, nullptr) == 0, "no supplementary group");
    CheckField("CapPrm", PortCapabilityOnly);
    CheckField("CapEff", NoCapability);
    CheckField("CapBnd", PortCapabilityOnly);
    CheckField("NoNewPrivs", "1");
    try {
      OpenRealCard();
    } catch (const PortRightsError&) {
      // No port access on this kernel: the capability goes all the same.
    }
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"}) {
      CheckField(set, NoCapability);
    }
  };
  EXPECT_IN_CHILD(checks);
}

// Root without sudo: nothing is kept, and the card is refused with the way
// to do it properly.
TEST_F(PrivilegesFromRoot, RealCardAsRootWithoutSudoIsRefused) {
  const auto checks = [] {
    unsetenv("SUDO_UID");
    unsetenv("SUDO_GID");
    RestrictPrivileges(true);
    CheckField("CapPrm", NoCapability);
    CheckField("CapEff", NoCapability);
    try {
      OpenRealCard();
      Check(false, "the card was opened as root");
    } catch (const PortRightsError& failure) {
      Check(std::string(failure.what()) == DescribeRootRefusal(), failure.what());
    }
  };
  EXPECT_IN_CHILD(checks);
}

TEST_F(PrivilegesFromRoot, MalformedSudoIdsAreNotTrusted) {
  for (const char* id : {"0", "", "65534x", "-1"}) {
    const auto checks = [id] {
      setenv("SUDO_UID", id, 1);
      setenv("SUDO_GID", "65534", 1);
      RestrictPrivileges(true);
      Check(getuid() == 0, std::string("uid changed for SUDO_UID=") + id);
      CheckField("CapPrm", NoCapability);
    };
    EXPECT_IN_CHILD(checks) << id;
  }
}

}  // namespace
}  // namespace carvelo
