// Another program, or a second copy of the tool, at each stage of a save. The built tool is held
// at a system call of its save (the test traces it with ptrace and stops it there), the other
// writer does its part, and the tool goes on. Whatever the stage, the tool must never leave a file
// mixed of two versions nor lose the other writer's change without saying so: it starts over on
// the other program's file, or (when that keeps changing) fails and leaves that file as it is.
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ToolProcess.h"

namespace {

using namespace tool_process;

// Where a save stands when the tool is held at the entry of a system call.
enum class Stage {
  Reading,   // pread: the file is open, nothing read yet
  Flushing,  // fsync: the new file is written and about to be flushed
  Naming,    // linkat: the new file is flushed and about to get a name
  Renaming,  // renameat2: the last look at the file is over (see docs/engine.md for this window)
};

bool IsAt(Stage stage, long systemCall) {
  switch (stage) {
    case Stage::Reading:
      return systemCall == SYS_pread64;
    case Stage::Flushing:
      return systemCall == SYS_fsync;
    case Stage::Naming:
      return systemCall == SYS_linkat;
    case Stage::Renaming:
#ifdef SYS_rename  // not on every architecture
      if (systemCall == SYS_rename) {
        return true;
      }
#endif
      return systemCall == SYS_renameat || systemCall == SYS_renameat2;
  }
  return false;
}

const char* StageName(Stage stage) {
  constexpr const char* kNames[] = {"Reading", "Flushing", "Naming", "Renaming"};
  return kNames[static_cast<int>(stage)];
}

// What the other writer does while the tool is held.
enum class Writer {
  RewriteInPlace,  // same file, same size, one old entry changed: what an editor saving in place
                   // does
  Cut,             // the file made shorter, cut after its old channel list
  Replace,         // another file renamed over it, as a save by replacement does
  SecondCopy,      // this tool again, answering No, then Yes
};

const char* WriterName(Writer writer) {
  constexpr const char* kNames[] = {"RewriteInPlace", "Cut", "Replace", "SecondCopy"};
  return kNames[static_cast<int>(writer)];
}

// The old channel list, then enough other settings (a few hundred kilobytes) for the save to copy
// stretches of the file within the kernel, then the new list.
std::string Original() {
  std::string file = "[Channel]\r\nEntry00=1\\n101\\n786186481\\nNHK\r\n";
  for (int index = 0; index < 4000; ++index) {
    char section[96];
    std::snprintf(section, sizeof section, "[Program%04d]\r\nPath=C:\\TV\\%04d.ts\r\n; kept\r\n",
                  index, index);
    file += section;
  }
  return file + "[Channel_A]\r\nEntry00=old\r\n";
}

// What the other writer leaves; its old entry differs from ours, so that a migration made from
// our load and one made from theirs tell apart.
std::string Theirs(Writer writer, int round) {
  std::string file = Original();
  const std::string name = "ET" + std::to_string(round % 10);
  switch (writer) {
    case Writer::RewriteInPlace:
      file.replace(file.find("NHK"), 3, name);
      return file;
    case Writer::Cut:
      return file.substr(0, file.find("[Program0100]"));
    case Writer::Replace:
      file.replace(file.find("NHK"), 3, name + " (replaced)");
      return file;
    case Writer::SecondCopy:
      break;
  }
  return file;
}

// What an undisturbed run leaves when it starts on file.
std::string Reference(const std::string& file, std::string_view answers) {
  ToolFolder tool;
  WriteBytes(tool.settings(), file);
  EXPECT_EQ(WEXITSTATUS(tool.Run(answers).status), 0);
  return ReadBytes(tool.settings());
}

struct HeldTool {
  Ended ended;
  int holds;  // how often the tool was held
};

// Runs the tool under ptrace and calls hold at the entry of the system call, once or each time
// it comes, counting only from the tool's first lock on the folder: the start of its operation.
HeldTool RunHeld(ToolFolder& tool, std::string_view answers, Stage stage, bool everyTime,
                 const std::function<void(int)>& hold) {
  const pid_t child = tool.Start(answers, {}, /*traced=*/true);
  int status = 0;
  rusage usage{};
  EXPECT_EQ(::waitpid(child, &status, 0), child);  // stopped by its exec
  EXPECT_EQ(::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL),
            0);
  int holds = 0;
  bool locked = false;
  int signal = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, child, nullptr, signal);
    signal = 0;
    if (::wait4(child, &status, 0, &usage) != child || WIFEXITED(status) || WIFSIGNALED(status)) {
      break;
    }
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      signal = WSTOPSIG(status);  // not ours: passed on
      continue;
    }
    __ptrace_syscall_info info{};
    ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info);
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY) {
      continue;
    }
    locked = locked || info.entry.nr == SYS_flock;
    if (locked && IsAt(stage, static_cast<long>(info.entry.nr)) && (everyTime || holds == 0)) {
      hold(holds++);
    }
  }
  return {tool.Output(status, usage), holds};
}

