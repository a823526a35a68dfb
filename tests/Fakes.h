#pragma once

#include <cstddef>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/SettingsFile.h"

// The settings file on "disk": what was saved, keyed by section and key, and every call made on
// it in order ("read Channel/Entry00", "read ... failed", "write Channel_A/Entry00", "save",
// "save failed", "save: file changed", "out of memory"). Sections and keys in the log are ASCII.
struct FakeStore {
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> values;
  std::vector<std::string> log;

  void Set(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    values[{std::u16string(section), std::u16string(key)}] = value;
  }
};

// One opened view of the store, keeping SettingsFile's contract: writes are held back until a
// successful Save (so a failed operation leaves the store as it was), and reads answer from the
// store as it is, never from this view's writes. It fails where the real ones do: at a read (the
// file cannot be read, a value too long on Windows) or at Save (a value refused, a disk that
// fails); a write is only held.
class FakeSettingsFile final : public SettingsFile {
 public:
  explicit FakeSettingsFile(FakeStore& store) : store_(store) {}

  // The read with this number (counting from 0) fails, and throws readFailure.
  std::optional<std::size_t> failingRead;
  SettingsFailure readFailure{FailureKind::ValueTooLong, 0, u"[Channel] Entry00"};
  // Save fails, and throws this.
  std::optional<SettingsFailure> saveFailure;
  // Save finds that another program changed the file, and throws.
  bool fileChanges = false;
  // The first read runs out of memory, and throws.
  bool outOfMemory = false;

  std::u16string Read(std::u16string_view section, std::u16string_view key) override {
    if (outOfMemory) {
      store_.log.push_back("out of memory");
      throw std::bad_alloc();
    }
    const bool fails = failingRead == readCount_++;
    store_.log.push_back("read " + Name(section, key) + (fails ? " failed" : ""));
    if (fails) {
      throw SettingsFileError{readFailure};
    }
    const auto found = store_.values.find({std::u16string(section), std::u16string(key)});
    return found == store_.values.end() ? std::u16string() : found->second;
  }

  void Write(std::u16string_view section, std::u16string_view key,
             std::u16string_view value) override {
    store_.log.push_back("write " + Name(section, key));
    pending_.emplace_back(std::make_pair(std::u16string(section), std::u16string(key)), value);
  }

  void Save() override {
    if (fileChanges) {
      store_.log.push_back("save: file changed");
      throw SettingsFileChanged();
    }
    store_.log.push_back(saveFailure ? "save failed" : "save");
    if (saveFailure) {
      throw SettingsFileError{*saveFailure};
    }
    for (const auto& [where, value] : pending_) {
      store_.values[where] = value;
    }
    pending_.clear();
  }

 private:
  static std::string Name(std::u16string_view section, std::u16string_view key) {
    std::string name(section.begin(), section.end());
    name += '/';
    name.append(key.begin(), key.end());
    return name;
  }

  FakeStore& store_;
  std::size_t readCount_ = 0;
  std::vector<std::pair<std::pair<std::u16string, std::u16string>, std::u16string>> pending_;
};
