// The desktop notes file: reading, replacing and removing one note by its
// key.
#include "console/desktopnotes.h"

#include <vector>

#include "platform/platform.h"
#include "values/textform.h"

namespace kor::con {

namespace {

std::vector<std::string> readLines(const std::string& file) {
  std::vector<std::string> lines;
  std::optional<std::string> text = plat::readWholeFile(file);
  if (!text) return lines;
  size_t from = 0;
  while (from < text->size()) {
    size_t end = text->find('\n', from);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    from = end + 1;
  }
  return lines;
}

bool sameKey(std::string_view line, std::string_view key) {
  return upper(line.substr(0, line.find('='))) == upper(key);
}

// Every line but the key's; true when one was dropped.
bool withoutKey(std::vector<std::string>& lines, std::string_view key) {
  size_t before = lines.size();
  std::erase_if(lines, [&](const std::string& l) { return sameKey(l, key); });
  return lines.size() != before;
}

bool writeLines(const std::string& file, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return plat::writeWholeFile(file, text) == 0;
}

}  // namespace

std::string desktopNotesFile() {
  std::string exe = plat::executablePath();
  size_t slash = exe.find_last_of("/\\");
  std::string base = slash == std::string::npos ? exe : exe.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base + ".DSK";
}

bool setDesktopNote(std::string_view key, std::string_view text) {
  std::string file = desktopNotesFile();
  std::vector<std::string> lines = readLines(file);
  withoutKey(lines, key);
  lines.push_back(upper(key) + "=" + std::string(text));
  return writeLines(file, lines);
}

bool removeDesktopNote(std::string_view key) {
  std::string file = desktopNotesFile();
  std::vector<std::string> lines = readLines(file);
  if (!withoutKey(lines, key)) return true;
  return writeLines(file, lines);
}

std::string desktopNote(std::string_view key) {
  for (const std::string& l : readLines(desktopNotesFile()))
    if (sameKey(l, key)) {
      size_t eq = l.find('=');
      return eq == std::string::npos ? "" : l.substr(eq + 1);
    }
  return "";
}

}  // namespace kor::con
