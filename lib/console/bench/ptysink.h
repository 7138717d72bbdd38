// A pseudo-terminal for the console benchmarks: the terminal backend draws
// into its slave side while a thread reads and counts (then drops) what
// arrives on the master side, so that drawing costs what it costs on a
// real terminal without anything to show it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "console/screen.h"
#include "console/terminal.h"

namespace kor::con::bench {

struct PtySink {
  int master = -1, slave = -1;
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
  std::atomic<bool> stop{false};
  std::atomic<long> bytes{0};  // bytes the terminal has written so far
  std::thread reader;

  PtySink() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    in = fdopen(dup(slave), "r");
    out = fdopen(dup(slave), "w");
    reader = std::thread([this] {
      char buf[65536];
      while (!stop) {
        struct pollfd p {master, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n < 0) break;
        bytes += n;
      }
    });
  }
  ~PtySink() {
    stop = true;
    reader.join();
    std::fclose(in);
    std::fclose(out);
    ::close(slave);
    ::close(master);
  }
  PtySink(const PtySink&) = delete;
  PtySink& operator=(const PtySink&) = delete;

  // Makes a terminal backend on the slave side the console's backend.
  bool install() {
    TerminalOptions o;
    o.in = in;
    o.out = out;
    o.inFd = slave;
    o.outFd = slave;
    o.term = "xterm-256color";
    auto t = TerminalBackend::open(o);
    if (!t) return false;
    setBackend(std::move(t));
    return true;
  }
};

}  // namespace kor::con::bench
