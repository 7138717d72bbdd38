// The output channel of reports (see device.h): resolving a definition's
// device to a file or a print queue, and the print job itself.
#include "printing/device.h"

#include <cstdio>

#include "errors/concat.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::printing {

namespace {

std::string trimmed(std::string_view s) { return std::string(alltrim(s)); }

std::string withoutColon(std::string s) {
  if (!s.empty() && s.back() == ':') s.pop_back();
  return s;
}

// Ports are devices of the system itself where paths are Windows paths.
bool systemHasPorts() { return plat::separator() == '\\'; }

std::string textVar(std::string_view name) {
  if (!rt::varExists(name)) return "";
  Value v = rt::getVar(name);
  return v.isText() ? trimmed(v.string()) : "";
}

// "\\SERVER\PRINTER" -> {"SERVER", "PRINTER"} (upper case); empty parts
// when the share has no such form.
std::pair<std::string, std::string> shareParts(const std::string& share) {
  std::string s = upper(share);
  for (char& c : s)
    if (c == '/') c = '\\';
  size_t start = s.find_first_not_of('\\');
  if (start == std::string::npos) return {};
  size_t sep = s.find('\\', start);
  if (sep == std::string::npos) return {s.substr(start), ""};
  return {s.substr(start, sep - start), s.substr(sep + 1)};
}

// The queue of `queues` with `name` (any case); nullptr when none.
const plat::PrintQueue* named(const std::vector<plat::PrintQueue>& queues, const std::string& name) {
  for (const plat::PrintQueue& q : queues)
    if (!name.empty() && upper(q.name) == upper(name)) return &q;
  return nullptr;
}

// A queue whose device URI ends with SERVER/PRINTER.
const plat::PrintQueue* namingShare(const std::vector<plat::PrintQueue>& queues, const std::string& server,
                                    const std::string& printer) {
  if (server.empty() || printer.empty()) return nullptr;
  const std::string want = "\\" + server + "\\" + printer;
  for (const plat::PrintQueue& q : queues) {
    std::string dev = upper(q.device);
    for (char& c : dev)
      if (c == '/') c = '\\';
    if (dev.size() >= want.size() && dev.compare(dev.size() - want.size(), want.size(), want) == 0) return &q;
  }
  return nullptr;
}

// The printer error the handler knows: "Erro ao imprimir em" with Repetir
// and, for a redirected port, "Conectar agora".
rt::ErrorRecord printerError(const Destination& d, const plat::PrintStatus& st) {
  rt::ErrorRecord e = rt::makeError(rt::kErrPrint, "TERM", 2014, withoutColon(d.label) + ".PRN", "", st.code);
  e.description = st.message.empty() ? "Falha na impressora" : st.message;
  return e;
}

}  // namespace

bool isPortName(std::string_view device) {
  std::string d = withoutColon(upper(alltrim(device)));
  if (d == "PRN" || d == "AUX") return true;
  if (d.size() != 4) return false;
  std::string_view head(d.data(), 3);
  return (head == "LPT" || head == "COM") && d[3] >= '1' && d[3] <= '9';
}

bool isWindowsPrinter(std::string_view device) { return upper(device).find(".WIN") != std::string::npos; }

std::string windowsPrinterName(std::string_view device) {
  std::string d = trimmed(device);
  size_t p = upper(d).find(".WIN");
  std::string name = trimmed(d.substr(0, p));
  return upper(name) == "PRN" ? "" : name;
}

std::optional<std::string> queueForPort(const std::vector<plat::PrintQueue>& queues, const std::string& port,
                                        const std::string& share) {
  if (queues.empty()) return std::nullopt;
  auto [server, printer] = shareParts(trimmed(share));
  if (const plat::PrintQueue* q = namingShare(queues, server, printer)) return q->name;
  if (const plat::PrintQueue* q = named(queues, printer)) return q->name;
  if (const plat::PrintQueue* q = named(queues, withoutColon(trimmed(port)))) return q->name;
  return std::string();
}

DeviceSpec deviceOfDefinition() {
  return {textVar("DISPOSITIVO"), textVar("NOMEREMOTO"), textVar("MAPEARPORTA")};
}

Destination resolveDestination(const DeviceSpec& spec) {
  const std::string device = trimmed(spec.device.empty() ? "LPT1" : spec.device);
  if (isWindowsPrinter(device)) {
    std::string name = windowsPrinterName(device);
    return {Destination::Kind::Queue, name, name.empty() ? device : name};
  }
  if (isPortName(device)) {
    std::string port = withoutColon(upper(device));
    if (systemHasPorts()) return {Destination::Kind::File, port, port};
    // The queue is looked up when the job opens; the port names it here.
    return {Destination::Kind::Queue, port, port};
  }
  std::string file = device.find('|') == std::string::npos ? device : trimmed(err::CONCAT(Value(device)).string());
  return {Destination::Kind::File, file, file};
}

std::unique_ptr<PrintJob> PrintJob::open(const std::string& title) { return open(deviceOfDefinition(), title); }

