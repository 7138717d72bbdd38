// The report output channel: the one print job that reports write to, with
// the print head's line and column (the printer's row and column counters).
//
// A job opens on a device text: a printer port ("LPT1", "PRN", "COM2") or a
// file name. A file device is written directly; a port device is written to
// a scratch file that is handed to the system's spooler when the job closes
// (Linux: `lp`; Windows: copied to the port). Texts are code page 850; an
// HTML file device (a name containing ".HTM") receives them in
// Windows-1252, as every Windows-facing text.
//
// Moving the head: a line below the current one writes line ends, a column
// right of the current one writes blanks, a column left of it returns the
// carriage and writes over (the emphasis of the list report), a line above
// the current one starts a new page. A page ejected on an HTML page is a
// page-break element.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kor::printing {

class ReportOutput {
 public:
  // Opens a job on the device; false (with `error()` set to the system's
  // code) when the file cannot be made. A job already open is closed first.
  bool open(std::string_view device);
  bool isOpen() const { return handle_ >= 0; }
  // Writes the buffered bytes and closes; hands a port job to the spooler.
  // The system's code of the first failure, 0 when all went well.
  int close();

  // Writes at the head, or moves the head and writes.
  void write(std::string_view cp850);
  void say(int line, int col, std::string_view cp850);
  // Moves the head without writing anything.
  void moveTo(int line, int col);
  // Starts a new page: the head goes to line 0, column 0.
  void eject();
  // Sets the counters without moving the head (as after a page written by
  // other means).
  void setCounters(int line, int col) { line_ = line, col_ = col; }

  int line() const { return line_; }
  int col() const { return col_; }
  bool html() const { return html_; }
  // The file the job writes (the scratch file for a port).
  const std::string& fileName() const { return file_; }
  const std::string& device() const { return device_; }
  int error() const { return error_; }

 private:
  void put(std::string_view bytes);
  void flush();

  int64_t handle_ = -1;
  int64_t offset_ = 0;
  std::string buffer_;
  std::string file_, device_;
  bool html_ = false, port_ = false;
  int line_ = 0, col_ = 0, error_ = 0;
};

// The program's current job (what the printer output of reports writes to).
ReportOutput& currentOutput();
// True for a port name: LPT1-9, COM1-9, PRN, optionally with ":".
bool isPortDevice(std::string_view device);

}  // namespace kor::printing
