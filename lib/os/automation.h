// Automation objects (CRIAOBJETO): objects by ProgID answering the calls
// the library makes of them.
//
// The library's own objects stand for the ProgIDs it uses: WScript.Network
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
#include <string_view>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::os {

// Objects of other ProgIDs that a higher layer offers (the spreadsheet
// application): the maker of a ProgID (any case). Connected through the
// module's hook "objectMakers".
void addObjectMaker(std::string_view progId, std::function<Value()> make);
bool objectMakersConnected();

// CRIAOBJETO(progId, alert = true): the object, or nil.
Value CRIAOBJETO(std::string_view progId, bool alert = true);

void declareAutomationRoutines(rt::RoutineTable& t);

}  // namespace kor::os