// Waits until the process sits in the system call (it is blocked there): what /proc shows.
bool WaitUntilIn(pid_t process, long systemCall) {
  const std::string path = "/proc/" + std::to_string(process) + "/syscall";
  const std::string prefix = std::to_string(systemCall) + " ";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    if (line.starts_with(prefix)) {
      return true;
    }
    std::this_thread::yield();
  }
  return false;
}

struct ConcurrentCase {
  Stage stage;
  Writer writer;
};

void PrintTo(const ConcurrentCase& c, std::ostream* os) {
  *os << StageName(c.stage) << WriterName(c.writer);
}

class ConcurrentSaveTest : public testing::TestWithParam<ConcurrentCase> {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    // The leak check at exit needs ptrace of its own, which a traced process cannot have.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
#endif
  }
};

TEST_P(ConcurrentSaveTest, NoMixedFileNoLostChange) {
  const auto [stage, writer] = GetParam();
  ToolFolder tool;
  WriteBytes(tool.settings(), Original());
  const std::string path = tool.settings().string();

  pid_t second = -1;
  const HeldTool held = RunHeld(tool, "y\nn\n", stage, false, [&](int) {
    switch (writer) {
      case Writer::RewriteInPlace:
        // Opened for writing without truncating: the very same file, written over.
        std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << Theirs(writer, 0);
        break;
      case Writer::Cut:
        fs::resize_file(path, Theirs(writer, 0).size());
        break;
      case Writer::Replace:
        WriteBytes(path + ".theirs", Theirs(writer, 0));
        fs::rename(path + ".theirs", path);
        break;
      case Writer::SecondCopy:
        second = tool.Start("n\ny\n", {}, false, ".second");
        EXPECT_TRUE(WaitUntilIn(second, SYS_flock)) << "the second copy did not wait";
        break;
    }
  });
  ASSERT_EQ(held.holds, 1) << "the tool never reached " << StageName(stage);
  ASSERT_TRUE(WIFEXITED(held.ended.status)) << held.ended.status;
  EXPECT_EQ(WEXITSTATUS(held.ended.status), 0) << held.ended.err;

  std::string expected;
  if (writer == Writer::SecondCopy) {
    const Ended ended = tool.Wait(second, ".second");
    EXPECT_EQ(ended.status, 0) << ended.err;
    // Both changes: the migration, then the presets.
    expected = Reference(Original(), "y\ny\n");
  } else {
    // The migration, made again from the other program's file.
    expected = Reference(Theirs(writer, 0), "y\nn\n");
  }
  EXPECT_TRUE(ReadBytes(tool.settings()) == expected);
  EXPECT_EQ(Names(tool.app()), (std::set<std::string>{"TavimoMigration", "Tavimo.ini"}));
}

std::vector<ConcurrentCase> AllCases() {
  std::vector<ConcurrentCase> cases;
  for (const Stage stage : {Stage::Reading, Stage::Flushing, Stage::Naming, Stage::Renaming}) {
    for (const Writer writer :
         {Writer::RewriteInPlace, Writer::Cut, Writer::Replace, Writer::SecondCopy}) {
      // Another program that writes after the last look and before the rename is the window no
      // tool can close alone (docs/engine.md); a second copy of this one waits for the first.
      if (stage != Stage::Renaming || writer == Writer::SecondCopy) {
        cases.push_back({stage, writer});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Stages, ConcurrentSaveTest, testing::ValuesIn(AllCases()),
                         [](const auto& info) {
                           return std::string(StageName(info.param.stage)) +
                                  WriterName(info.param.writer);
                         });

// A file that another program rewrites at every attempt is given up on: the failure is reported
// with the file's name, the second question is still asked, and the file is left as the other
// program last wrote it.
TEST(ConcurrentSaveKeepsChangingTest, FailsAndLeavesTheOtherProgramsFile) {
#if defined(__SANITIZE_ADDRESS__)
  ::setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
#endif
  ToolFolder tool;
  WriteBytes(tool.settings(), Original());
  const std::string path = tool.settings().string();
  std::string last;
  const HeldTool held = RunHeld(tool, "y\nn\n", Stage::Flushing, true, [&](int round) {
    last = Theirs(Writer::RewriteInPlace, round + 1);
    std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << last;
  });
  EXPECT_GE(held.holds, 2);
  ASSERT_TRUE(WIFEXITED(held.ended.status));
  EXPECT_EQ(WEXITSTATUS(held.ended.status), 1);
  EXPECT_NE(held.ended.err.find(path), std::string::npos) << held.ended.err;
  EXPECT_NE(held.ended.out.find("BSチャンネル情報を書き込みますか"), std::string::npos);
  EXPECT_EQ(ReadBytes(tool.settings()), last);
  EXPECT_EQ(Names(tool.app()), (std::set<std::string>{"TavimoMigration", "Tavimo.ini"}));
}

}  // namespace
