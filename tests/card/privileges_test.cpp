// What the process holds after the start-up's privilege steps, read from
// /proc/self/status. Each case runs in a child process of its own, since the
// steps cannot be undone; the cases that start from root skip elsewhere.
#include "card/privileges.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

// A user of the databases, with its primary group, and one of its
// supplementary groups where some user has one (nobody has none).
struct DatabaseUser {
  uid_t user;
  gid_t group;
  std::string name;
  std::string home;
};

DatabaseUser UserWithSupplementaryGroups() {
  setgrent();
  std::optional<DatabaseUser> found;
  while (const group* entry = getgrent()) {
    for (char** member = entry->gr_mem; !found && *member != nullptr; ++member) {
      const passwd* user = getpwnam(*member);
      if (user != nullptr && user->pw_uid != 0 && user->pw_gid != 0 &&
          user->pw_gid != entry->gr_gid) {
        found = DatabaseUser{user->pw_uid, user->pw_gid, user->pw_name, user->pw_dir};
      }
    }
    if (found) break;
  }
  endgrent();
  return found.value_or(
      DatabaseUser{65534, 65534, getpwuid(65534)->pw_name, getpwuid(65534)->pw_dir});
}

std::set<gid_t> DatabaseGroups(const DatabaseUser& user) {
  int count = 64;
  std::vector<gid_t> groups(count);
  getgrouplist(user.name.c_str(), user.group, groups.data(), &count);
  return {groups.begin(), groups.begin() + count};
}

std::set<gid_t> ProcessGroups() {
  std::vector<gid_t> groups(getgroups(0, nullptr));
  getgroups(static_cast<int>(groups.size()), groups.data());
  return {groups.begin(), groups.end()};
}

class ThroughSudo : public PrivilegesFromRoot, public ::testing::WithParamInterface<bool> {};

// Through sudo, with or without the real card: the user who ran it, with its
// group and its supplementary groups, before anything else. The real card
// keeps the port capability permitted but not effective, until the card is
// opened; then nothing at all.
TEST_P(ThroughSudo, BecomesTheUserWithItsGroupsWhateverTheOptions) {
  const bool realCard = GetParam();
  const DatabaseUser user = UserWithSupplementaryGroups();
  const auto checks = [&] {
    setenv("SUDO_UID", std::to_string(user.user).c_str(), 1);
    setenv("SUDO_GID", std::to_string(user.group).c_str(), 1);
    setenv("HOME", "/root", 1);
    RestrictPrivileges(realCard);
    uid_t real = 0, effective = 0, saved = 0;
    getresuid(&real, &effective, &saved);
    Check(real == user.user && effective == user.user && saved == user.user, "uid");
    gid_t realGroup = 0, effectiveGroup = 0, savedGroup = 0;
    getresgid(&realGroup, &effectiveGroup, &savedGroup);
    Check(realGroup == user.group && effectiveGroup == user.group && savedGroup == user.group,
          "gid");
    Check(ProcessGroups() == DatabaseGroups(user), "the user's groups");
    Check(std::string(getenv("HOME")) == user.home, "HOME");
    Check(std::string(getenv("USER")) == user.name, "USER");
    CheckField("CapPrm", realCard ? PortCapabilityOnly : NoCapability);
    CheckField("CapEff", NoCapability);
    CheckField("NoNewPrivs", "1");
    if (!realCard) return;
    CheckField("CapBnd", PortCapabilityOnly);
    const char* arguments[] = {"--carte-reelle"};
    try {
      OpenRealCard(arguments);
    } catch (const PortRightsError&) {
      // No port access on this kernel: the capability goes all the same.
    }
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"}) {
      CheckField(set, NoCapability);
    }
  };
  EXPECT_IN_CHILD(checks) << user.name;
}

INSTANTIATE_TEST_SUITE_P(SimulatedAndRealCard, ThroughSudo, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "RealCard" : "Simulated"; });

// Root without sudo: nothing is kept, and the card is refused with the way
// to do it properly.
TEST_F(PrivilegesFromRoot, RealCardAsRootWithoutSudoIsRefused) {
  const auto checks = [] {
    unsetenv("SUDO_UID");
    unsetenv("SUDO_GID");
    RestrictPrivileges(true);
    CheckField("CapPrm", NoCapability);
    CheckField("CapEff", NoCapability);
    const char* arguments[] = {"--carte-reelle"};
    try {
      OpenRealCard(arguments);
      Check(false, "the card was opened as root");
    } catch (const PortRightsError& failure) {
      Check(std::string(failure.what()) == DescribeRootRefusal(), failure.what());
    }
  };
  EXPECT_IN_CHILD(checks);
}

// Ids that are not a user's and a group's other than root are not sudo's:
// the process stays root, keeps nothing, and the card is refused. 4294967295
// is (uid_t)-1, which setresuid and setresgid would take as "no change".
TEST_F(PrivilegesFromRoot, SudoIdsThatNameNoOrdinaryUserAreNotTrusted) {
  struct Case {
    const char* user;
    const char* group;
  };
  for (const Case c : {Case{"0", "65534"}, Case{"", "65534"}, Case{"65534x", "65534"},
                       Case{"-1", "65534"}, Case{"4294967295", "65534"}, Case{"4242424", "65534"},
                       Case{"65534", "0"}, Case{"65534", "4294967295"}, Case{"65534", "4242424"}}) {
    const auto checks = [c] {
      setenv("SUDO_UID", c.user, 1);
      setenv("SUDO_GID", c.group, 1);
      RestrictPrivileges(true);
      uid_t real = 1, effective = 1, saved = 1;
      getresuid(&real, &effective, &saved);
      Check(real == 0 && effective == 0 && saved == 0, "uid changed");
      Check(getgid() == 0 && getegid() == 0, "gid changed");
      CheckField("CapPrm", NoCapability);
    };
    EXPECT_IN_CHILD(checks) << "SUDO_UID=" << c.user << " SUDO_GID=" << c.group;
  }
}

}  // namespace
}  // namespace carvelo
