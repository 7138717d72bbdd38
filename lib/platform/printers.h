// The system's printers: sending a raw job (bytes passed untouched, control
// sequences included) to a print queue, the list of queues with their
// devices, the redirection of a printer port to a network share, and the
// network's shared printers.
//
// Linux: the queues are CUPS queues, reached through the client programs
// started with argument lists (never a shell): `lp -d QUEUE -o raw FILE`,
// `lpstat -v` / `lpstat -a` / `lpstat -d`. CUPS_SERVER in the environment
// chooses the scheduler as for any CUPS client. Ports are not redirected
// there (a port is mapped to a queue by the printing library instead).
// Windows: a queue is a printer of the spooler (OpenPrinter, StartDocPrinter
// with the RAW data type, WritePrinter); ports are redirected with
// WNetAddConnection2 / WNetCancelConnection2; the shared printers come from
// the output of "NET VIEW".
//
// Every entry is in one table (printerOps()) so that tests can make calls
// fail or answer what they choose.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kor::plat {

struct PrintQueue {
  std::string name;       // "texto", "EPSON LX-300"
  std::string device;     // device URI or port ("smb://SERVIDOR/EPSON", "LPT1:"); "" when unknown
  bool accepting = true;  // false when the queue refuses jobs (stopped, disabled)
  bool isDefault = false;
};

// The outcome of a job or a connection: kOk, or an OsCode with the system's
// own words.
struct PrintStatus {
  int code = 0;
  std::string message;  // what the system said ("" when it said nothing)
  bool ok() const { return code == 0; }
};

struct PrinterOps {
  // Sends `bytes` as one raw job titled `title` to `queue` ("" = the
  // default queue). Gives up after timeoutMs.
  std::function<PrintStatus(const std::string& queue, const std::string& bytes, const std::string& title,
                            int64_t timeoutMs)>
      sendRaw;
  // The queues the system knows; nullopt when the print system cannot be
  // asked (no scheduler running, no client programs).
  std::function<std::optional<std::vector<PrintQueue>>()> queues;
  // Redirects a port ("LPT1") to a share ("\\SERVIDOR\EPSON"), no password.
  std::function<PrintStatus(const std::string& port, const std::string& share)> connectPort;
  // Cancels a port's redirection (forced when `force`).
  std::function<PrintStatus(const std::string& port, bool force)> cancelPort;
  // The output of "NET VIEW" with its arguments ({} for the computers, {"\\X"}
  // for the shares of X); nullopt when it could not run.
  std::function<std::optional<std::string>(const std::vector<std::string>& args)> netView;
};

PrinterOps& printerOps();
const PrinterOps& defaultPrinterOps();

}  // namespace kor::plat
