// Who runs the program and on which machine (USUARIO, INFOREDE,
// DIRWINDOWS, VARAMBIENTE) and the identity routines by name.
#include "host/identity.h"

#include "host/machine.h"
#include "host/presence.h"

#include "platform/platform.h"
#include "runtime/runtime.h"
#include "values/textform.h"

namespace kor::startup {

// Asked of the system on every call; unlike the account, it is not kept.
std::string machineName() { return plat::hostName(); }

// The account cannot change while the program runs; asking the system
// reads the user database, so it is asked once.
std::string accountName() {
  // Initialized on the first call only, which C++ makes safe across threads; every later call
  // returns the same copy.
  static const std::string name = plat::userName();
  return name;
}

std::string windowsUserName() {
  // A USERNAME that is set but empty counts as unset.
  if (auto u = plat::getEnv("USERNAME"); u && !u->empty()) return *u;
  return accountName();
}

std::string USUARIO(int mode, const std::string& sep) {
  KOR_ROUTINE("USUARIO");
  std::string machine(alltrim(machineName()));
  std::string winUser(alltrim(windowsUserName()));
  std::string out = machine;
  // Mode 2 adds the logged user cUserLog (when it is non-empty text) and then the Windows user;
  // mode 3 adds only the Windows user; any other mode gives the machine alone. For example,
  // machine "PC1", cUserLog "OPER", Windows user "u1" and separator "/" give "PC1/OPER/u1" in mode
  // 2.
  if (mode == 2) {
    Value log = rt::getVar("cUserLog");
    if (log.isText() && !log.empty()) out += sep + std::string(alltrim(log.str()));
    if (!winUser.empty()) out += sep + winUser;
  } else if (mode == 3) {
    if (!winUser.empty()) out += sep + winUser;
  }
  return out;
}

std::string INFOREDE(bool machine, bool account, bool domain) {
  KOR_ROUTINE("INFOREDE");
  std::string out;
  // Empty parts are skipped, so a missing piece leaves no doubled or leading "/". Parts come in
  // this order: domain, machine, account.
  auto add = [&out](const std::string& part) {
    if (part.empty()) return;
    if (!out.empty()) out += "/";
    out += part;
  };
  // The user's domain: USERDOMAIN where the system sets it (Windows), the
  // host's domain part otherwise; any failure leaves it out.
  if (domain) {
    if (auto d = plat::getEnv("USERDOMAIN"); d && !d->empty()) add(*d);
  }
  if (machine) add(machineName());
  if (account) add(accountName());
  return out;
}

std::string DIRWINDOWS(bool virtualStore) {
  KOR_ROUTINE("DIRWINDOWS");
  if (virtualStore) {
    std::string store;
    // Without LOCALAPPDATA on POSIX, this gives "/home/u/.local/share/VirtualStore/Windows" for
    // the home folder "/home/u".
    if (auto v = plat::getEnv("LOCALAPPDATA"); v && !v->empty())
      store = *v;
    else
      store = plat::homeDir() + plat::separator() + ".local" + plat::separator() + "share";
    return store + plat::separator() + "VirtualStore" + plat::separator() + "Windows";
  }
  // The first of the three that is set and non-empty wins.
  for (const char* name : {"WINDIR", "WINBOOTDIR", "SYSTEMROOT"})
    if (auto v = plat::getEnv(name); v && !v->empty()) return *v;
  return plat::separator() == '/' ? kPosixWindowsFolder : "C:\\WINDOWS";
}

std::string VARAMBIENTE(const std::string& name) { return plat::getEnv(name).value_or(""); }

bool BETWEEN(const Value& v, const Value& low, const Value& high) {
  // compareValues gives no result for values it cannot compare, such as values of different types,
  // and then the answer is false.
  auto a = rt::compareValues(v, low);
  auto b = rt::compareValues(v, high);
  return a && b && *a >= 0 && *b <= 0;
}

void declareRoutines(rt::RoutineTable& t) {
  declarePresenceRoutines(t);
  declareMachineRoutines(t);
  t.add("USUARIO", [](Args& a) {
    // The mode is 1 when the first argument is absent; the separator is "/" unless the second
    // argument is text.
    int mode = a.has(0) ? static_cast<int>(a[0].integer()) : 1;
    std::string sep = a[1].isText() ? a[1].string() : "/";
    return Value(USUARIO(mode, sep));
  }, rt::kEffects);
  t.add("INFOREDE", [](Args& a) {
    // Machine and account default to true unless a logical is passed; the domain is included only
    // for a logical true.
    return Value(INFOREDE(a[0].isLogical() ? a[0].log() : true, a[1].isLogical() ? a[1].log() : true,
                          a[2].isLogical() && a[2].log()));
  }, rt::kEffects);
  t.add("DIRWINDOWS", [](Args& a) { return Value(DIRWINDOWS(a[0].log())); }, rt::kEffects);
  t.add("VARAMBIENTE", [](Args& a) { return Value(VARAMBIENTE(a[0].string())); }, rt::kEffects);
  // ENVPARAM is a second name for VARAMBIENTE, with the same routine behind it.
  t.add("ENVPARAM", [](Args& a) { return Value(VARAMBIENTE(a[0].string())); }, rt::kEffects);
  t.add("BETWEEN", [](Args& a) { return Value::logical(BETWEEN(a[0], a[1], a[2])); }, rt::kPure);
}

}  // namespace kor::startup
