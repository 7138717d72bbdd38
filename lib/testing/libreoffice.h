// LibreOffice as an independent reader in tests: a file the system wrote,
// opened by LibreOffice and saved again as CSV text in UTF-8 (soffice
// --headless --convert-to csv), shows what a LibreOffice user would see.
// Every conversion runs with a private user profile in the test's folder,
// so a LibreOffice the user has open, or its settings, play no part. The
// program gets an argument list; nothing goes through a shell.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kor::testing {

// soffice on the search path; "" when LibreOffice is not installed.
std::string findLibreOffice();

// How LibreOffice is told to read a delimited text file: the separator, the
// text delimiter and the code page the file is written in (1252 or 65001).
struct TextImport {
  char separator = ';';
  char quote = '"';
  int codePage = 1252;
};

// The file URL of an absolute path, as LibreOffice takes its profile folder:
// "file:///tmp/a%20b"; every byte outside the unreserved characters and "/"
// percent-encoded (a Windows path "C:\x" becomes "file:///C:/x").
std::string fileUrl(const std::string& absolutePath);

// The filter options' name of a code page: "ANSI" for Windows-1252, "76" for
// UTF-8; "" for a code page this helper does not know.
std::string libreOfficeCharset(int codePage);

// soffice's arguments that convert `input` into CSV text (";" separated,
// '"' delimited, UTF-8) in `outDir`, with its profile in `profileDir`;
// `text` tells how to read a delimited text input (none for spreadsheets).
std::vector<std::string> libreOfficeCsvArgs(const std::string& input, const std::string& outDir,
                                            const std::string& profileDir, const std::optional<TextImport>& text);

// The file the conversion writes: outDir/<input's name without extension>.csv.
std::string libreOfficeCsvOutput(const std::string& input, const std::string& outDir);

// The outcome of a conversion: the CSV text, or what went wrong.
struct LibreOfficeText {
  std::string csv;
  std::string error;
  bool ok() const { return error.empty(); }
};

// Runs `soffice` on `input` with its profile and output under `workDir`
// (made when missing) and reads the CSV it wrote; waits up to 3 minutes.
LibreOfficeText libreOfficeToCsv(const std::string& soffice, const std::string& input, const std::string& workDir,
                                 const std::optional<TextImport>& text = {});

// The rows of a CSV text as LibreOffice writes it: fields separated by
// `separator`, a field in double quotes may hold separators, line ends and
// doubled quotes; lines end with LF or CR LF.
std::vector<std::vector<std::string>> csvRows(const std::string& text, char separator = ';');

}  // namespace kor::testing
