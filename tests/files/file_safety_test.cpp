#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "files/atomic_write.h"
#include "files/signal_file.h"
#include "signal/stop_signals.h"
#include "signal_file_fixture.h"

namespace carvelo {
namespace {

namespace fs = std::filesystem;

// Anything but a regular file is refused at once, without a read that could
// wait forever (a FIFO) or never end (a device).
TEST_F(SignalFileTest, OnlyARegularFileIsRead) {
  ASSERT_EQ(::mkfifo(Path("fifo.csv").c_str(), 0600), 0);
  fs::create_directory(Path("folder.csv"));
  EXPECT_NE(RefusalOf(Path("fifo.csv")).find("c'est un tube nommé (FIFO), pas un fichier"),
            std::string::npos);
  EXPECT_NE(RefusalOf(Path("folder.csv")).find("c'est un dossier, pas un fichier"),
            std::string::npos);
  EXPECT_NE(RefusalOf("/dev/zero")
                .find("« /dev/zero » : lecture impossible : c'est un "
                      "périphérique, pas un fichier"),
            std::string::npos);
  EXPECT_NE(RefusalOf(Path("absent.csv")).find("introuvable"), std::string::npos);
  // A file of the kernel's says it holds no byte, and reads all the same: it
  // is refused for what it holds, not called empty.
  EXPECT_NE(RefusalOf("/proc/self/status").find("ligne 2 : « Umask:"), std::string::npos);
}

// An 8 GB file of zeros, and a megabyte with no line break: refused on their
// first block, whatever their size.
TEST_F(SignalFileTest, HugeFilesAreRefusedOnWhatTheyStartWith) {
  {
    const int fd = ::open(Path("sparse.csv").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, std::int64_t{8} << 30), 0);
    ::close(fd);
  }
  EXPECT_EQ(RefusalOf(Path("sparse.csv")),
            "« " + Path("sparse.csv") +
                " » : format inconnu : ni un CSV ni un son que Carvelo sache lire");
  WriteText("line.csv", std::string(2 << 20, '7'));
  EXPECT_NE(RefusalOf(Path("line.csv")).find("ligne 1 : ligne de plus de 1048576 caractères"),
            std::string::npos);
}

// A float sound: NaN is refused, infinities clipped to their own side.
TEST_F(SignalFileTest, SoundValuesBeyondFullScaleAreClippedAndNanRefused) {
  const auto write = [&](const std::string& name, std::vector<float> values) {
    SF_INFO info{};
    info.samplerate = 10'000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(Path(name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_write_float(file, values.data(), static_cast<sf_count_t>(values.size()));
    sf_close(file);
  };
  const float infinity = std::numeric_limits<float>::infinity();
  write("clipped.wav", {infinity, -infinity, 1e30f, -1e30f, 0.5f});
  write("nan.wav", {0.5f, 0.25f, std::numeric_limits<float>::quiet_NaN()});

  EXPECT_EQ(FirstCodes(ReadSignalFile(Path("clipped.wav")), 5),
            (std::vector<std::uint16_t>{4095, 0, 4095, 0, 3072}));
  EXPECT_NE(RefusalOf(Path("nan.wav")).find("l'échantillon 2 n'est pas un nombre (NaN)"),
            std::string::npos);
}

TEST_F(SignalFileTest, ReadOnlyTargetFolderAndMissingFolderAreRefusedBeforeAnyWrite) {
  const std::string locked = WriteText("locked.csv", "old");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);
  fs::create_directory(Path("folder.csv"));
  for (const std::string& target : {locked, Path("folder.csv"), Path("absent/s.wav")}) {
    EXPECT_THROW(CheckSignalFileTarget(target), SignalFileError) << target;
    EXPECT_THROW(WriteSignalFile(target, Sample(1, 1)), SignalFileError) << target;
  }
  try {
    WriteSignalFile(locked, Sample(1, 1));
  } catch (const SignalFileError& failure) {
    EXPECT_NE(std::string(failure.what()).find("le fichier est en lecture seule"),
              std::string::npos);
  }
  EXPECT_EQ(ReadText("locked.csv"), "old");
  EXPECT_EQ(FolderContents(), (std::vector<std::string>{"folder.csv", "locked.csv"}));