std::unique_ptr<PrintJob> PrintJob::open(const DeviceSpec& spec, const std::string& title) {
  Destination d = resolveDestination(spec);
  const bool portQueue = d.kind == Destination::Kind::Queue && isPortName(d.target);
  std::unique_ptr<PrintJob> job(new PrintJob(d, title));
  rt::LoopResult r = rt::raiseLoop([&](rt::ErrorRecord& rec) {
    if (portQueue) {
      // Map the port to a queue each try: the user may have added it meanwhile.
      auto queues = plat::printerOps().queues();
      plat::PrintStatus st;
      if (!queues) {
        st = {plat::kNotReady, std::string("O sistema de impressão não responde"_cp)};
      } else if (auto q = queueForPort(*queues, d.label, spec.share)) {
        job->dest_.target = *q;
        if (job->openTarget() == plat::kOk) return true;
        if (q->empty())
          st = {plat::kNotFound, std::string("Nenhuma fila de impressão para "_cp) + d.label};
        else
          st = {plat::kNotReady, "Fila " + *q + " parada"};
      } else {
        st = {plat::kNotFound, std::string("Nenhuma fila de impressão"_cp)};
      }
      rec = printerError(d, st);
      return false;
    }
    int code = job->openTarget();
    if (code == plat::kOk) return true;
    if (d.kind == Destination::Kind::File) {
      rec = rt::makeError(rt::kErrCreate, "TERM", 2014, d.target, d.target, code);
    } else {
      rec = printerError(d, {plat::kNotFound, "Impressora " + d.label + " inexistente ou parada"});
    }
    return false;
  });
  if (!r.ok) return nullptr;
  return job;
}

// Opens the file, or checks that the queue exists and takes jobs: kOk or
// the OS code of the failure.
int PrintJob::openTarget() {
  if (dest_.kind == Destination::Kind::File) {
    // A port is a device of the system: opened as it is, never created.
    const bool port = isPortName(dest_.target);
    plat::OpenResult o = plat::openFile(dest_.target, plat::Access::ReadWrite, plat::Share::DenyWrite,
                                        port ? plat::Disposition::OpenExisting : plat::Disposition::CreateAlways);
    handle_ = o.ok() ? o.handle : -1;
    return o.ok() ? plat::kOk : o.error;
  }
  auto queues = plat::printerOps().queues();
  if (!queues) return plat::kNotReady;
  const plat::PrintQueue* q = nullptr;
  for (const plat::PrintQueue& each : *queues)
    if (dest_.target.empty() ? each.isDefault : upper(each.name) == upper(dest_.target)) q = &each;
  if (!q) return plat::kNotFound;
  dest_.target = q->name;
  return q->accepting ? plat::kOk : plat::kNotReady;
}

bool PrintJob::write(std::string_view bytes) {
  if (failed_ || closed_) return false;
  if (dest_.kind == Destination::Kind::Queue) {
    pending_.append(bytes);
    written_ += static_cast<int64_t>(bytes.size());
    return true;
  }
  for (;;) {
    plat::IoResult io = plat::writeAt(handle_, written_, bytes.data(), static_cast<int64_t>(bytes.size()));
    if (io.ok() && io.bytes == static_cast<int64_t>(bytes.size())) {
      written_ += io.bytes;
      return true;
    }
    rt::ErrorRecord e = rt::makeError(rt::kErrWrite, "TERM", 2014, dest_.target, dest_.target, io.error);
    if (!rt::retryAsked(e)) return !(failed_ = true);
  }
}

// Keeps the job's bytes in a file of the current folder before the refusal
// is reported.
static std::string keepRescue(const std::string& bytes) {
  for (int i = 1; i < 1000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMPRES%03d.PRN", i);
    if (plat::fileExists(name)) continue;
    if (plat::writeWholeFile(name, bytes) == plat::kOk) return plat::absolutePath(name);
    break;
  }
  return "";
}

bool PrintJob::sendQueue() {
  rt::LoopResult r = rt::raiseLoop([&](rt::ErrorRecord& rec) {
    plat::PrintStatus st = plat::printerOps().sendRaw(dest_.target, pending_, title_, kSendTimeoutMs);
    if (st.ok()) return true;
    if (rescue_.empty()) rescue_ = keepRescue(pending_);
    if (!rescue_.empty()) st.message += std::string(" - impressão guardada em "_cp) + rescue_;
    rec = printerError(dest_, st);
    return false;
  });
  if (r.ok && !rescue_.empty()) {
    plat::removeFile(rescue_);
    rescue_.clear();
  }
  return r.ok;
}

bool PrintJob::close() {
  if (closed_) return !failed_;
  closed_ = true;
  if (dest_.kind == Destination::Kind::File) {
    if (handle_ >= 0) plat::closeFile(handle_);
    handle_ = -1;
    return !failed_;
  }
  if (!sendQueue()) failed_ = true;
  pending_.clear();
  return !failed_;
}

PrintJob::~PrintJob() {
  if (closed_) return;
  if (dest_.kind == Destination::Kind::File && handle_ >= 0) plat::closeFile(handle_);
  // A queue job abandoned before close() (its writer stopped by an error)
  // is kept rather than sent half-done or lost.
  if (dest_.kind == Destination::Kind::Queue && !pending_.empty()) keepRescue(pending_);
}

}  // namespace kor::printing
