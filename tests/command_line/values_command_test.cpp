#include "command_line/values_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/long_signal_file.h"
#include "files/settings.h"
#include "files/text.h"
#include "signal/signal_scale.h"

namespace carvelo {
namespace {

namespace fs = std::filesystem;

class ValuesCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("carvelo-values-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Write(const std::string& name, const std::string& text) const {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  int Run(const std::string& path) {
    const Streams streams{out, err, nullptr};
    return PrintValues(path, streams);
  }

  std::ostringstream out;
  std::ostringstream err;

 private:
  fs::path folder_;
};

// A recording of 300000 samples at 8 bits (codes k mod 256), a gap of two
// periods before every thousandth sample, and row 290000 left unreadable.
std::string Recording() {
  StoredSignal signal;
  signal.table = {1, 16};
  signal.frequency = 25'000;
  signal.origin = "real";
  signal.acquiredAt = "2026-12-15T09:30:00Z";
  signal.report = MakeOperationReport(25'000, std::chrono::nanoseconds(12'000'000'000));
  signal.report->lostPeriods = 598;
  std::string text;
  for (std::string line : SettingsLines(signal)) {
    if (line.starts_with("samples:")) line = "samples: 300000";
    if (line.starts_with("gaps:")) {
      for (int k = 1000; k < 300'000; k += 1000) line += " " + std::to_string(k) + ":2";
    }
    text += "# " + line + "\n";
  }
  text += "index,time_s,code,volts\n";
  const SignalScale scale = ScaleOf(1, 16);
  for (int k = 0; k < 300'000; ++k) {
    const int code = k % 256;
    text += std::to_string(k) + ",0," + std::to_string(code) + "," +
            (k == 290'000 ? std::string("?") : FixedText(scale.Volts(code))) + "\n";
  }
  return text;
}

// The settings with the recording's own count and all its gaps, the values
// window's lines of its samples 498 to 807, and nothing read past them: the
// row in error far down is never met.
TEST_F(ValuesCommand, PrintsALongRecordingsSettingsAndFirstValuesWithoutReadingTheRest) {
  const std::string path = Write("recording.csv", Recording());
  EXPECT_THROW(OpenLongSignal(path), SignalFileError);

  ASSERT_EQ(Run(path), ExitDone) << err.str();
  const std::string text = out.str();
  EXPECT_NE(text.find("\nsamples: 300000\n"), std::string::npos) << text.substr(0, 400);
  EXPECT_NE(text.find("\ngaps: 1000:2 2000:2 "), std::string::npos);
  EXPECT_NE(text.find(" 298000:2 299000:2\n"), std::string::npos);
  // Word 500 is sample 498.
  EXPECT_NE(text.find("\n\n242  243  244  245  246  247  248  249  250  251  \n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("\n30  31  32  33  34  35  36  37  38  39  \n"))
      << text.substr(text.size() - 200);
  EXPECT_EQ(err.str(), "");
}

// A file shorter than the listing counts its own samples; the listing shows
// them repeated, as the stored table holds them.
TEST_F(ValuesCommand, CountsAShortFilesOwnSamples) {
  const std::string path = Write("volts.csv", "volts\n-10\n-5\n0\n5\n");
  ASSERT_EQ(Run(path), ExitDone) << err.str();
  EXPECT_NE(out.str().find("\nsamples: 4\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\n2048  3072  0  1024  2048  3072  0  1024  2048  3072  \n"),
            std::string::npos);
  EXPECT_NE(err.str().find("4 échantillons, répétés"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace carvelo