  CheckSignalFileTarget(Path("new.wav"));
  EXPECT_EQ(FolderContents(), (std::vector<std::string>{"folder.csv", "locked.csv"}));
}

// The file replaced keeps its permissions; a symbolic link is replaced by the
// file itself, and what it pointed to stays as it was.
TEST_F(SignalFileTest, ReplacedFileKeepsItsPermissionsAndALinkIsNotFollowed) {
  const std::string target = WriteText("private.wav", "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  const std::string elsewhere = WriteText("elsewhere.csv", "theirs");
  fs::create_symlink(elsewhere, Path("link.csv"));

  WriteSignalFile(target, Sample(1, 1));
  WriteSignalFile(Path("link.csv"), Sample(1, 1));

  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path("link.csv"))));
  EXPECT_EQ(ReadText("elsewhere.csv"), "theirs");
  EXPECT_TRUE(ReadSignalFile(Path("link.csv")).table == Sample(1, 1).table);
}

// What stopped Carvelos left is removed by the next write in the folder, of
// either format and in either case, whatever process id its name carries;
// anything else stays.
TEST_F(SignalFileTest, NextWriteRemovesWhatNoProcessHolds) {
  const std::string dead = "4194304";
  const std::string alive = std::to_string(::getppid());
  for (const std::string& name :
       {"a.csv.partiel-" + dead + "-0", "b.WAV.partiel-" + dead + "-12",
        "c.csv.partiel-" + alive + "-0", "notes.txt.partiel-" + dead + "-0"}) {
    WriteText(name, "partial");
  }

  WriteSignalFile(Path("s.csv"), Sample(1, 1));

  EXPECT_EQ(FolderContents(),
            (std::vector<std::string>{"notes.txt.partiel-" + dead + "-0", "s.csv"}));
}

// A stop asked for by a signal while a file is written abandons it before it
// takes the target's place: the target stays as it was, and nothing is left.
TEST_F(SignalFileTest, StopAskedWhileWritingLeavesTheTargetAsItWas) {
  WriteText("s.csv", "old");
  {
    const StopSignals stop;
    TemporaryFile file(Path("s.csv"));
    file.Write("half a file");
    ASSERT_EQ(::raise(SIGHUP), 0);
    try {
      file.Commit();
      ADD_FAILURE() << "committed";
    } catch (const Interrupted& interruption) {
      EXPECT_EQ(interruption.Signal(), SIGHUP);
      EXPECT_FALSE(interruption.CardReleased());
    }
  }
  EXPECT_EQ(ReadText("s.csv"), "old");
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"s.csv"});
  // Once the handlers are gone, a stop no longer counts.
  WriteSignalFile(Path("s.csv"), Sample(1, 1));
}

// A disk that fills up, here a file size limit: the message is the
// program's own, in French, for either format, and nothing is left behind.
TEST_F(SignalFileTest, FullDiskIsToldInFrenchAndLeavesNothing) {
  for (const std::string name : {"s.csv", "s.wav"}) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe[0]);
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{100'000, 100'000};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      std::string message = "written";
      try {
        WriteSignalFile(Path(name), Sample(1, 1));
      } catch (const SignalFileError& failure) {
        message = failure.what();
      }
      static_cast<void>(::write(pipe[1], message.data(), message.size()));
      ::_exit(0);
    }
    ::close(pipe[1]);
    std::string message;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(message, "« " + Path(name) +
                           " » : écriture impossible : fichier trop grand pour ce système de "
                           "fichiers ou cette limite");
    EXPECT_EQ(FolderContents(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace carvelo
