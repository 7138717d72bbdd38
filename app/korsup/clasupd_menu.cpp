// The support console's "Atualização" menu: KSVERIFICATRILHA shows the
// check of RICLA9's check keys, KSPREVIA the preview of an update from a
// tariff table the user names.
#include "app/korsup/clasupd_menu.h"

#include <algorithm>

#include "app/preview.h"
#include "app/update.h"
#include "app/verify.h"
#include "console/boxes.h"
#include "console/form.h"
#include "console/keys.h"
#include "console/listbox.h"
#include "console/screen.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/cp850.h"
#include "values/textform.h"

namespace kor::korsup {

namespace {

// The report of the check in a framed list, the totals last.
void KSVERIFICATRILHA() {
  KOR_ROUTINE("KSVERIFICATRILHA");
  std::vector<std::string> lines = app::trailReport(app::checkAuditTrail());
  std::string under = con::saveScreen();
  con::DESJAN(3, 0, 22, 79, false, std::string(" Verificação da trilha de auditoria "_cp));
  con::ListSpec list;
  list.top = 4;
  list.left = 1;
  list.bottom = 21;
  list.right = 78;
  list.items = lines;
  list.initial = static_cast<int>(lines.size());
  list.initialRow = std::min(17, static_cast<int>(lines.size()) - 1);
  con::listChoose(list);
  con::restoreScreen(under);
}

// The tariff's name asked for (GECEX269.DBF offered), then the preview.
void KSPREVIA() {
  KOR_ROUTINE("KSPREVIA");
  std::string under = con::saveScreen();
  con::DESJAN(10, 5, 14, 74, false, std::string(" Prévia da atualização "_cp));
  con::writeAt(12, 7, "Tabela de origem:");
  std::string offered(app::kDefaultSource);
  offered.resize(48, ' ');
  rt::privateVar("KSTARIFA", Value(offered));
  Value field = con::fieldForVariable(12, 25, "KSTARIFA", "@S48");
  con::readForm(Value::array({field}));
  const bool gaveUp = con::lastKey() == con::key::Esc;
  std::string tariff(alltrim(rt::getVar("KSTARIFA").str()));
  con::restoreScreen(under);
  if (gaveUp || tariff.empty()) return;
  app::showPreview(app::previewUpdate(app::sourcePath(tariff), plat::currentDir()));
}

}  // namespace

BarMenu clasupdMenu() {
  return {std::string("Atualização"_cp), Value::array({menuItem("&Verificar trilha de auditoria", "KSVERIFICATRILHA()"),
                                          menuItem("&Prévia da atualização..."_cp, "KSPREVIA()")})};
}

void declareClasupdMenuRoutines(rt::RoutineTable& t) {
  t.add("KSVERIFICATRILHA", [](Args&) {
    KSVERIFICATRILHA();
    return Value();
  }, rt::kEffects);
  t.add("KSPREVIA", [](Args&) {
    KSPREVIA();
    return Value();
  }, rt::kEffects);
}

}  // namespace kor::korsup
