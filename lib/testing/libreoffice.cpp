// Conversions by LibreOffice for the tests (libreoffice.h).
#include "testing/libreoffice.h"

#include <cctype>

#include "platform/platform.h"
#include "platform/system.h"

namespace kor::testing {

namespace {

// 180000 ms is the three minutes given to one conversion.
constexpr int64_t kConversionMillis = 180000;

// '/' and ':' stay as they are, so path separators and a drive letter ("C:") pass through
// unencoded.
bool unreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == ':';
}

// Separator and quote are given as decimal character codes: ';', '"' and "76" give "59,34,76,1".
std::string optionsOf(char separator, char quote, const std::string& charset) {
  return std::to_string(static_cast<unsigned char>(separator)) + "," +
         std::to_string(static_cast<unsigned char>(quote)) + "," + charset + ",1";
}

}  // namespace

std::string findLibreOffice() { return plat::findProgram("soffice"); }

std::string fileUrl(const std::string& absolutePath) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string p = absolutePath;
  for (char& c : p)
    if (c == '\\') c = '/';
  std::string url = p.rfind('/', 0) == 0 ? "file://" : "file:///";
  for (unsigned char c : p) {
    if (unreserved(c)) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      // High nibble, then low nibble: a blank (0x20) becomes "%20".
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

// "" marks a code page with no known name. libreOfficeToCsv refuses such a page before starting
// anything.
std::string libreOfficeCharset(int codePage) {
  switch (codePage) {
    case plat::kCp1252: return "ANSI";
    case plat::kCpUtf8: return "76";
    default: return "";
  }
}

std::vector<std::string> libreOfficeCsvArgs(const std::string& input, const std::string& outDir,
                                            const std::string& profileDir, const std::optional<TextImport>& text) {
  std::vector<std::string> args{"-env:UserInstallation=" + fileUrl(profileDir), "--headless"};
  // The input filter is given only for delimited text. Spreadsheets are read with LibreOffice's
  // own detection.
  if (text) args.push_back("--infilter=CSV:" + optionsOf(text->separator, text->quote, libreOfficeCharset(text->codePage)));
  args.push_back("--convert-to");
  // The output is always ';'-separated, '"'-quoted and UTF-8, whatever the input was, so csvRows
  // can read every result the same way.
  args.push_back("csv:Text - txt - csv (StarCalc):" + optionsOf(';', '"', libreOfficeCharset(plat::kCpUtf8)));
  args.push_back("--outdir");
  args.push_back(outDir);
  args.push_back(input);
  return args;
}

std::string libreOfficeCsvOutput(const std::string& input, const std::string& outDir) {
  size_t slash = input.find_last_of("/\\");
  std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  // "dot > 0" keeps a name that starts with a dot whole: ".data" gives ".data.csv", while
  // "a.b.xls" gives "a.b.csv".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return outDir + "/" + name + ".csv";
}

LibreOfficeText libreOfficeToCsv(const std::string& soffice, const std::string& input, const std::string& workDir,
                                 const std::optional<TextImport>& text) {
  LibreOfficeText r;
  if (text && libreOfficeCharset(text->codePage).empty()) {
    r.error = "no LibreOffice name for code page " + std::to_string(text->codePage);
    return r;
  }
  // fileUrl needs an absolute path for the profile folder.
  const std::string work = plat::absolutePath(workDir);
  const std::string outDir = work + "/out";
  plat::makeDirs(outDir);
  plat::makeDirs(work + "/profile");
  const std::string output = libreOfficeCsvOutput(input, outDir);
  // Removes the output from an earlier run, so a stale file is never read as this conversion's
  // result.
  plat::removeFile(output);
  int64_t pid = plat::startProcess(soffice, libreOfficeCsvArgs(input, outDir, work + "/profile", text));
  if (pid <= 0) {
    r.error = soffice + " did not start";
    return r;
  }
  std::optional<int> code = plat::waitProcess(pid, kConversionMillis);
  if (!code) {
    // A conversion that hangs is killed, so it cannot outlive the test and hold the profile.
    plat::killProcess(pid);
    r.error = soffice + " did not end within " + std::to_string(kConversionMillis / 1000) + " s";
    return r;
  }
  if (*code != 0) {
    r.error = soffice + " ended with " + std::to_string(*code);
    return r;
  }
  std::optional<std::string> csv = plat::readWholeFile(output);
  // An exit code of 0 with no output file is still reported as a failure.
  if (!csv) {
    r.error = soffice + " wrote no " + output;
    return r;
  }
  r.csv = std::move(*csv);
  return r;
}

std::vector<std::vector<std::string>> csvRows(const std::string& text, char separator) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, any = false;
  auto endField = [&] {
    row.push_back(std::move(field));
    field.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Inside quotes, a doubled quote gives one '"' and a single quote ends the quoted part.
    // Separators and line ends are kept as text.
    if (quoted) {
      if (c != '"') field += c;
      else if (i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
      else quoted = false;
      continue;
    }
    // any marks that the current line has content, so a last line without a line break still
    // yields a row.
    any = true;
    if (c == '"') {
      quoted = true;
    } else if (c == separator) {
      endField();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    } else if (c == '\n') {
      endField();
      rows.push_back(std::move(row));
      row.clear();
      any = false;
    } else {
      field += c;
    }
  }
  // Both "a;b\n" and "a;b" give the one row [a, b]. Empty text gives no rows.
  if (any || quoted || !field.empty()) {
    endField();
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace kor::testing
