// Shortcuts read back by the system's own means: on Windows (and Wine)
// through the shell's link object, on Linux from the launcher's keys.
#include "platform/shortcut.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#endif

namespace kor::plat {
namespace {

// What a shortcut is read back into; a field stays empty when the shell or the file gives nothing
// for it.
struct ReadBack {
  std::string target, workingDir, description;
};

#ifdef _WIN32
std::string narrow(const wchar_t* w) {
  char buf[1024];
  // With a length of -1 the count n includes the terminating null, so n - 1 characters are kept;
  // on failure n is 0 and the result is empty.
  int n = WideCharToMultiByte(850, 0, w, -1, buf, sizeof buf, nullptr, nullptr);
  return n > 0 ? std::string(buf, static_cast<size_t>(n - 1)) : std::string();
}

ReadBack readShortcut(const std::string& path) {
  ReadBack r;
  // COM is started just for this read and ended before returning, so each call stands on its own.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      wchar_t wpath[MAX_PATH];
      MultiByteToWideChar(850, 0, path.c_str(), -1, wpath, MAX_PATH);
      // The link is loaded read-only; if loading fails, all three fields stay empty and the test's
      // comparisons report it.
      if (SUCCEEDED(file->Load(wpath, STGM_READ))) {
        wchar_t buf[MAX_PATH];
        if (SUCCEEDED(link->GetPath(buf, MAX_PATH, nullptr, 0))) r.target = narrow(buf);
        if (SUCCEEDED(link->GetWorkingDirectory(buf, MAX_PATH))) r.workingDir = narrow(buf);
        if (SUCCEEDED(link->GetDescription(buf, MAX_PATH))) r.description = narrow(buf);
      }
      file->Release();
    }
    link->Release();
  }
  CoUninitialize();
  return r;
}
#else
// Only a key that follows a newline matches. For text "\nExec=/x\n" and name "Exec", at is 0, the
// value starts at 0 + 4 + 2 = 6, and the length 8 - 0 - 4 - 2 = 2 gives "/x". With no newline
// after the value, end is npos and the rest of the text is taken.
std::string key(const std::string& text, const std::string& name) {
  size_t at = text.find("\n" + name + "=");
  if (at == std::string::npos) return "";
  size_t end = text.find('\n', at + 1);
  return text.substr(at + name.size() + 2, end - at - name.size() - 2);
}

ReadBack readShortcut(const std::string& path) {
  std::string text = readWholeFile(path).value_or("");
  std::string exec = key(text, "Exec");
  // A value in double quotes loses its first and last characters, so "\"/tmp/a b\"" becomes
  // "/tmp/a b".
  if (exec.size() >= 2 && exec.front() == '"') exec = exec.substr(1, exec.size() - 2);
  return {exec, key(text, "Path"), key(text, "Comment")};
}
#endif

TEST(Shortcuts, WrittenAndReadBack) {
  // The folder is named after the process id so that runs going on at the same time do not share
  // it.
  std::string dir = (std::filesystem::temp_directory_path() / ("kor_lnk_" + std::to_string(processId()))).string();
  std::filesystem::create_directories(dir);
  std::string target = dir + std::string(1, separator()) + "VENDAS.EXE";
  writeWholeFile(target, "x");
  ShortcutSpec s{dir, "Vendas", target, dir, "Sistema de vendas", "", 1};
  ASSERT_EQ(createShortcut(s), kOk);
  s.description = "Segunda vez";
  ASSERT_EQ(createShortcut(s), kOk);  // the same name again: replaced
  ReadBack r = readShortcut(shortcutPath(s));
  EXPECT_EQ(r.target, target);
  EXPECT_EQ(r.workingDir, dir);
  EXPECT_EQ(r.description, "Segunda vez");
  // Besides the target, exactly one entry must remain, so the second createShortcut replaced the
  // first link instead of adding another.
  int shortcuts = 0;
  for (const DirEntry& e : listDir(dir))
    if (e.name != "VENDAS.EXE") ++shortcuts;
  EXPECT_EQ(shortcuts, 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kor::plat
