// The output channel of reports: a print job opened on the loaded printer
// definition's device, written with bytes that pass untouched (control
// sequences included) and closed.
//
// A device is one of
//   a file name, or a file-name template with expressions between "|"
//     pairs (expanded by CONCAT when the job opens): the file is created
//     (replaced) and written as the job goes;
//   a port: LPT1 to LPT9, PRN, COM1 to COM9, AUX (a trailing ":" allowed).
//     On Windows the port is opened as a file ("LPT1"), after the port has
//     been redirected to the definition's share (CAPIMP). Elsewhere the port
//     is mapped to a print queue (queueForPort) and the job goes there raw;
//   a Windows printer: a device containing ".WIN"; the text before ".WIN"
//     names the printer ("PRN.WIN" or ".WIN" alone: the default printer).
//     Windows: the spooler's printer of that name; elsewhere the queue of
//     that name.
// Queue jobs are kept in memory and sent when the job closes; a queue job
// dropped without close() (its writer stopped by an error) is kept in a
// rescue file, not sent half-done.
//
// Failures raise the printer error through the error handler, so that the
// user sees "Erro ao imprimir em" with "Repetir" (and "Conectar agora" when
// the port is redirected to a share): a missing or stopped queue or an
// unreachable print system when the job opens, a refused job when it
// closes. Before a failed job is reported its bytes are kept in a rescue
// file in the current folder (rescueFile()), so that no answer of the
// handler loses the report; a later successful retry removes it. A file
// that cannot be created raises the file-creation error ("Criar Pasta"
// for a missing folder).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printers.h"

namespace kor::printing {

// The device as loaded from a definition (the globals DISPOSITIVO,
// NOMEREMOTO and MAPEARPORTA when read by deviceOfDefinition()).
struct DeviceSpec {
  std::string device;  // "LPT1", "REL\|ARQREF()|.TXT", "EPSON.WIN"
  std::string share;   // "\\SERVIDOR\EPSON" or ""
  std::string port;    // "LPT2" or "" (the port redirected to the share)
};

// Where a job goes once the device is resolved.
struct Destination {
  enum class Kind { File, Queue } kind = Kind::File;
  std::string target;  // the file's path, or the queue's name ("" = the default queue)
  std::string label;   // what the user knows it by: the port, the printer or the file
};

// "LPT1", "lpt2:", "PRN", "COM1", "AUX".
bool isPortName(std::string_view device);
// A device containing ".WIN" (any case).
bool isWindowsPrinter(std::string_view device);
// The printer a ".WIN" device names ("" for the default printer).
std::string windowsPrinterName(std::string_view device);

// The queue a port maps to where ports are not devices of the system: the
// queue whose device names the share (its URI ends with "//SERVER/PRINTER"
// or "\\SERVER\PRINTER", any case), else the queue named like the share's
// printer, else the queue named like the port (any case, without ":"),
// else the default queue (""). nullopt when the queue list is empty.
std::optional<std::string> queueForPort(const std::vector<plat::PrintQueue>& queues, const std::string& port,
                                        const std::string& share);

// The loaded definition's device from the globals.
DeviceSpec deviceOfDefinition();
// Where a job on `spec` goes. Ports are queues unless the system has ports
// of its own (Windows). Raises nothing; a template is expanded here.
Destination resolveDestination(const DeviceSpec& spec);

class PrintJob {
 public:
  // Opens a job on the loaded definition (deviceOfDefinition()), or on
  // `spec`. nullptr when it could not open and the handler did not ask to
  // try again (the failure has been reported).
  static std::unique_ptr<PrintJob> open(const std::string& title = "");
  static std::unique_ptr<PrintJob> open(const DeviceSpec& spec, const std::string& title = "");
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  // Adds bytes to the job; false once the job has failed.
  bool write(std::string_view bytes);
  // Ends the job: the file is closed, or the bytes are sent to the queue.
  // True when everything arrived; false after a failure the handler did not
  // retry (the bytes then stay in rescueFile()).
  bool close();

  const Destination& destination() const { return dest_; }
  int64_t bytesWritten() const { return written_; }
  // The file that holds the bytes of a job the system refused ("" when none).
  const std::string& rescueFile() const { return rescue_; }

 private:
  PrintJob(Destination d, std::string title) : dest_(std::move(d)), title_(std::move(title)) {}
  int openTarget();
  bool sendQueue();

  Destination dest_;
  std::string title_;
  int64_t handle_ = -1;
  int64_t written_ = 0;
  std::string pending_;  // queue jobs: everything written so far
  std::string rescue_;
  bool failed_ = false;
  bool closed_ = false;
};

// Time limit of one hand-over to the print system.
inline constexpr int64_t kSendTimeoutMs = 60000;

}  // namespace kor::printing
