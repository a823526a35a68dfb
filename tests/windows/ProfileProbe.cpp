// Applies writes to a settings file and reads values back through whichever engine this build
// has: our own on Linux, the platform's profile routines on Windows. The differential test runs
// both on the same files and compares what they print.
//
//   ProfileProbe <settings file> <operations file>
//
// The operations file is UTF-8, one operation a line, fields separated by tabs:
//   write <section> <key> <value>     applied in order, then saved
//   read <section> <key>              answered afterwards, from the file opened anew
// Output, UTF-8: "write <section> <key> ok|failed" and "read <section> <key> <value>", with
// control characters written as \xNN.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "settings/OpenSettingsFile.h"

namespace {

std::u16string FromUtf8(const std::string& bytes) {
  std::u16string text;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length && i + k < bytes.size(); ++k) {
      code = code << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    }
    if (code >= 0x10000) {
      text += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      text += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      text += static_cast<char16_t>(code);
    }
    i += length;
  }
  return text;
}

std::string ToPrintableUtf8(const std::u16string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (code < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(code));
      bytes += escaped;
    } else if (code < 0x80) {
      bytes += static_cast<char>(code);
    } else if (code < 0x800) {
      bytes += static_cast<char>(0xC0 | code >> 6);
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      bytes += static_cast<char>(0xE0 | code >> 12);
      bytes += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | code >> 18);
      bytes += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      bytes += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return bytes;
}

std::vector<std::u16string> SplitTabs(const std::u16string& line) {
  std::vector<std::u16string> fields(1);
  for (char16_t c : line) {
    if (c == u'\t') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: ProfileProbe <settings file> <operations file>\n", stderr);
    return 2;
  }
  const std::string settingsPath = argv[1];
  std::ifstream operationsFile(argv[2], std::ios::binary);
  std::vector<std::vector<std::u16string>> operations;
  for (std::string line; std::getline(operationsFile, line);) {
    operations.push_back(SplitTabs(FromUtf8(line)));
  }

  const NativePath path(settingsPath.begin(), settingsPath.end());
  {
    // Closed before the file is opened again: our engine holds a lock on the folder while a file
    // is open, for one operation at a time.
    OpenedSettingsFile opened = OpenSettingsFile(path);
    if (!opened.file) {
      std::puts("open failed");
      return 1;
    }
    for (const auto& operation : operations) {
      if (operation.size() == 4 && operation[0] == u"write") {
        const bool written = opened.file->Write(operation[1], operation[2], operation[3]);
        std::printf("write %s %s %s\n", ToPrintableUtf8(operation[1]).c_str(),
                    ToPrintableUtf8(operation[2]).c_str(), written ? "ok" : "failed");
      }
    }
    bool saved = false;
    try {
      saved = opened.file->Save();
    } catch (...) {
      // Our engine reports a failed save by throwing.
    }
    std::printf("save %s\n", saved ? "ok" : "failed");
  }

  OpenedSettingsFile reopened = OpenSettingsFile(path);
  for (const auto& operation : operations) {
    if (operation.size() == 3 && operation[0] == u"read") {
      std::printf("read %s %s %s\n", ToPrintableUtf8(operation[1]).c_str(),
                  ToPrintableUtf8(operation[2]).c_str(),
                  ToPrintableUtf8(reopened.file->Read(operation[1], operation[2])).c_str());
    }
  }
  return 0;
}
