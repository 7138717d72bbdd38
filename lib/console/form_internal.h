// What the form files of the console share among themselves: the object
// behind a field value, the class of field objects, and the connection of
// the key bindings' edited variable. Not for use outside lib/console.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "console/form.h"
#include "values/value.h"

namespace kor::con {

struct FieldRep : ObjectRep {
  Field f;
};

// One form being read (READMODAL nests), innermost last.
struct FormState {
  Value fields;
  Value active;
  bool updated = false;
  bool kill = false;
};
std::vector<FormState>& forms();

inline bool isBlank(char c) { return c == ' '; }

// A field's unselected and enhanced colours from a colour string ("" for
// the current colours).
void colours(Field& f, std::string_view colour);

// The class GET of field objects.
std::shared_ptr<const ClassDef> fieldClass();

// Points the key bindings' third argument at the active field's variable.
void installEditedVariable();

}  // namespace kor::con
