// The running processes of the machine: listing them and ending one, as the
// management service's Win32_Process objects allow (Windows: the Tool Help
// snapshot and TerminateProcess; Linux: /proc and SIGTERM).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kor::plat {

struct ProcessInfo {
  int64_t pid = 0;
  int64_t parentPid = 0;
  std::string name;         // the program's file name ("clasupd", "EXCEL.EXE")
  std::string executable;   // its full path where the system tells ("" otherwise)
  std::string commandLine;  // arguments joined by blanks ("" where not readable)
};

struct ProcessOps {
  std::function<std::vector<ProcessInfo>()> list;
  // Ends a process: kOk, or the OsCode (5 another user's process, 87 no
  // such process).
  std::function<int(int64_t pid)> terminate;
  // Starts a program with an argument list (no shell line) in the
  // background, not waited for: on Windows with its window hidden and no
  // console window of its own, on POSIX in a session of its own with its
  // standard streams on the null device, so that it neither shows on nor
  // ends with our console. The process id, or -1 when it could not start.
  std::function<int64_t(const std::string& program, const std::vector<std::string>& args)> startHidden;
};

// Runs a program with arguments (no shell) and gives what it wrote to its
// standard output, waiting up to timeoutMs; nullopt when it could not start
// or did not end in time (it is then killed), or was ended by a signal.
// With `quietErrors` its standard error goes to the null device instead of
// the program's own. `exitCode`, when given, receives the program's exit
// status when it ended by itself (left alone otherwise).
std::optional<std::string> programOutput(const std::string& program, const std::vector<std::string>& args,
                                         int64_t timeoutMs = 10000, bool quietErrors = false,
                                         int* exitCode = nullptr);

ProcessOps& processOps();
const ProcessOps& defaultProcessOps();
inline std::vector<ProcessInfo> listProcesses() { return processOps().list(); }
inline int terminateProcess(int64_t pid) { return processOps().terminate(pid); }
inline int64_t startHiddenProcess(const std::string& program, const std::vector<std::string>& args) {
  return processOps().startHidden(program, args);
}

}  // namespace kor::plat
