#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The bytes of a settings file: the file itself mapped into memory, so that loading it copies
// nothing and a save can copy the untouched bytes from file to file, or text held in memory.
//
// A mapped page that cannot be read when it is touched (another program cut the file short, a
// disk error) does not stop the tool: it reads as zeros and the bytes count as damaged, as do those
// of a file that is now shorter than when it was mapped, so that nothing made from them is saved.
class FileBytes {
 public:
  // Text held in memory converts implicitly: a document can be made from it directly.
  FileBytes(std::string text = {});  // NOLINT(google-explicit-constructor)
  // The first size bytes of the open regular file; nullopt when the file cannot be mapped.
  static std::optional<FileBytes> Map(int descriptor, std::size_t size);

  FileBytes(FileBytes&&) noexcept;
  FileBytes& operator=(FileBytes&&) noexcept;
  ~FileBytes();

  std::string_view view() const;
  bool damaged() const;

  // The bytes of view() from offset on, as many as fit in buffer, read into it. A walk through a
  // large file costs less this way, through one small buffer, than touching every page of the
  // mapping. Text held in memory is given as it is, without a copy.
  std::string_view ReadInto(std::size_t offset, std::span<char> buffer) const;

  // Where part, a view into these bytes, lies in the file they were mapped from; nullopt for text
  // held in memory.
  struct FileRange {
    int descriptor;
    std::uint64_t offset;
  };
  std::optional<FileRange> Locate(std::string_view part) const;

  // A live mapping; the platform code keeps track of them all.
  struct Mapping;

 private:
  std::string text_;
  std::unique_ptr<Mapping> mapping_;
};
