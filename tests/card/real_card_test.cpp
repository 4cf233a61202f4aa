#include "card/real_card.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "card/privileges.h"

namespace carvelo {
namespace {

TEST(DescribePortRightsFailure, SaysWhyAndWhatToDo) {
  struct Case {
    int error;
    const char* mentions;
  };
  for (const Case& c : {Case{EPERM, "setcap cap_sys_rawio+ep"}, Case{EPERM, "programme installé"},
                        Case{ENOSYS, "CONFIG_X86_IOPL_IOPERM"}, Case{ENOSYS, "carte simulée"},
                        Case{0, "x86"}, Case{EINVAL, "Invalid argument"}}) {
    const std::string message = DescribePortRightsFailure(c.error);
    EXPECT_NE(message.find("0x244 à 0x257"), std::string::npos) << message;
    EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
    EXPECT_EQ(message.find("en root"), std::string::npos) << message;
  }
}

// The build machines' kernels have no port I/O (ENOSYS), an ordinary user
// has no CAP_SYS_RAWIO (EPERM), and root is refused: each time the failure
// must say so, not crash.
TEST(OpenRealCard, FailsWithAClearMessageWhereThePortsCannotBeHad) {
  try {
    OpenRealCard();
    GTEST_SKIP() << "this machine grants the card's ports";
  } catch (const PortRightsError& failure) {
    EXPECT_EQ(std::string(failure.what()),
              RunsAsRoot() ? DescribeRootRefusal() : DescribePortRightsFailure(failure.Error()));
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_TRUE(failure.Error() == ENOSYS || failure.Error() == EPERM) << failure.what();
#endif
  }
}

}  // namespace
}  // namespace carvelo
