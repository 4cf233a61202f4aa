// Where the final rename of a save would be refused, the save is refused
// before anything is acquired; where it is refused all the same at the end,
// the samples are kept beside the target.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/atomic_write.h"
#include "files/signal_file.h"
#include "signal_file_fixture.h"

namespace carvelo {
namespace {

namespace fs = std::filesystem;

// Two ordinary users: no account needs to exist for either.
constexpr uid_t Writer = 65534;
// Other owns the targets Writer must not replace; Writer is the identity the checks run as.
constexpr uid_t Other = 65533;

// Sets or clears a file's attribute as chattr does (FS_IMMUTABLE_FL for +i,
// FS_APPEND_FL for +a).
void SetAttribute(const std::string& path, int flag, bool on) {
  // A read-only open is enough for the flag ioctls and works on a directory as on a file, so the
  // same helper serves Target() and Shared().
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  int flags = 0;
  // The flags are read first so that only `flag` changes. For example, clearing FS_APPEND_FL on a
  // file that also has FS_IMMUTABLE_FL leaves it immutable.
  ASSERT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0) << path;
  flags = on ? flags | flag : flags & ~flag;
  ASSERT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << path;
  ::close(fd);
}

void BecomeWriter() {
  // Supplementary groups and group IDs are set before the user ID, because once the user ID is no
  // longer root the process may no longer change its groups. A failure throws, so InChild returns
  // that message in place of the check's.
  if (::setgroups(0, nullptr) != 0 || ::setresgid(Writer, Writer, Writer) != 0 ||
      ::setresuid(Writer, Writer, Writer) != 0) {
    throw std::runtime_error("cannot become the writer");
  }
}

// Adds, inside the per-test folder, a subfolder "shared" holding the target s.csv, whose owners,
// modes and attributes each case sets through Prepare and SetAttribute.
class SharedFolder : public SignalFileTest {
 protected:
  void SetUp() override {
    SignalFileTest::SetUp();
    // The base SetUp runs before the skip, so the per-test folder exists and the base TearDown
    // still removes it on a run without root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: other users, attributes, mounts";
    fs::create_directory(Shared());
  }
  void TearDown() override {
    // Whatever a case set, so that the folder can go.
    for (const std::string& path : {Shared(), Target()}) {
      for (const int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
        // A skipped or early-failed case may have made neither path. Once they exist, an immutable
        // target or an append-only folder would make the base TearDown's removal fail.
        if (fs::exists(path)) SetAttribute(path, flag, false);
      }
    }
    SignalFileTest::TearDown();
  }

  std::string Shared() const { return Path("shared"); }
  // A message with the shared folder's path for its "%s".
  std::string InFolder(std::string text) const {
    // Only the first "%s" is replaced; a reason without one, such as "le fichier est immuable
    // (attribut i de chattr)", comes back unchanged.
    if (const std::size_t at = text.find("%s"); at != std::string::npos)
      text.replace(at, 2, Shared());
    return text;
  }
  std::string Target() const { return Path("shared/s.csv"); }

