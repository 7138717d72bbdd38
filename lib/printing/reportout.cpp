// The report output channel: file and port jobs, the print head's counters.
#include "printing/reportout.h"

#include "platform/platform.h"
#include "platform/system.h"
#include "values/charset.h"
#include "values/textform.h"

namespace kor::printing {

namespace {

constexpr size_t kFlushAt = 64 * 1024;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHtmlPageBreak = "<div id=\"mudapagina\"></div>";

std::string portName(std::string_view device) {
  std::string p = upper(alltrim(device));
  if (!p.empty() && p.back() == ':') p.pop_back();
  return p;
}

// Hands a finished port job to the system's spooler; the system's code.
int spool(const std::string& file, const std::string& port) {
#ifdef _WIN32
  int rc = plat::copyFile(file, port, false);
#else
  (void)port;
  std::string lp = plat::findProgram("lp");
  int rc = plat::kNotFound;
  if (!lp.empty()) {
    int64_t pid = plat::startProcess(lp, {"-s", file});
    auto status = pid < 0 ? std::nullopt : plat::waitProcess(pid, 60000);
    if (pid >= 0 && !status) plat::killProcess(pid);
    rc = status && *status == 0 ? plat::kOk : plat::kWriteFault;
  }
#endif
  plat::removeFile(file);
  return rc;
}

}  // namespace

bool isPortDevice(std::string_view device) {
  std::string p = portName(device);
  if (p == "PRN") return true;
  return p.size() == 4 && (p.rfind("LPT", 0) == 0 || p.rfind("COM", 0) == 0) && p[3] >= '1' && p[3] <= '9';
}

bool ReportOutput::open(std::string_view device) {
  if (isOpen()) close();
  device_ = std::string(alltrim(device));
  port_ = isPortDevice(device_);
  html_ = !port_ && upper(device_).find(".HTM") != std::string::npos;
  file_ = port_ ? plat::makeTempFile(plat::tempDir(), "kpr") : device_;
  line_ = col_ = 0;
  offset_ = 0;
  buffer_.clear();
  error_ = 0;
  if (file_.empty()) {
    error_ = plat::kCannotMake;
    return false;
  }
  auto r = plat::openFile(file_, plat::Access::ReadWrite, plat::Share::DenyWrite, plat::Disposition::CreateAlways);
  if (!r.ok()) {
    error_ = r.error;
    return false;
  }
  handle_ = r.handle;
  return true;
}

int ReportOutput::close() {
  if (!isOpen()) return error_;
  flush();
  int rc = plat::closeFile(handle_);
  if (!error_) error_ = rc;
  handle_ = -1;
  if (port_) {
    int s = spool(file_, device_);
    if (!error_) error_ = s;
  }
  return error_;
}

void ReportOutput::put(std::string_view bytes) {
  if (!isOpen()) return;
  if (html_)
    buffer_ += values::oemToAnsi(bytes);
  else
    buffer_ += bytes;
  if (buffer_.size() >= kFlushAt) flush();
}

void ReportOutput::flush() {
  if (buffer_.empty() || !isOpen()) return;
  auto r = plat::writeAt(handle_, offset_, buffer_.data(), static_cast<int64_t>(buffer_.size()));
  if (!r.ok() && !error_) error_ = r.error;
  offset_ += r.bytes;
  buffer_.clear();
}

void ReportOutput::moveTo(int line, int col) {
  if (line < line_) eject();
  for (; line_ < line; ++line_) put(kLineEnd), col_ = 0;
  if (col < col_) put("\r"), col_ = 0;
  if (col > col_) put(std::string(static_cast<size_t>(col - col_), ' ')), col_ = col;
}

void ReportOutput::write(std::string_view cp850) {
  put(cp850);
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

ReportOutput& currentOutput() {
  static ReportOutput out;
  return out;
}

}  // namespace kor::printing
