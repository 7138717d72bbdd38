// Printer ports and network shares: CAPIMP redirects the definition's port
// to its share, CAPTURADO tells whether it already is, STATUSIMP names what
// a port prints to, _IMPCOMP lists the network's shared printers from the
// output of "NET VIEW", SETPRINT runs a printer command quietly.
//
// Where the system has ports (Windows) a port is redirected through the
// network connections. Elsewhere ports are not devices: a port "is
// connected" to a share when a print queue serves that share (its device
// names \\SERVER\PRINTER, or it is named like PRINTER; see device.h), and
// connecting it only checks that such a queue exists.
#pragma once

#include <string>
#include <vector>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::printing {

bool CAPIMP(bool messages = false);
bool CAPTURADO(const std::string& port, const std::string& share);
std::string STATUSIMP(const std::string& port);
Value _IMPCOMP();
Value SETPRINT(const std::string& command, const Value& result = Value(""));

// The help text of a failed redirection (the alert's "Ajuda").
std::string captureHelpText(const std::string& share);
// "NET VIEW": the computers it lists ("\\NAME", from lines beginning with
// "\\"), and the printer shares of one computer's listing.
std::vector<std::string> netViewComputers(const std::string& output);
std::vector<std::string> netViewPrinterShares(const std::string& output);

// The port connection of the error handler's "Conectar agora".
void connectPortNow(const std::string& port);
// The share a port prints to, for the error handler ("" when none).
std::string portNetworkName(const std::string& port);

void declareCaptureRoutines(rt::RoutineTable& t);

}  // namespace kor::printing
