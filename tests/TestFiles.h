// Real files for the tests that need them: a folder of its own for each test, and whole files read
// and written in one go.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <string_view>

#include "FailureOf.h"
#include "settings/SettingsFailure.h"

namespace test_files {

namespace fs = std::filesystem;

// In one read: the files here reach hundreds of megabytes. Empty when the file is missing.
inline std::string ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(0, file.tellg())), '\0');
  file.seekg(0);
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

inline void WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A new folder under the temporary folder, removed with all it holds when it goes. Other users
// may pass through it, so that a run as nobody reaches a tool inside. Folders a test made
// read-only are made writable again first, and a tree too deep for paths is removed by rm.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::random_device random;
    do {  // a name no other test has taken: the folder is new
      path_ = fs::temp_directory_path() / ("tavimo-test." + std::to_string(random()));
    } while (!fs::create_directory(path_));
    fs::permissions(path_, fs::perms(0755));
  }
  ~TemporaryFolder() {
    std::error_code error;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    for (fs::recursive_directory_iterator it(path_, error), end; !error && it != end;
         it.increment(error)) {
      if (!it->is_symlink() && it->is_directory()) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
      }
    }
    fs::remove_all(path_, error);
    if (error && std::system(("rm -rf '" + path_.string() + "'").c_str()) != 0) {
      ADD_FAILURE() << "could not remove " << path_;
    }
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A folder of its own for each test.
class TemporaryFolderTest : public testing::Test {
 protected:
  TemporaryFolder temporary_;
  const fs::path folder_ = temporary_.path();
};

}  // namespace test_files
