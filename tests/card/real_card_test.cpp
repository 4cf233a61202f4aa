#include "card/real_card.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "card/port_launcher.h"
#include "card/privileges.h"

namespace carvelo {
namespace {

TEST(DescribePortRightsFailure, SaysWhyAndWhatToDo) {
  struct Case {
    int error;
    const char* mentions;
  };
  for (const Case& c :
       {Case{EPERM, "setcap cap_sys_rawio+ep"}, Case{EPERM, "programme installé"},
        Case{EPERM, "paquet carvelo"}, Case{ENOSYS, "CONFIG_X86_IOPL_IOPERM"},
        Case{ENOSYS, "carte simulée"}, Case{0, "x86"}, Case{EINVAL, "Invalid argument"}}) {
    const std::string message = DescribePortRightsFailure(c.error);
    EXPECT_NE(message.find("0x244 à 0x257"), std::string::npos) << message;
    EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
    EXPECT_EQ(message.find("en root"), std::string::npos) << message;
  }
}

// Root is told how to reach the card from an ordinary account; sudo may
// appear only as the way to give that account the right.
TEST(DescribeRootRefusal, SendsRootToTheGroupAndNeverBackToSudo) {
  const std::string message = DescribeRootRefusal();
  EXPECT_NE(message.find("sudo adduser NOM carvelo"), std::string::npos) << message;
  for (const char* advice : {"par sudo", "sudo carvelo", "avec sudo", "via sudo"}) {
    EXPECT_EQ(message.find(advice), std::string::npos) << advice << " in " << message;
  }
}

TEST(DescribeMissingGroup, NamesTheUserInTheCommandToRun) {
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(DescribeMissingGroup(), std::string("Pour utiliser la carte, ajoutez-vous au groupe "
                                                "carvelo (sudo adduser ") +
                                        entry->pw_name +
                                        " carvelo) puis ouvrez une nouvelle session.");
}

TEST(PortLauncherArguments, DropsOneRealCardOptionWhichTheLauncherPutsBack) {
  struct Case {
    std::vector<const char*> given;
    std::vector<std::string> passed;
  };
  const std::string launcher = PortLauncherPath;
  const Case cases[] = {
      {{"--carte-reelle"}, {launcher}},
      {{"acquisition", "--frequence", "50000", "--carte-reelle", "a b.csv"},
       {launcher, "acquisition", "--frequence", "50000", "a b.csv"}},
      {{"emission", "--carte-reelle", "--", "--carte-reelle"},
       {launcher, "emission", "--", "--carte-reelle"}},
      {{"--carte-reelle=1", "", "--carte-reelle"}, {launcher, "--carte-reelle=1", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PortLauncherArguments(c.given), c.passed) << c.given.size() << " arguments";
  }
}

// Without the rights the probe's read faults: the probe says so, and the
// SIGSEGV handler in place before it is in place after it.
TEST(HoldsPortRights, AnswersWithoutACrashAndPutsTheHandlerBack) {
  struct sigaction before {};
  before.sa_handler = [](int) { std::_Exit(3); };
  sigemptyset(&before.sa_mask);
  struct sigaction saved {};
  ASSERT_EQ(sigaction(SIGSEGV, &before, &saved), 0);
  const bool held = HoldsPortRights();
  struct sigaction after {};
  sigaction(SIGSEGV, &saved, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  if (held) GTEST_SKIP() << "this process holds the card's ports";
}

// The build machines' kernels have no port I/O (ENOSYS), an ordinary user
// has no CAP_SYS_RAWIO (EPERM), and root is refused: each time the failure
// must say so, not crash. A test program is never the installed one, so it
// never hands itself over to the launcher.
TEST(OpenRealCard, FailsWithAClearMessageWhereThePortsCannotBeHad) {
  const char* arguments[] = {"--carte-reelle"};
  try {
    OpenRealCard(arguments);
    GTEST_SKIP() << "this machine grants the card's ports";
  } catch (const PortRightsError& failure) {
    EXPECT_EQ(std::string(failure.what()),
              RunsAsRoot() ? DescribeRootRefusal() : DescribePortRightsFailure(failure.Error()));
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_TRUE(failure.Error() == ENOSYS || failure.Error() == EPERM) << failure.what();
#endif
  }
}

// Anyone can set the launcher's marker: without the port rights behind it,
// the card is refused with a message, and the marker goes from the
// environment. In a child, as an ordinary user.
TEST(OpenRealCard, RefusesALauncherMarkerWithoutThePortRights) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto checks = [] {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0)) {
      std::_Exit(2);
    }
    setenv(PortLauncherMarker, "1", 1);
    const char* arguments[] = {"--carte-reelle"};
    try {
      OpenRealCard(arguments);
    } catch (const PortRightsError& failure) {
      const bool clean = std::string(failure.what()) == DescribeMarkerWithoutRights() &&
                         std::getenv(PortLauncherMarker) == nullptr;
      std::_Exit(clean ? 0 : 1);
    }
    std::_Exit(HoldsPortRights() ? 0 : 1);
  };
  EXPECT_EXIT(checks(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace carvelo
