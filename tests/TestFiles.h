// Real files for the tests that need them: a folder of its own for each test, and whole files read
// and written in one go.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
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

// A folder of its own for each test, removed with all it holds when the test ends.
class TemporaryFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    do {  // a name no other test has taken: the folder is new
      folder_ = fs::temp_directory_path() / ("tavimo-test." + std::to_string(random()));
    } while (!fs::create_directory(folder_));
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

}  // namespace test_files
