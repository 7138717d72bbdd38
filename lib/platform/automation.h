// Automation objects by ProgID, called by member name: on Windows the
// system's COM classes through IDispatch (the running instance first, else
// a new one); on Linux there are none (NotAvailable), so the callers keep
// their own objects. Values cross this boundary as AutoValue: texts in code
// page 850 (UTF-16 only inside the Windows side), dates as automation dates
// (days since 30 Dec 1899, the time as the fraction).
//
// Tests put a maker of their own in front of the system's classes
// (setAutoMaker), so a recording object can stand where the system's would.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kor::plat {

class AutoObject;

struct AutoValue {
  enum Kind { Empty, Null, Logical, Integer, Number, Text, Date, Array, Object } kind = Empty;
  bool logical = false;
  double number = 0;  // Integer, Number, Date
  std::string text;   // code page 850
  std::vector<AutoValue> items;
  std::shared_ptr<AutoObject> object;

  static AutoValue ofLogical(bool b) {
    AutoValue v;
    v.kind = Logical;
    v.logical = b;
    return v;
  }
  static AutoValue ofNumber(double n, Kind k = Number) {
    AutoValue v;
    v.kind = k;
    v.number = n;
    return v;
  }
  static AutoValue ofText(std::string s) {
    AutoValue v;
    v.kind = Text;
    v.text = std::move(s);
    return v;
  }
};

// The outcome of a call: the value, or the failure with the server's text
// (its exception description, else the system's message for the code).
struct AutoResult {
  bool ok = false;
  AutoValue value;
  std::string error;  // code page 850
  long code = 0;      // the HRESULT (or the server's error code)
};

class AutoObject {
 public:
  enum class Call { Get, Put };  // Get: a method call or property read; Put: a property write
  virtual ~AutoObject() = default;
  virtual AutoResult invoke(const std::string& name, Call how, const std::vector<AutoValue>& args) = 0;
};

enum class AutoFault { None, NotAvailable, NotRegistered, Failed };

struct AutoCreated {
  std::shared_ptr<AutoObject> object;
  AutoFault fault = AutoFault::NotAvailable;
  std::string error;  // code page 850, for Failed
};

// The running instance of the class when there is one, else a new object.
AutoCreated createAutoObject(const std::string& progId);

// Tests: a maker asked first (nullptr from it: go on to the system's
// classes); an empty function removes it.
using AutoMaker = std::function<std::shared_ptr<AutoObject>(const std::string& progId)>;
void setAutoMaker(AutoMaker maker);

// References to system objects held now (the leak check of the tests).
long liveAutoReferences();

}  // namespace kor::plat
