// The printer chooser (CONFIMP) over CONFIMP.DBF on the browse grid, its
// key handler (IMPRES: the menu of Duplicar / Exportar / Importar / HTML,
// the form on Enter, deletion on Del, a new definition past the last), and
// the confirmation before printing (IMPRIME).
#pragma once

#include <string>

#include "console/browse.h"
#include "runtime/module.h"
#include "values/value.h"

namespace kor::printing {

void CONFIMP();
// The chooser's key handler: 0 leave the browse, 1 go on, 2 redraw.
int IMPRES(int mode, con::Browse& b);
bool IMPRIME(const std::string& message = "Prepare a impressora e tecle [ENTER], [ESC]=Cancela");

// The chooser's menu actions on the current record of CONFIMP.
void duplicateDefinition();
bool exportDefinition(const std::string& file);
bool importDefinitions(std::string file);
// Brings CONFIMP to its full structure; adds the built-in definition to a
// table made now. False when the table cannot be made.
bool preparePrinterTable();

void declareChooserRoutines(rt::RoutineTable& t);

}  // namespace kor::printing
