// Kills the built tool with SIGKILL at random moments while it works on a settings file of tens of
// megabytes, so that most kills land in a save. After each kill the file must hold exactly what
// it held before the run or exactly what one of the two saves wrote, and no temporary files may
// pile up beside it. The delays before the kills come from a seed, fresh on each run and printed
// with the results; TAVIMO_KILL_SEED=<seed> in the environment replays that run's kill moments,
// each a part of a whole run (the tool's own timing still varies a little from run to run):
//   TAVIMO_KILL_SEED=1234 ctest --preset sanitize -R KillDuringSave
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "SkipOrFail.h"
#include "ToolProcess.h"

namespace {

using namespace tool_process;

// About 16 MB in code page 932: the old channel list near the top, then many sections of other
// settings, so that loading, writing and flushing each take a while.
std::string BigSettingsFile() {
  std::string file = "[Channel]\r\n";
  for (int index = 0; index < 20; ++index) {
    char line[64];
    std::snprintf(line, sizeof line, "Entry%02d=1\\n%d\\n%d\\nCH%02d\r\n", index, 100 + index,
                  786000000 + index, index);
    file += line;
  }
  for (int index = 0; file.size() < 16'000'000; ++index) {
    char section[160];
    std::snprintf(section, sizeof section,
                  "[Program%06d]\r\nTitle=\x83\x6A\x83\x85\x81\x5B\x83\x58 %06d\r\n"
                  "Path=C:\\TV\\%06d.ts\r\n; recorded, kept for a while\r\n",
                  index, index, index);
    file += section;
  }
  return file;
}

TEST(KillDuringSaveTest, FileIsOldOrNewAndNoTemporaryFilesPileUp) {
  ToolFolder tool;
  const std::string before = BigSettingsFile();

  // The two files a complete run leaves: after the migration alone, and after both operations.
  WriteBytes(tool.settings(), before);
  ASSERT_EQ(tool.Run("y\nn\n").status, 0);
  const std::string migrated = ReadBytes(tool.settings());
  WriteBytes(tool.settings(), before);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(tool.Run("y\ny\n").status, 0);
  const auto runTime = std::chrono::steady_clock::now() - start;
  const std::string both = ReadBytes(tool.settings());
  ASSERT_NE(migrated, before);
  ASSERT_NE(both, migrated);

  const char* const replayed = std::getenv("TAVIMO_KILL_SEED");
  const unsigned seedValue = replayed != nullptr
                                 ? static_cast<unsigned>(std::strtoul(replayed, nullptr, 10))
                                 : std::random_device()();
  std::mt19937 random(seedValue);
  // Most kills should land while the tool still runs; the few that come too late are not counted.
  // Drawn as parts of a whole run, so that a seed replays the same moments of the run on a machine
  // of another speed.
  std::uniform_int_distribution<long> delayInThousandths(0, 900);
  const long runMicroseconds =
      std::chrono::duration_cast<std::chrono::microseconds>(runTime).count();

  int kills = 0, completed = 0, keptOld = 0, keptMigrated = 0, keptBoth = 0;
  std::set<std::string> leftovers;
  std::string after = both;  // what the last run left
  for (int attempt = 0; kills < 100 && attempt < 400; ++attempt) {
    if (after != before) {
      WriteBytes(tool.settings(), before);
    }
    const pid_t child = tool.Start("y\ny\n");
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(
        std::chrono::microseconds(runMicroseconds * delayInThousandths(random) / 1000));
    ::kill(child, SIGKILL);
    const Ended ended = tool.Wait(child);
    (WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == SIGKILL ? kills : completed) += 1;

    after = ReadBytes(tool.settings());
    if (after == before) {
      ++keptOld;
    } else if (after == migrated) {
      ++keptMigrated;
    } else if (after == both) {
      ++keptBoth;
    } else {
      FAIL() << "attempt " << attempt << " (TAVIMO_KILL_SEED=" << seedValue << ") left a file of "
             << after.size() << " bytes that no complete save wrote";
    }
    for (const std::string& name : Names(tool.app())) {
      if (name != "TavimoMigration" && name != "Tavimo.ini") {
        leftovers.insert(name);
      }
    }
  }
  std::printf(
      "%d kills, %d runs completed (a whole run took %lld ms); file held the old bytes "
      "%d times, the migration %d, both saves %d; %zu files left beside it "
      "(TAVIMO_KILL_SEED=%u replays the delays)\n",
      kills, completed,
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(runTime).count()),
      keptOld, keptMigrated, keptBoth, leftovers.size(), seedValue);
  EXPECT_GE(kills, 100);
  // Only a kill between naming the finished temporary file and renaming it, a few microseconds,
  // can leave one.
  EXPECT_LE(leftovers.size(), 2u);

  // A leftover from a killed run is ignored by the next run, and is not touched by it.
  const std::string leftover = (tool.app() / ".Tavimo.ini.Kq3Zt0").string();
  WriteBytes(leftover, "[Channel_A]\r\nEntry00=stale\r\n");
  WriteBytes(tool.settings(), before);
  ASSERT_EQ(tool.Run("y\ny\n").status, 0);
  EXPECT_TRUE(ReadBytes(tool.settings()) == both);
  EXPECT_EQ(ReadBytes(leftover), "[Channel_A]\r\nEntry00=stale\r\n");
}

// Where the unnamed file cannot be named after all (here: an empty file system over this process's
// /proc/<pid>/fd, where the links to name it through would be), the save falls back to a named
// temporary file and still leaves nothing behind.
TEST(KillDuringSaveTest, SavesWithoutUnnamedTemporaryFiles) {
  ToolFolder tool;
  const std::string before = "[Channel]\r\nEntry00=1\\n2\\n3\\nA\r\n";
  WriteBytes(tool.settings(), before);
  ASSERT_EQ(tool.Run("y\nn\n").status, 0);
  const std::string migrated = ReadBytes(tool.settings());
  ASSERT_NE(migrated, before);

  // In a mount namespace of its own; the tool is run by exec, so it keeps the shell's process id.
  WriteBytes(tool.settings(), before);
  const Ended ended = tool.Run("y\nn\n", {"unshare", "--mount", "sh", "-c",
                                          "mount -t tmpfs none /proc/$$/fd && exec \"$0\""});
  if (ended.err.find("unshare:") != std::string::npos ||
      ended.err.find("mount:") != std::string::npos) {
    TAVIMO_SKIP("no mount namespace here: " + ended.err);
  }
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(ReadBytes(tool.settings()), migrated);
  EXPECT_EQ(Names(tool.app()), (std::set<std::string>{"TavimoMigration", "Tavimo.ini"}));
}

}  // namespace
