// The class of field objects: the GET object's fields and methods.
#include "console/form.h"

#include <algorithm>

#include "console/color.h"
#include "console/form_internal.h"
#include "console/screen.h"
#include "console/textwrap.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/textform.h"

namespace kor::con {

// --- the class of field objects --------------------------------------------------------

namespace {

// The getter/setter shared by the integer members. An argument is converted to an integer and
// stored, and the current value is returned; obj:row(5) stores 5 and gives 5.
Value get(Value& self, Args& a, int& target) {
  if (a.size() > 0) target = static_cast<int>(a[0].integer());
  return Value(target);
}

}  // namespace

std::shared_ptr<const ClassDef> fieldClass() {
  // Built once, on the first call, and shared by every field rep that makeField creates.
  static std::shared_ptr<const ClassDef> cls = [] {
    auto c = std::make_shared<ClassDef>();
    c->name = "GET";
    // F dereferences fieldOf's result, so these methods expect `self` to be a field object.
    auto F = [](Value& self) -> Field& { return *fieldOf(self); };
    auto add = [&c](const char* name, ClassDef::Method m) { c->methods.emplace_back(name, std::move(m)); };
    add("ROW", [F](Value& s, Args& a) { return get(s, a, F(s).row); });
    add("COL", [F](Value& s, Args& a) { return get(s, a, F(s).col); });
    // POS counts from 1 outside and from 0 in Field: obj:pos(3) stores 2 and gives 3.
    add("POS", [F](Value& s, Args& a) {
      if (a.size() > 0) F(s).pos = static_cast<int>(a[0].integer()) - 1;
      return Value(F(s).pos + 1);
    });
    add("EXITSTATE", [F](Value& s, Args& a) { return get(s, a, F(s).exitState); });
    add("NAME", [F](Value& s, Args&) { return Value(F(s).name); });
    add("PICTURE", [F](Value& s, Args& a) {
      if (a.size() > 0) F(s).picture = a[0].string();
      return Value(F(s).picture);
    });
    // Setting the buffer also redraws the field.
    add("BUFFER", [F](Value& s, Args& a) {
      if (a.size() > 0) F(s).buffer = a[0].string(), F(s).display();
      return Value(F(s).buffer);
    });
    add("CHANGED", [F](Value& s, Args& a) {
      if (a.size() > 0) F(s).changed = a[0].log();
      return Value::logical(F(s).changed);
    });
    add("HASFOCUS", [F](Value& s, Args&) { return Value::logical(F(s).hasFocus); });
    add("TYPEOUT", [F](Value& s, Args& a) {
      if (a.size() > 0) F(s).typeOut = a[0].log();
      return Value::logical(F(s).typeOut);
    });
    add("REJECTED", [F](Value& s, Args&) { return Value::logical(F(s).rejected); });
    add("ORIGINAL", [F](Value& s, Args&) { return F(s).original; });
    add("TYPE", [F](Value& s, Args&) { return Value(std::string(1, F(s).type())); });
    add("CARGO", [F](Value& s, Args& a) {
      if (a.size() > 0) F(s).cargo = a[0];
      return F(s).cargo;
    });
    add("BLOCK", [F](Value& s, Args& a) {
      if (a.size() > 0) F(s).block = a[0];
      return F(s).block;
    });
    add("PREBLOCK", [F](Value& s, Args& a) {
      if (a.size() > 0) F(s).when = a[0];
      return F(s).when;
    });
    add("POSTBLOCK", [F](Value& s, Args& a) {
      if (a.size() > 0) F(s).valid = a[0];
      return F(s).valid;
    });
    add("READER", [F](Value& s, Args& a) {
      if (a.size() > 0) F(s).reader = a[0];
      return F(s).reader;
    });
    // A field with no subscripts gives nil, not an empty list.
    add("SUBSCRIPT", [F](Value& s, Args&) {
      std::vector<Value> v;
      for (int i : F(s).subscript) v.push_back(Value(i));
      return v.empty() ? Value() : Value::array(std::move(v));
    });
    // Only a text argument changes the colours. The result joins both attributes' pair texts with
    // a comma.
    add("COLORSPEC", [F](Value& s, Args& a) {
      if (a.size() > 0 && a[0].isText()) colours(F(s), a[0].str());
      return Value(pairText(F(s).unselectedAttr) + "," + pairText(F(s).enhancedAttr));
    });
    add("VARGET", [F](Value& s, Args&) { return F(s).varGet(); });
    add("VARPUT", [F](Value& s, Args& a) {
      F(s).varPut(a[0]);
      return a[0];
    });
    // Wraps a member function with no parameters as a method that returns the object itself, so
    // calls can be chained.
    auto act = [&add, F](const char* name, void (Field::*fn)()) {
      add(name, [F, fn](Value& s, Args&) {
        (F(s).*fn)();
        return s;
      });
    };
    act("SETFOCUS", &Field::setFocus);
    act("KILLFOCUS", &Field::killFocus);
    act("DISPLAY", &Field::display);
    act("UPDATEBUFFER", &Field::updateBuffer);
    act("ASSIGN", &Field::assign);
    // Written out by hand because undo takes a parameter, so it does not fit act's void
    // (Field::*)() pointer type. The undo is called without restoring the variable.
    add("UNDO", [F](Value& s, Args&) {
      F(s).undo();
      return s;
    });
    // RESET does the same as UPDATEBUFFER: the buffer is reloaded from the variable.
    act("RESET", &Field::updateBuffer);
    act("CLEAR", &Field::clearAll);
    act("BACKSPACE", &Field::backspace);
    act("DELETE", &Field::del);
    act("DELEND", &Field::delEnd);
    act("DELWORDLEFT", &Field::delWordLeft);
    act("DELWORDRIGHT", &Field::delWordRight);
    act("HOME", &Field::home);
    act("END", &Field::end);
    act("LEFT", &Field::left);
    act("RIGHT", &Field::right);
    act("WORDLEFT", &Field::wordLeft);
    act("WORDRIGHT", &Field::wordRight);
    act("TODECPOS", &Field::toDecPos);
    // Only the first character of the text is used; an empty text inserts nothing.
    add("INSERT", [F](Value& s, Args& a) {
      if (!a[0].str().empty()) F(s).insert(a[0].str()[0]);
      return s;
    });
    add("OVERSTRIKE", [F](Value& s, Args& a) {
      if (!a[0].str().empty()) F(s).overstrike(a[0].str()[0]);
      return s;
    });
    add("UNTRANSFORM", [F](Value& s, Args&) { return F(s).unTransform(); });
    add("BADDATE", [F](Value& s, Args&) { return Value::logical(F(s).badInput()); });
    // "obj:row := 5" and the like arrive as "_ROW" with the value.
    c->onUnknown = [](Value& self, std::string_view msg, Args& a) -> Value {
      // "_ROW" calls ROW with the same arguments, so assignments go through each method's setting
      // path. Members with no setting path, such as NAME, ignore the value.
      if (msg.size() > 1 && msg[0] == '_') {
        const ClassDef* cd = self.objectRep()->cls.get();
        if (const ClassDef::Method* m = cd->method(msg.substr(1))) return (*m)(self, a);
      }
      // Any other message raises a substitutable no-method error. The substituted value is
      // returned, or nil when the handler gives none.
      rt::ErrorRecord e = rt::makeError(rt::kErrNoMethod, "BASE", 1004, std::string(msg));
      e.canSubstitute = true;
      rt::ErrorAnswer ans = rt::raise(e);
      return ans.kind == rt::ErrorAnswer::Substitute ? ans.value : Value();
    };
    return std::shared_ptr<const ClassDef>(std::move(c));
  }();
  return cls;
}

}  // namespace kor::con
