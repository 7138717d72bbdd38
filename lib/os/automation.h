// Automation objects (CRIAOBJETO): objects by ProgID answering the calls
// the library makes of them.
//
// On Windows the system's COM classes answer (bridge.h). The library's own
// objects stand for the ProgIDs it uses where the system has none (Linux): WScript.Network
// (ComputerName, UserName, UserDomain), WScript.Shell (SpecialFolders,
// ExpandEnvironmentStrings, CreateShortcut and the shortcut's Save),
// Scripting.FileSystemObject (GetDriveName, FileExists, FolderExists,
// GetFolder, GetFile) and MSXML2.ServerXMLHTTP[.6.0] (open, setProxy,
// setProxyCredentials, send, status, statusText, responseBody,
// responseText), each over the platform layer. Any other ProgID is the
// failure path: no object, and with the alert flag the alert "Não foi
// possível utilizar o componente " + the ProgID.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::os {

// Objects of other ProgIDs that a higher layer offers (the spreadsheet
// application): the maker of a ProgID (any case). Connected through the
// module's hook "objectMakers".
void addObjectMaker(std::string_view progId, std::function<Value()> make);
bool objectMakersConnected();

// CRIAOBJETO(progId, alert = true): the object, or nil. The system's class
// when it has one (COM on Windows: the running instance, else a new one;
// see bridge.h), else the library's own object for the ProgIDs above,
// else a higher layer's maker.
Value CRIAOBJETO(std::string_view progId, bool alert = true);
// Why the last CRIAOBJETO gave no object ("" when it gave one).
const std::string& lastCreateFailure();

void declareAutomationRoutines(rt::RoutineTable& t);

}  // namespace kor::os
