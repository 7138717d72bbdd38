// What the library asks of the management service and the shell's folder
// objects: processes (listed, looked for, ended), the operating system's
// description, waiting for a folder or a file to change, the shell's copy
// and its zip folders.
//
// Windows answers through WMI and Shell.Application; here each comes from
// the platform layer: the processes from platform/processes.h, the system's
// description from the platform's system facts (Linux: /etc/os-release and
// /proc), copies and archives from the platform's file and ZIP calls.
#pragma once

#include <string>
#include <string_view>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::os {

// PROCESS_WIN32_LISTA(name): the processes whose program is named so
// (without regard to case), each an object of class WIN32_PROCESS with the
// fields NAME, PROCESSID, PARENTPROCESSID, EXECUTABLEPATH, COMMANDLINE and
// the method TERMINATE (its result 0 when the process was ended).
Value PROCESS_WIN32_LISTA(std::string_view name);
// PROCESS_WIN32_RUN(name): whether such a process runs.
Value PROCESS_WIN32_RUN(std::string_view name);
// PROCESS_WIN32_KILL(name): ends each; true when the last one ended, false
// when none was listed; nil without a name.
Value PROCESS_WIN32_KILL(const Value& name);

// INFOSERVICO(name): a hash of NAME, CAPTION, DESCRIPTION, DISPLAYNAME,
// PATHNAME, STARTED, EXITCODE, STATE, SERVICESPECIFICEXITCODE, all ""
// when the service is unknown. Linux: the unit's properties from the
// service manager (systemctl show), STATE "Running" or "Stopped"; a value
// that cannot be read is "N/D".
Value INFOSERVICO(std::string_view name);
// INFOWINDOWS(): the operating system's properties, by upper-case name,
// keys without regard to case; a property the system does not tell is nil.
Value INFOWINDOWS();
// VERSAOWINDOWS(): caption + " (" + version + ")", else the system's name.
std::string VERSAOWINDOWS();

// NOVOSARQUIVOS(folder): waits until the folder's number of files changes
// or Esc; the new number (the old one after Esc).
int NOVOSARQUIVOS(std::string_view folder = {});
// ARQUIVOMODIFICADO(file): waits (looking every 5 seconds) until the file's
// time changes or Esc; that time as text, "" when the file does not exist.
std::string ARQUIVOMODIFICADO(std::string_view file);
// PASTAMODIFICADA(folder, esc = false): waits until both the folder's time
// and its number of files have changed (or Esc with the flag); the time.
Value PASTAMODIFICADA(std::string_view folder = {}, bool esc = false);

// FILECOPY32(source, destination, yesToAll, simpleProgress): true when the
// copy has the source's size and date.
bool FILECOPY32(std::string_view source, std::string_view destination = {});
// WINDOWS_ZIP(zip, files): an archive of the files (a list, or names split
// by ";"), without password; whether the zip file exists.
bool WINDOWS_ZIP(std::string_view zip, const Value& files);

// WINDOWS_UNZIP(zip, list, folder): extracts the archive into the folder
// (default: the zip's name upper-cased without ".ZIP"), created when
// missing; the list gets the full names of every file now in the folder;
// true when there is at least one.
bool WINDOWS_UNZIP(std::string_view zip, Value& list, std::string_view folder = {});

void declareSysObjectRoutines(rt::RoutineTable& t);

}  // namespace kor::os