  // The target, "old", owned by `owner`, writable by all, in the shared
  // folder of mode `mode` owned by `folderOwner`.
  void Prepare(uid_t owner, mode_t mode, uid_t folderOwner = 0) {
    // Root creates the file and then hands it over; mode 0666 keeps the file itself writable by
    // anyone, so in the sticky cases only the folder's rules decide.
    WriteText("shared/s.csv", "old");
    ASSERT_EQ(::chown(Target().c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(Target().c_str(), 0666), 0);
    // The folder's owner and mode come last. For example, Prepare(Other, 01777, Writer) gives a
    // sticky folder owned by Writer, where Writer may replace Other's file.
    ASSERT_EQ(::chown(Shared().c_str(), folderOwner, folderOwner), 0);
    ASSERT_EQ(::chmod(Shared().c_str(), mode), 0);
  }
};

// The order matters: the cases up to OthersFileInOpenFolder run as Writer, and the rest as root,
// whom ownership and the sticky bit do not stop but attributes and a read-only mount do.
enum class Obstacle {
  OthersFileInStickyFolder,
  OwnFileInStickyFolder,
  OthersFileInOwnStickyFolder,
  OthersFileInOpenFolder,
  ImmutableTarget,
  AppendOnlyTarget,
  ImmutableFolder,
  AppendOnlyFolder,
  ReadOnlyMount,
};

struct RenameCase {
  std::string name;
  Obstacle obstacle;
  // Empty when the target is taken.
  std::string refusal;
  friend void PrintTo(const RenameCase& c, std::ostream* out) { *out << c.name; }
};

class RenameChecked : public SharedFolder, public ::testing::WithParamInterface<RenameCase> {};

// As a user would meet them, each in a child process: another user's file
// in /tmp or a group's shared folder, chattr's attributes, a read-only mount.
TEST_P(RenameChecked, BeforeAnythingIsAcquired) {
  const RenameCase& c = GetParam();
  switch (c.obstacle) {
    case Obstacle::OthersFileInStickyFolder:
      // The folder stays root's and is sticky, so Writer, owning neither the folder nor the file,
      // may not rename over Other's file.
      Prepare(Other, 01777);
      break;
    case Obstacle::OwnFileInStickyFolder:
      Prepare(Writer, 01777);
      break;
    case Obstacle::OthersFileInOwnStickyFolder:
      Prepare(Other, 01777, Writer);
      break;
    case Obstacle::OthersFileInOpenFolder:
      // Without the sticky bit, any user who can write to the folder may replace any file in it,
      // so this case is accepted.
      Prepare(Other, 0777);
      break;
    case Obstacle::ImmutableTarget:
      // Root's own folder and file, so only the attribute set next can refuse the rename.
      Prepare(0, 0755);
      SetAttribute(Target(), FS_IMMUTABLE_FL, true);
      break;
    case Obstacle::AppendOnlyTarget:
      Prepare(0, 0755);
      SetAttribute(Target(), FS_APPEND_FL, true);
      break;
    case Obstacle::ImmutableFolder:
      Prepare(0, 0755);
      SetAttribute(Shared(), FS_IMMUTABLE_FL, true);
      break;
    case Obstacle::AppendOnlyFolder:
      Prepare(0, 0755);
      SetAttribute(Shared(), FS_APPEND_FL, true);
      break;
    case Obstacle::ReadOnlyMount:
      // The read-only mount is made inside the child below, so the parent and TearDown keep a
      // writable folder.
      Prepare(0, 0755);
      break;
  }
  // Relies on Obstacle's order: ImmutableTarget, for one, comes after OthersFileInOpenFolder, so
  // that case stays root.
  const bool asWriter = c.obstacle <= Obstacle::OthersFileInOpenFolder;
  // Runs in a forked child, so the change of identity and the mount namespace end with it; the
  // returned text or the thrown message becomes `said`.
  const std::string said = InChild([&]() -> std::string {
    if (c.obstacle == Obstacle::ReadOnlyMount) {
      const std::string folder = Shared();
      // The new mount namespace is made private recursively first, so the bind mount and its
      // read-only remount do not propagate outside the child. The bind mount must exist before it
      // can be remounted read-only. A failure returns a text the expectations will not match.
      if (::unshare(CLONE_NEWNS) != 0 ||
          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
          ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
              0) {
        return "no read-only mount";
      }
    }
    if (asWriter) BecomeWriter();
    // A refusal thrown here reaches `said` through InChild's catch; the empty string marks an
    // accepted target.
    CheckSignalFileTarget(Target());
    return {};
  });

  if (c.refusal.empty()) {
    EXPECT_EQ(said, "");
  } else {
    // The target's path in guillemets, then the reason, with the folder's path in place of its
    // "%s".
    EXPECT_EQ(said, "« " + Target() + " » : écriture impossible : " + InFolder(c.refusal));
  }
  // Accepted or refused, the check writes nothing: the target still reads "old", and the folder's
  // single entry shows no temporary file was left.
  EXPECT_EQ(ReadText("shared/s.csv"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(Shared()), fs::directory_iterator()), 1);
}

// Each case's name becomes the test name's suffix; refusal is empty for the three cases the
// ownership and sticky rules allow.
INSTANTIATE_TEST_SUITE_P(
    Table, RenameChecked,
    ::testing::Values(
        RenameCase{"others_file_in_a_sticky_folder", Obstacle::OthersFileInStickyFolder,
                   "le dossier « %s » est partagé (bit sticky, comme /tmp) et le fichier "
                   "appartient à l'utilisateur n° 65533 : seul son propriétaire peut le "
                   "remplacer"},
        RenameCase{"own_file_in_a_sticky_folder", Obstacle::OwnFileInStickyFolder, ""},
        RenameCase{"others_file_in_ones_own_sticky_folder", Obstacle::OthersFileInOwnStickyFolder,
                   ""},
        RenameCase{"others_file_in_an_open_folder", Obstacle::OthersFileInOpenFolder, ""},
        RenameCase{"immutable_target", Obstacle::ImmutableTarget,
                   "le fichier est immuable (attribut i de chattr)"},
        RenameCase{"append_only_target", Obstacle::AppendOnlyTarget,
                   "le fichier n'accepte que des ajouts (attribut a de chattr) et ne peut être "
                   "remplacé"},
        RenameCase{"immutable_folder", Obstacle::ImmutableFolder,
                   "le dossier « %s » est immuable (attribut i de chattr)"},
        RenameCase{"append_only_folder", Obstacle::AppendOnlyFolder,
                   "le dossier « %s » n'accepte que des ajouts (attribut a de chattr) : un "
                   "fichier écrit à côté ne peut y prendre sa place"},
        RenameCase{"read_only_mount", Obstacle::ReadOnlyMount,
                   "le dossier « %s » est sur un système de fichiers monté en lecture seule"}),
    [](const auto& info) { return info.param.name; });

// Each one strikes after the temporary file is written and before Commit.
enum class LateObstacle {
  TemporaryFileRemoved,
  TargetMadeImmutable,
  FirstFreeNameTaken,
  FolderMadeAppendOnly,
  TargetGivenToAnotherUser,
};

// reason may appear anywhere in the message, with its "%s" filled in; kept is the name in the
// shared folder that must end up holding the samples.
struct LateCase {
  std::string name;
  LateObstacle obstacle;
  std::string reason;
  std::string kept;
  friend void PrintTo(const LateCase& c, std::ostream* out) { *out << c.name; }
};

class RenameRefusedAtTheEnd : public SharedFolder,
                              public ::testing::WithParamInterface<LateCase> {};

// Something changes while the samples are written: the samples go to a free
// name beside the target, the message says why and where, the target is as
// it was.
TEST_P(RenameRefusedAtTheEnd, KeepsTheSamplesBesideTheTarget) {
  const LateCase& c = GetParam();
  // Only the ownership case uses a sticky folder, with Writer owning the target so that passing it
  // to Other is what gets the rename refused; the other cases use root's 0755 folder.
  const bool sticky = c.obstacle == LateObstacle::TargetGivenToAnotherUser;
  Prepare(sticky ? Writer : 0, sticky ? 01777 : 0755);
  // With s-1.csv already taken, the samples must go to s-2.csv.
  if (c.obstacle == LateObstacle::FirstFreeNameTaken) WriteText("shared/s-1.csv", "taken");
  const std::string said = InChild([&]() -> std::string {
    // The writer's own rights for the files; root's back for the change.
    if (sticky) ::setfsuid(Writer);
    // file.Path() names the temporary file, which the first case deletes before Commit.
    TemporaryFile file(Target());
    file.Write("new samples");
    switch (c.obstacle) {
      case LateObstacle::TemporaryFileRemoved:
        ::unlink(file.Path().c_str());
        break;
      case LateObstacle::TargetMadeImmutable:
      // This case also makes the target immutable; only the s-1.csv written earlier tells it
      // apart, moving the kept name on.
      case LateObstacle::FirstFreeNameTaken:
        SetAttribute(Target(), FS_IMMUTABLE_FL, true);
        break;
      case LateObstacle::FolderMadeAppendOnly:
        // An append-only folder still takes new names but forbids replacing an entry, so the
        // rename is refused while s-1.csv can still be made.
        SetAttribute(Shared(), FS_APPEND_FL, true);
        break;
      case LateObstacle::TargetGivenToAnotherUser:
        ::setfsuid(0);
        // setfsuid changes only the file-system user ID, so the child, whose effective ID is still
        // root, can go back to 0 for this chown and then to Writer for Commit.
        if (::chown(Target().c_str(), Other, Other) != 0) return "no chown";
        ::setfsuid(Writer);
        break;
    }
    try {
      // Only WrittenElsewhere is caught here; its kept path and message are joined by a newline
      // for the checks below, and "committed" fails them.
      file.Commit();
    } catch (const WrittenElsewhere& elsewhere) {
      return elsewhere.Kept() + "\n" + elsewhere.what();
    }
    return "committed";
  });

  const std::string kept = Path("shared/" + c.kept);
  // The message starts with the kept path and the target, and ends by naming the kept file; the
  // reason sits somewhere in between.
  EXPECT_TRUE(said.starts_with(kept + "\n« " + Target() + " » : écriture impossible : ")) << said;
  EXPECT_NE(said.find(InFolder(c.reason)), std::string::npos) << said;
  EXPECT_TRUE(said.ends_with(" ; le signal est gardé dans « " + kept + " »")) << said;
  // The target is untouched, and the kept file holds exactly what was written.
  EXPECT_EQ(ReadText("shared/s.csv"), "old");
  EXPECT_EQ(ReadText("shared/" + c.kept), "new samples");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RenameRefusedAtTheEnd,
    ::testing::Values(
        LateCase{"temporary_file_removed_by_another_program", LateObstacle::TemporaryFileRemoved,
                 " » a été supprimé pendant l'écriture, par un autre programme", "s-1.csv"},
        LateCase{"target_made_immutable", LateObstacle::TargetMadeImmutable,
                 "le fichier est immuable (attribut i de chattr)", "s-1.csv"},
        LateCase{"first_free_name_taken", LateObstacle::FirstFreeNameTaken,
                 "le fichier est immuable (attribut i de chattr)", "s-2.csv"},
        LateCase{"folder_made_append_only", LateObstacle::FolderMadeAppendOnly,
                 "le dossier « %s » n'accepte que des ajouts (attribut a de chattr) : un fichier "
                 "écrit à côté ne peut y prendre sa place",
                 "s-1.csv"},
        LateCase{"target_given_to_another_user_in_a_sticky_folder",
                 LateObstacle::TargetGivenToAnotherUser,
                 "le dossier « %s » est partagé (bit sticky, comme /tmp) et le fichier "
                 "appartient à l'utilisateur n° 65533 : seul son propriétaire peut le remplacer",
                 "s-1.csv"}),
    [](const auto& info) { return info.param.name; });

// A name as long as a file system takes (255 bytes) is written: the
// temporary file's name and a kept file's are cut to fit, between two
// characters.
struct Fitted {
  std::string name;
  std::string tail;
  // True puts tail before the last extension, as when "s.csv" with "-1" gives "s-1.csv"; false
  // appends it after the whole name. A name without an extension, like "notes", takes it at the
  // end.
  bool beforeExtension;
  std::string fitted;
};

TEST(FittedName, StaysWithinTheLongestFileName) {
  const auto repeat = [](const std::string& text, int count) {
    std::string repeated;
    for (int i = 0; i < count; ++i) repeated += text;
    return repeated;
  };
  // In the fourth case, 255 minus 13 bytes of tail minus 4 for ".csv" leaves 238. "x" plus 118 "é"
  // makes 237 bytes, since a 119th would end one byte past 238, for a 254-byte name. In the last
  // case, 255 − 3 − 4 keeps 248 of the 251 "a"s, exactly 255 bytes.
  const Fitted cases[] = {
      {"s.csv", ".partiel-12-0", false, "s.csv.partiel-12-0"},
      {"s.csv", "-1", true, "s-1.csv"},
      {"notes", "-1", true, "notes-1"},
      // 1 + 124 × 2 + 4 bytes: 238 are left for the stem, the last of them
      // inside a "é".
      {"x" + repeat("é", 124) + ".csv", ".partiel-12-0", false,
       "x" + repeat("é", 118) + ".csv.partiel-12-0"},
      {repeat("a", 251) + ".wav", "-10", true, repeat("a", 248) + "-10.wav"},
  };
  for (const Fitted& c : cases) {
    EXPECT_EQ(FittedName(c.name, c.tail, c.beforeExtension), c.fitted) << c.name;
  }
}

TEST_F(SignalFileTest, LongestNameIsWrittenAndRead) {
  // 1 + 123 × 2 + 2 + 4 = 253 bytes: a valid file name, but too long to take a suffix whole, so
  // any temporary name has to be cut to fit. Afterwards only the name itself is left in the
  // folder.
  const std::string name = std::string(1, 'x') + [] {
    std::string accents;
    for (int i = 0; i < 123; ++i) accents += "é";
    return accents;
  }() + "yy.csv";
  ASSERT_EQ(name.size(), 253u);
  WriteSignalFile(Path(name), Sample(2, 16));
  EXPECT_TRUE(ReadSignalFile(Path(name)).table == Sample(2, 16).table);
  EXPECT_EQ(FolderContents(), std::vector<std::string>{name});
}

}  // namespace
}  // namespace carvelo
