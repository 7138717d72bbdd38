// The form routines by name, for the console's module table.
#include "console/form.h"

#include <algorithm>

#include "console/alert.h"
#include "console/color.h"
#include "console/form_internal.h"
#include "console/screen.h"
#include "console/textwrap.h"
#include "platform/platform.h"
#include "runtime/compare.h"
#include "runtime/runtime.h"
#include "values/textform.h"

namespace kor::con {

// Each field's value is taken before the read and compared after it, so only variables that really
// differ count. The list is emptied afterwards; when it was not passed by reference, the alert is
// shown but the read still runs.
bool readFormChanged(Value& list, bool byReference) {
  KOR_ROUTINE("READUPDATED");
  if (!byReference) alert("Erro de Sintax;A variavel deve ser passada por referencia");
  std::vector<Value> before;
  for (const Value& f : list.items()) before.push_back(fieldOf(f) ? fieldOf(f)->varGet() : Value());
  readForm(list);
  bool changed = false;
  for (size_t i = 0; i < before.size() && i < list.items().size(); ++i)
    if (Field* f = fieldOf(list.items()[i]); f && !rt::valuesEqual(f->varGet(), before[i], true)) changed = true;
  list.items().clear();
  return changed;
}

// Installed first, so the key bindings find the edited variable before any form is read.
void declareFormRoutines(rt::RoutineTable& t) {
  installEditedVariable();
  t.add("GETVAR", [](Args&) { return Value(GETVAR()); }, rt::kEffects);
  t.add("GETPOS", [](Args& a) { return Value(GETPOS(a[0].str(), a[1])); }, rt::kEffects);
  t.add("GETACTIVE", [](Args&) { return activeField(); }, rt::kEffects);
  t.add("GETLIST", [](Args&) { return currentFieldList(); }, rt::kEffects);
  t.add("READMODAL", [](Args& a) {
    // A non-numeric second argument starts the read at field 1.
    return Value::logical(readForm(a[0], a[1].isNumber() ? static_cast<int>(a[1].integer()) : 1));
  }, rt::kEffects);
  t.add("READKILL", [](Args& a) {
    // Only a logical true sets the kill flag. The result is the innermost form's flag, and false
    // when no form is being read.
    if (a[0].isLogical() && a[0].log()) killRead();
    return Value::logical(!forms().empty() && forms().back().kill);
  }, rt::kEffects);
  t.add("READUPDATED", [](Args& a) {
    // Given an array, the fields are read and the result tells whether any variable changed.
    // Otherwise the result is the current form's updated flag, which a logical argument replaces
    // only while a form is being read.
    if (a[0].isArray()) {
      Value list = a[0];
      bool changed = readFormChanged(list, a.isRef(0));
      if (a.isRef(0)) a.set(0, list);
      return Value::logical(changed);
    }
    bool old = readUpdated();
    if (a[0].isLogical() && !forms().empty()) forms().back().updated = a[0].log();
    return Value::logical(old);
  }, rt::kEffects);
  t.add("READEXIT", [](Args& a) {
    // Returns the previous setting; only a logical argument changes it. READINSERT below works the
    // same way.
    Value old = rt::setting(rt::Set::Exit);
    if (a[0].isLogical()) rt::set(rt::Set::Exit, a[0]);
    return old;
  }, rt::kEffects);
  t.add("READINSERT", [](Args& a) {
    Value old = rt::setting(rt::Set::Insert);
    if (a[0].isLogical()) rt::set(rt::Set::Insert, a[0]);
    return old;
  }, rt::kEffects);
  t.add("GETNEW", [](Args& a) {
    // Non-text name, picture or colour arguments become empty.
    std::string name = a[3].isText() ? a[3].string() : std::string();
    return makeField(static_cast<int>(a[0].integer()), static_cast<int>(a[1].integer()), a[2], name,
                     a[4].isText() ? a[4].str() : std::string_view(), a[5].isText() ? a[5].str() : std::string_view());
  }, rt::kEffects);
  t.add("GETPREVALIDATE", [](Args& a) {
    Value f = a[0];
    return Value::logical(fieldPreValidate(f));
  }, rt::kEffects);
  t.add("GETPOSTVALIDATE", [](Args& a) {
    Value f = a[0];
    return Value::logical(fieldPostValidate(f));
  }, rt::kEffects);
  t.add("GETAPPLYKEY", [](Args& a) {
    Value f = a[0];
    fieldApplyKey(f, static_cast<int>(a[1].integer()));
    return Value();
  }, rt::kEffects);
  t.add("GETREADER", [](Args& a) {
    Value f = a[0];
    standardReader(f);
    return Value();
  }, rt::kEffects);
}

}  // namespace kor::con
