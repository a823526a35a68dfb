// The engine's share of one operation on large settings files: loading, the migration's twenty
// reads and writes, and the save. Run build/<preset>/bin/IniDocumentBenchmark.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "settings/engine/IniDocument.h"
#include "settings/posix/OpenedFile_posix.h"
#include "settings/posix/ReplaceFile_posix.h"
#include "text/TextEncoding.h"

namespace {

// Japanese names as code page 932 bytes: テレビ東京, 録画, ニュース.
constexpr std::string_view kStation = "\x83\x65\x83\x8C\x83\x72\x93\x8C\x8B\x9E";
constexpr std::string_view kRecording = "\x98\x5E\x89\xE6";
constexpr std::string_view kNews = "\x83\x6A\x83\x85\x81\x5B\x83\x58";

std::string FillerSection(int number) {
  const std::string index = std::to_string(number);
  std::string text = "[Recording_" + index + "]\r\n";
  text += "; ";
  (text += kRecording) += " " + index + "\r\n";
  ((text += "Title=") += kNews) += " " + index + "\r\n";
  (text += "Folder=C:\\") += kRecording;
  ((text += "\\") += kStation) += "\r\n";
  text += "Channel=" + std::to_string(number % 200) + "\r\nRepeat=0\r\n\r\n";
  return text;
}

std::string ChannelSections() {
  std::string text = "[Channel]\r\n";
  for (int index = 0; index < 20; ++index) {
    const std::string key = (index < 10 ? "Entry0" : "Entry") + std::to_string(index);
    ((text += key + "=1\\n" + std::to_string(100 + index) + "\\n786186481\\n") += kStation) +=
        "\r\n";
  }
  text += "[Channel_A]\r\nEntry00=9\\n9\\n9\\n9\\n0\\n0\\n0\\n0\\nold\r\n";
  text += "[Channel_B]\r\nEntry00=1\\n101\\n0\\n101\\n0\\n0\\n0\\n0\\nold\r\n";
  return text;
}

// A file of about size bytes in code page 932, with the channel sections half-way through.
std::string MakeCp932File(std::size_t size) {
  std::string file = "[General]\r\nVersion=1.16\r\n";
  int number = 0;
  while (file.size() < size / 2) {
    file += FillerSection(number++);
  }
  file += ChannelSections();
  while (file.size() < size) {
    file += FillerSection(number++);
  }
  return file;
}

std::string MakeFile(std::size_t size, TextEncoding encoding) {
  const std::string cp932 = MakeCp932File(size);
  if (encoding == TextEncoding::Cp932) {
    return cp932;
  }
  return "\xFF\xFE" + *Encode(Decode(cp932, TextEncoding::Cp932), TextEncoding::Utf16Le);
}

TextEncoding EncodingOf(const benchmark::State& state) {
  return state.range(1) == 0 ? TextEncoding::Cp932 : TextEncoding::Utf16Le;
}

// The migration's edits: twenty reads of [Channel] and twenty writes to [Channel_A].
void Migrate(IniDocument& document) {
  for (int index = 0; index < 20; ++index) {
    const std::u16string key =
        (index < 10 ? u"Entry0" : u"Entry") + FromUtf8(std::to_string(index));
    std::u16string value = document.Read(u"Channel", key);
    value += u"\\n0\\n0\\n0\\n0\\n0";
    benchmark::DoNotOptimize(document.Write(u"Channel_A", key, value));
  }
}

// Loading does no more than tell the encoding: its time must not grow with the file.
void BM_Load(benchmark::State& state) {
  const std::string file = MakeFile(static_cast<std::size_t>(state.range(0)), EncodingOf(state));
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = file;  // the document takes the bytes over; copying them is not its cost
    state.ResumeTiming();
    IniDocument document(std::move(copy));
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}

void BM_LoadAndEdit(benchmark::State& state) {
  const std::string file = MakeFile(static_cast<std::size_t>(state.range(0)), EncodingOf(state));
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = file;
    state.ResumeTiming();
    IniDocument document(std::move(copy));
    Migrate(document);
    benchmark::DoNotOptimize(document.Pieces());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}

// The whole operation as the tool does it: read, edit, durable atomic save.
void BM_ReadEditSave(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tavimo-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "Tavimo.ini";
  const std::string file = MakeFile(static_cast<std::size_t>(state.range(0)), EncodingOf(state));
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(path, std::ios::binary)
        .write(file.data(), static_cast<std::streamsize>(file.size()));
    // A file is read once the clock has moved past its last change (OpenedFile): not this cost.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    state.ResumeTiming();
    const OpenedFile opened = OpenedFile::Open(path);
    IniDocument document(ByteSource::OfFile(opened.descriptor(), file.size(), opened.disk()));
    Migrate(document);
    ReplaceFileAtomically(opened, document.Pieces(), document.source());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
  std::filesystem::remove_all(folder);
}

// Sizes 10 KB, 1 MB and 10 MB; 0 is code page 932, 1 is UTF-16LE.
void Sizes(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t size : {10'000, 1'000'000, 10'000'000}) {
    for (const std::int64_t encoding : {0, 1}) {
      benchmark->Args({size, encoding});
    }
  }
  benchmark->ArgNames({"bytes", "utf16"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Load)->Apply(Sizes);
BENCHMARK(BM_LoadAndEdit)->Apply(Sizes);
BENCHMARK(BM_ReadEditSave)->Apply(Sizes)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
