// Applies writes to settings files and reads values back through whichever engine this build
// has: our own on Linux, the platform's profile routines on Windows. The differential test runs
// both on the same files and compares what they print. Many files go through one run, since
// starting a Windows program under Wine costs more than the work.
//
//   ProfileProbe <operations file>
//
// The operations file holds one operation a line, fields separated by tabs; a name or value is
// written as its UTF-16 code units, four hexadecimal digits each (so that any text, control
// characters and lone surrogates included, passes unchanged):
//   file <settings file>            starts the operations on that file (an ASCII path)
//   write <section> <key> <value>   applied in order, then saved
//   read <section> <key>            answered at once before the first write; after it, once the
//                                   writes are saved, from the file opened anew
// Output, one line each: "file <settings file>", "read <value>" for each read before the writes
// (the value in hexadecimal as above), "write ok|failed" for each write, "save ok|failed", and
// "read <value>" for each read after them; "open failed" when the file cannot be opened.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "settings/OpenSettingsFile.h"

namespace {

std::u16string FromHex(const std::string& hex) {
  std::u16string text;
  for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) {
    text += static_cast<char16_t>(std::stoul(hex.substr(i, 4), nullptr, 16));
  }
  return text;
}

std::string ToHex(const std::u16string& text) {
  std::string hex;
  for (const char16_t unit : text) {
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(unit));
    hex += digits;
  }
  return hex;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields(1);
  for (const char c : line) {
    if (c == '\t') {
      fields.emplace_back();
    } else if (c != '\r') {
      fields.back() += c;
    }
  }
  return fields;
}

using Read = std::vector<std::u16string>;   // section, key
using Write = std::vector<std::u16string>;  // section, key, value

struct Operations {
  std::string settingsPath;
  std::vector<Read> readsBefore;
  std::vector<Write> writes;
  std::vector<Read> readsAfter;
};

void PrintReads(SettingsFile& file, const std::vector<Read>& reads) {
  for (const Read& read : reads) {
    std::printf("read %s\n", ToHex(file.Read(read[0], read[1])).c_str());
  }
}

// Whether the action, a write or a save, succeeded.
template <typename Action>
bool Succeeded(Action action) {
  try {
    action();
    return true;
  } catch (const SettingsFileError&) {
    return false;
  }
}

void Run(const Operations& operations) {
  std::printf("file %s\n", operations.settingsPath.c_str());
  const NativePath path(operations.settingsPath.begin(), operations.settingsPath.end());
  {
    // Closed before the file is opened again: our engine holds a lock on the folder while a file
    // is open, for one operation at a time.
    std::unique_ptr<SettingsFile> file;
    if (!Succeeded([&] { file = OpenSettingsFile(path); })) {
      std::puts("open failed");
      return;
    }
    PrintReads(*file, operations.readsBefore);
    if (operations.writes.empty()) {
      return;
    }
    for (const Write& write : operations.writes) {
      const bool written = Succeeded([&] { file->Write(write[0], write[1], write[2]); });
      std::printf("write %s\n", written ? "ok" : "failed");
    }
    std::printf("save %s\n", Succeeded([&] { file->Save(); }) ? "ok" : "failed");
  }

  std::unique_ptr<SettingsFile> reopened;
  if (!Succeeded([&] { reopened = OpenSettingsFile(path); })) {
    std::puts("open failed");
    return;
  }
  PrintReads(*reopened, operations.readsAfter);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: ProfileProbe <operations file>\n", stderr);
    return 2;
  }
  std::ifstream operationsFile(argv[1], std::ios::binary);
  std::vector<Operations> files;
  for (std::string line; std::getline(operationsFile, line);) {
    const std::vector<std::string> fields = SplitTabs(line);
    if (fields[0] == "file" && fields.size() == 2) {
      files.push_back({fields[1], {}, {}, {}});
    } else if (files.empty()) {
      std::fputs("the operations file must start with a file line\n", stderr);
      return 2;
    } else if (fields[0] == "write" && fields.size() == 4) {
      files.back().writes.push_back({FromHex(fields[1]), FromHex(fields[2]), FromHex(fields[3])});
    } else if (fields[0] == "read" && fields.size() == 3) {
      Operations& operations = files.back();
      (operations.writes.empty() ? operations.readsBefore : operations.readsAfter)
          .push_back({FromHex(fields[1]), FromHex(fields[2])});
    } else {
      std::fprintf(stderr, "not an operation: %s\n", line.c_str());
      return 2;
    }
  }
  for (const Operations& operations : files) {
    Run(operations);
  }
  return 0;
}
