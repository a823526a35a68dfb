#include "settings/win32/SavePlan_win32.h"

namespace {

std::wstring FolderOf(const std::wstring& path) {
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::wstring NameOf(const std::wstring& path) {
  return path.substr(path.find_last_of(L'\\') + 1);
}

}  // namespace

SavePlan PlanSave(const SaveSituation& s, std::wstring_view tempFolder) {
  SavePlan plan{s.file, SaveMethod::Replace, s.file, s.file, s.file + std::wstring(kNewFileSuffix)};
  bool replaceable = s.mayReplaceInFolder;
  if (s.virtualStoreCopy) {
    const std::wstring& copy = *s.virtualStoreCopy;
    // Windows reads the copy once it exists. Without it, a write the user may not make is made
    // on a copy Windows makes first, and so is a new file the folder refuses; a read-only file
    // is not virtualized (an administrator could not write it either): its write fails, as it
    // would have before UAC.
    const bool redirected = s.copyExists || (s.fileExists && !s.readOnly && !s.mayWriteFile) ||
                            (!s.fileExists && !s.mayReplaceInFolder);
    if (redirected) {
      // The copy's folder is the user's own: the new file is made there, from the file's bytes
      // while the copy is missing, and becomes the copy only when renamed.
      plan = {copy, SaveMethod::Replace, s.copyExists ? copy : s.file, copy,
              copy + std::wstring(kNewFileSuffix)};
      replaceable = true;
    }
  }
  if (!replaceable || s.newFileRedirected || plan.newFile.size() > kLongestProfilePath) {
    // Through the file's own path, Windows redirecting as it would: today's save, written once.
    plan.method = SaveMethod::InPlace;
    plan.source = s.file;
    plan.target = s.file;
    plan.newFile = std::wstring(tempFolder) + NameOf(s.file) + std::wstring(kNewFileSuffix);
  }
  return plan;
}

std::wstring LongForm(std::wstring_view path, LongPathOf longPathOf) {
  constexpr std::wstring_view kVerbatim = L"\\\\?\\";
  constexpr std::wstring_view kVerbatimUnc = L"\\\\?\\UNC\\";
  std::wstring plain;
  if (path.starts_with(kVerbatimUnc)) {
    plain = L"\\\\" + std::wstring(path.substr(kVerbatimUnc.size()));
  } else if (path.starts_with(kVerbatim)) {
    plain = path.substr(kVerbatim.size());
  } else {
    plain = path;
  }
  const std::wstring folder = FolderOf(plain);
  if (folder.empty()) {
    return plain;
  }
  std::wstring longFolder = longPathOf(folder);
  if (longFolder.empty()) {
    return plain;
  }
  if (longFolder.back() != L'\\') {
    longFolder += L'\\';
  }
  return longFolder + NameOf(plain);
}
