// The print head over a print job: reports write at a line and a column
// and the job (printing/device.h) receives the bytes. This keeps the
// printer's row and column counters and what a page needs on top of the
// job's bytes.
//
// Texts are code page 850; an HTML file device (a name containing ".HTM")
// receives them in Windows-1252, as every Windows-facing text.
//
// Moving the head: a line below the current one writes line ends, a column
// right of the current one writes blanks, a column left of it returns the
// carriage and writes over (the emphasis of the list report), a line above
// the current one starts a new page. A page ejected on an HTML page is a
// page-break element.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "printing/device.h"

namespace kor::printing {

class ReportOutput {
 public:
  // Opens a job on the loaded printer definition's device, or on the device
  // given. False when the job could not open (the failure has been
  // reported by the error handler). A job already open is closed first.
  bool open(std::string_view device = {});
  bool isOpen() const { return job_ != nullptr; }
  // Writes the buffered bytes and ends the job; true when everything
  // arrived.
  bool close();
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
  // The file the job writes ("" for a printer queue); kept after close.
  const std::string& fileName() const { return file_; }

 private:
  void put(std::string_view bytes);
  void flush();

  std::unique_ptr<PrintJob> job_;
  std::string buffer_;
  std::string file_;
  bool html_ = false;
  int line_ = 0, col_ = 0;
};

// The program's current job (what the printer output of reports writes to).
ReportOutput& currentOutput();
// Ends the current job and sends output back to the screen; the file the
// job wrote ("" for a printer queue).
std::string closeCurrentJob();

}  // namespace kor::printing
