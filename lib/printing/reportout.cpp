// The print head over a print job: counters, buffering, HTML conversion.
#include "printing/reportout.h"

#include "printing/html.h"
#include "runtime/settings.h"
#include "runtime/vars.h"
#include "values/charset.h"
#include "values/textform.h"

namespace kor::printing {

namespace {

// Buffered bytes are written to the job once they reach 64 KiB, and otherwise on flush or close.
constexpr size_t kFlushAt = 64 * 1024;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHtmlPageBreak = "<div id=\"mudapagina\"></div>";

}  // namespace

// Opening again closes the earlier job first. An empty device opens the default job. The page is
// HTML when the file destination's name contains ".HTM", as in "REL.HTML". A failure clears the
// file name and the HTML mode.
bool ReportOutput::open(std::string_view device) {
  if (isOpen()) close();
  // Text reports draw their boxes with the frame characters: they exist from
  // the first job on, line-drawing until an HTML page changes them.
  if (!rt::varExists("QUADRO0")) setFrameCharacters(false);
  line_ = col_ = 0;
  buffer_.clear();
  if (device.empty()) {
    job_ = PrintJob::open();
  } else {
    DeviceSpec spec;
    spec.device = std::string(alltrim(device));
    job_ = PrintJob::open(spec);
  }
  if (!job_) {
    file_.clear();
    html_ = false;
    return false;
  }
  const Destination& d = job_->destination();
  file_ = d.kind == Destination::Kind::File ? d.target : std::string();
  html_ = upper(file_).find(".HTM") != std::string::npos;
  return true;
}

bool ReportOutput::close() {
  if (!isOpen()) return false;
  flush();
  bool ok = job_->close();
  job_.reset();
  return ok;
}

void ReportOutput::put(std::string_view bytes) {
  if (!isOpen()) return;
  // HTML pages get the bytes converted from OEM to ANSI before buffering.
  if (html_)
    buffer_ += values::oemToAnsi(bytes);
  else
    buffer_ += bytes;
  if (buffer_.size() >= kFlushAt) flush();
}

void ReportOutput::flush() {
  if (buffer_.empty() || !isOpen()) return;
  job_->write(buffer_);
  buffer_.clear();
}

// A target line above the current one ejects first, starting a new page. A column to the left
// returns the carriage, then pads: moving from column 10 to 4 writes "\r" and four spaces.
void ReportOutput::moveTo(int line, int col) {
  if (line < line_) eject();
  for (; line_ < line; ++line_) put(kLineEnd), col_ = 0;
  if (col < col_) put("\r"), col_ = 0;
  if (col > col_) put(std::string(static_cast<size_t>(col - col_), ' ')), col_ = col;
}

void ReportOutput::write(std::string_view cp850) {
  put(cp850);
  // The column advances by the input's length, not by the converted length.
  col_ += static_cast<int>(cp850.size());
}

void ReportOutput::say(int line, int col, std::string_view cp850) {
  moveTo(line, col);
  write(cp850);
}

void ReportOutput::eject() {
  put(html_ ? kHtmlPageBreak : std::string_view("\f"));
  line_ = col_ = 0;
}

// One output shared by every report and by closeCurrentJob.
ReportOutput& currentOutput() {
  static ReportOutput out;
  return out;
}

std::string closeCurrentJob() {
  ReportOutput& out = currentOutput();
  // The name is read before close, which ends the job.
  std::string file = out.fileName();
  out.close();
  rt::set(rt::Set::Device, Value("SCREEN"));
  rt::set(rt::Set::Printer, Value::logical(false));
  return file;
}

}  // namespace kor::printing
