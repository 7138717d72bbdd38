// The desktop notes file: DESKTOPLOG's add, replace and remove, and the
// notes' lines for the main screen.
#include "console/desktopnotes.h"

#include "platform/platform.h"
#include "values/textform.h"

namespace kor::con {

namespace {

// The file's lines without their ends; the last may lack one.
std::vector<std::string> fileLines(const std::string& text, size_t maxLen) {
  // Splits at LF and drops a CR just before it, so "a\r\nb\r\n" gives {"a", "b"}. A final line end
  // adds no empty line, but empty lines in between are kept. Each line is cut to maxLen
  // characters.
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line.substr(0, maxLen));
    from = end + 1;
  }
  return lines;
}

std::string firstField(std::string_view line) { return std::string(line.substr(0, line.find('='))); }

// A missing or unreadable file reads as empty contents.
std::string readNotes(const std::string& file) { return plat::readWholeFile(file).value_or(""); }

// The contents without the key's lines: each other line (of up to 200
// characters) trimmed and ended with CR LF.
std::string withoutKey(const std::string& text, const std::string& key) {
  std::string out;
  for (const std::string& raw : fileLines(text, 200)) {
    std::string line(alltrim(raw));
    // Only the upper-cased text before "=" is compared, so the key passed in must already be upper
    // case. Blank lines stay as a bare CR LF, and kept lines are cut to 200 characters.
    if (upper(firstField(line)) != key) out += line + "\r\n";
  }
  return out;
}

bool save(const std::string& file, const std::string& contents) {
  // Contents that are blank after trimming delete the file instead, and an already missing file
  // counts as success. Otherwise it is true only when the removal or the write returns 0.
  if (alltrim(contents).empty()) {
    if (plat::fileExists(file)) return plat::removeFile(file) == 0;
    return true;
  }
  return plat::writeWholeFile(file, contents) == 0;
}

}  // namespace

std::string desktopNotesFile(std::string_view base) {
  std::string name(alltrim(base));
  if (name.empty()) {
    std::string exe = plat::executablePath();
    size_t slash = exe.find_last_of("/\\");
    name = slash == std::string::npos ? exe : exe.substr(slash + 1);
    size_t dot = name.rfind('.');
    // The "dot > 0" test keeps a name that only starts with a point whole. For example,
    // "/opt/sis.exe" gives "sis".
    if (dot != std::string::npos && dot > 0) name.resize(dot);
  }
  return name + ".DSK";
}

std::string DESKTOPLOG(std::string_view keyArg, const Value& text, const Value& append, std::string_view base) {
  std::string key = upper(keyArg);
  std::string file = desktopNotesFile(base);
  std::string contents = readNotes(file);
  if (text.isText()) {
    // Only an explicit false replaces the key's lines. When `append` is omitted or true, the line
    // is added after any earlier ones, so the same key can appear several times.
    if (append.isLogical() && !append.log()) contents = withoutKey(contents, key);
    contents += key + "=" + std::string(alltrim(text.str())) + "\r\n";
  } else {
    contents = withoutKey(contents, key);
  }
  // The save result is not checked, so the new contents are returned even if writing failed.
  save(file, contents);
  return contents;
}

std::vector<std::string> desktopNoteLines() { return fileLines(readNotes(desktopNotesFile()), 100); }

bool setDesktopNote(std::string_view key, std::string_view text) {
  std::string file = desktopNotesFile();
  // The text is stored exactly as given, untrimmed, unlike DESKTOPLOG.
  std::string contents = withoutKey(readNotes(file), upper(key)) + upper(key) + "=" + std::string(text) + "\r\n";
  return save(file, contents);
}

bool removeDesktopNote(std::string_view key) {
  std::string file = desktopNotesFile();
  std::string before = readNotes(file);
  std::string after = withoutKey(before, upper(key));
  // When the key has no lines, nothing is written and true is returned, so a missing file is never
  // created here.
  return after == before || save(file, after);
}

std::string desktopNote(std::string_view key) {
  // Lines are read at full length, and the first matching line wins. With a key repeated by
  // appending, the earliest note is returned.
  for (const std::string& l : fileLines(readNotes(desktopNotesFile()), std::string::npos))
    if (upper(firstField(l)) == upper(key)) {
      size_t eq = l.find('=');
      return eq == std::string::npos ? "" : l.substr(eq + 1);
    }
  return "";
}

}  // namespace kor::con
