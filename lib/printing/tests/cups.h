// A private CUPS scheduler for the printing tests: cupsd in the foreground
// with its whole configuration, spool and state in a scratch folder,
// listening on a free loopback port. Its queues hand raw jobs to a small
// backend of the test ("capture:PATH") that appends the job's bytes to
// PATH, so a test reads exactly what reached the printer. Started once per
// test program, stopped by its pid. CUPS_SERVER is set for the client
// programs (lp, lpstat) this process starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kor::printing::testing {

class PrivateCups {
 public:
  // Starts the scheduler; false (with why()) when cupsd is not installed or
  // did not come up.
  bool start();
  void stop();
  const std::string& why() const { return why_; }
  const std::string& server() const { return server_; }  // "127.0.0.1:PORT"
  // Adds an enabled queue whose jobs land in out/NAME.prn.
  bool addQueue(const std::string& name);
  bool disableQueue(const std::string& name);
  // The bytes that reached the queue's device, once no job is pending.
  std::string received(const std::string& name);
  // Runs a client program against the scheduler; its exit code.
  int client(const std::string& program, const std::vector<std::string>& args);

 private:
  std::string dir_, server_, why_;
  int64_t pid_ = -1;
};

// The scheduler shared by a test program's tests (started on first use).
PrivateCups& sharedCups();

}  // namespace kor::printing::testing
