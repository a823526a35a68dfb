// Runs a copy of the built tool the way a user does: in a folder of its own with Tavimo.ini beside
// it, the answers on standard input. Shared by the tests that run it, kill it or weigh it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TestFiles.h"

extern char** environ;

namespace tool_process {

namespace fs = std::filesystem;

using test_files::Names;
using test_files::ReadBytes;
using test_files::WriteBytes;

// How often part stands in what the tool printed.
inline std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

struct Ended {
  int status;            // as wait4 gives it
  long peakKilobytes;    // the child's peak resident set
  std::string out, err;  // what it printed

  // As a shell gives it: the exit status, or 128 and the signal that ended it.
  int exitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }
};

// A fresh temporary folder holding "app/TavimoMigration"; answers and output files stay outside
// app, so that app holds only what the tool leaves there.
class ToolFolder {
 public:
  ToolFolder() { Install(root() / "app"); }

  // A copy of the tool in folder, which becomes the one Tavimo.ini is looked for in.
  void Install(const fs::path& folder) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0755));
    fs::copy_file(TAVIMO_BINARY, folder / "TavimoMigration");
    fs::permissions(folder / "TavimoMigration", fs::perms(0755));
    app_ = folder;
  }

  const fs::path& root() const { return root_.path(); }
  const fs::path& app() const { return app_; }
  fs::path settings() const { return app_ / "Tavimo.ini"; }

  // Starts the tool with the answers on standard input; -1 when it could not be started. A plain
  // fork, not posix_spawn: a child that shares the test's memory until it runs the tool would
  // carry the test's peak into its own, and the peak is what the memory checks read.
  // A wrapper, when given, is a command that runs the tool's path given as its last argument. A
  // traced tool stops at its start for the test to trace it (ptrace). Copies that run at the same
  // time need tags of their own for their answers and output.
  pid_t Start(std::string_view answers, std::vector<std::string> wrapper = {}, bool traced = false,
              const std::string& tag = "", const std::vector<std::string>& arguments = {}) {
    WriteBytes(root() / ("answers" + tag), answers);
    const std::string in = (root() / ("answers" + tag)).string(),
                      out = (root() / ("stdout" + tag)).string(),
                      err = (root() / ("stderr" + tag)).string(),
                      program = (app() / "TavimoMigration").string();
    wrapper.push_back(program);
    wrapper.insert(wrapper.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : wrapper) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      // Only calls that are safe between fork and exec.
      const int input = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
      const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      const int error = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (input >= 0 && output >= 0 && error >= 0 && ::dup2(input, 0) == 0 &&
          ::dup2(output, 1) == 1 && ::dup2(error, 2) == 2 &&
          (!traced || ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0)) {
        ::execvp(argv.front(), argv.data());
      }
      ::_exit(127);
    }
    return child;
  }

  Ended Wait(pid_t child, const std::string& tag = "") {
    int status = -1;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) {
      ADD_FAILURE() << "the tool did not run";
    }
    return Output(status, usage, tag);
  }

  // What a tool that ended with status printed.
  Ended Output(int status, const rusage& usage, const std::string& tag = "") {
    return {status, usage.ru_maxrss, ReadBytes(root() / ("stdout" + tag)),
            ReadBytes(root() / ("stderr" + tag))};
  }

  Ended Run(std::string_view answers, std::vector<std::string> wrapper = {},
            const std::vector<std::string>& arguments = {}) {
    return Wait(Start(answers, std::move(wrapper), false, "", arguments));
  }

 private:
  test_files::TemporaryFolder root_;
  fs::path app_;
};

}  // namespace tool_process
