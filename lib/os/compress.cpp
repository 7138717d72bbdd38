// Compression and e-mail: masks into file lists, the archive with the
// day's password (through the platform's ZIP writer), the desktop copy, the
// mail hand-off and the rename with retries.
#include "os/compress.h"

#include "console/boxes.h"
#include "console/form.h"
#include "console/keys.h"
#include "console/listbox.h"
#include "console/screen.h"
#include "errors/activitylog.h"
#include "errors/errorlog.h"
#include "host/ui.h"
#include "host/files.h"
#include "host/paths.h"
#include "os/shell.h"
#include "platform/ascii.h"
#include "platform/mail.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/zip.h"
#include "runtime/runtime.h"
#include "host/machine.h"
#include "tables/tables.h"
#include "values/cp850.h"
#include "values/dates.h"
#include "values/textform.h"

namespace kor::os {

namespace {

constexpr const char* kLog = "COMPACTA.LOG";

// The folder part of a mask as written, with its separator ("" for none).
std::string maskFolder(std::string_view mask) {
  size_t cut = std::string_view::npos;
  for (size_t i = 0; i < mask.size(); ++i)
    if (nativeStyle().isSep(mask[i]) || (nativeStyle().drives && mask[i] == ':')) cut = i;
  return cut == std::string_view::npos ? std::string() : std::string(mask.substr(0, cut + 1));
}

bool listHolds(const Value& list, const std::string& name) {
  for (const Value& v : list.items())
    if (v.isText() && (nativeStyle().drives ? plat::asciiUpper(v.str()) == plat::asciiUpper(name) : v.str() == name))
      return true;
  return false;
}

// The files an entry of _COMPACTA's list stands for: a mask's matches, or
// the name itself.
std::vector<std::string> expand(const std::string& entry) {
  if (entry.find_first_of("*?") == std::string::npos) return {entry};
  std::string folder = maskFolder(entry);
  std::vector<std::string> out;
  for (const plat::DirEntry& e : plat::listDir(folder.empty() ? "." : folder, entry.substr(folder.size())))
    if (!e.info.isDir) out.push_back(folder + e.name);
  return out;
}

std::vector<std::string> entriesOf(const Value& files) {
  std::vector<std::string> out;
  auto addText = [&out](std::string_view text) {
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find(';', start);
      if (end == std::string_view::npos) end = text.size();
      std::string part(plat::trimmed(text.substr(start, end - start)));
      if (!part.empty()) out.push_back(part);
      start = end + 1;
    }
  };
  if (files.isText()) addText(files.str());
  for (const Value& v : files.items())
    if (v.isText()) addText(v.str());
  return out;
}

void closedBox(int id) {
  if (id) err::ui::ops().closeBox(id);
}

// Asks to create a missing target folder; false when it is not there after.
bool targetFolderReady(const std::string& folder) {
  if (folder.empty() || plat::dirExists(folder)) return true;
  int a = err::ui::alert(std::string("Atenção !A pasta \""_cp) + folder +
                             std::string("\" indicada para gerar o ;arquivo compactado não existe.;Deseja cria-la agora?"_cp),
                         {"Sim", std::string("Não"_cp)});
  if (a != 1) return false;
  // Folder creation with its alert lives with the start-up, above this
  // module: reached by name.
  if (rt::routineExists("CRIADIR")) return rt::callRoutine("CRIADIR", {Value(folder), Value::logical(true)}).log();
  return plat::makeDirs(folder) == 0;
}

// Esc during the verification asks whether to stop; true to stop.
bool cancelAsked(bool quiet) {
  if (quiet || err::ui::waitKey(0) != 27) return false;
  Value buttons = rt::getVar("ASIMNAO");
  std::vector<std::string> b;
  for (const Value& v : buttons.items()) b.push_back(v.string());
  if (b.empty()) b = {"Sim", std::string("Não"_cp)};
  return err::ui::alert("Deseja cancelar processamento?", b) == 1;
}

// Tables in use by another program are named in the log: their bytes may
// change while they are read, and the archive step then says so.
bool verify(const std::vector<std::string>& files, bool quiet) {
  for (const std::string& f : files) {
    if (cancelAsked(quiet)) return false;
    if (plat::asciiUpper(f).find(".DBF") == std::string::npos || !plat::fileExists(f)) continue;
    if (tables::EMUSO(f)) err::GRAVALOG(kLog, Value("Em uso por outro programa: " + f), false);
  }
  return true;
}

std::string archiveName(std::string_view archive, const std::string& folder) {
  if (!archive.empty()) return std::string(archive) + ".zip";
  return startup::TEMPFILE(folder, "ZIP");
}

// Deletes an old archive, asking while that fails; "Cancelar" goes on.
void removeOld(const std::string& name) {
  while (plat::fileExists(name)) {
    int rc = plat::removeFile(name);
    if (rc == 0) return;
    char code[8];
    std::snprintf(code, sizeof code, "%02d", rc);
    int a = err::ui::alert(std::string("Erro ") + code + std::string(";Não foi possível apagar o arquivo;"_cp) + name +
                               ";O arquivo pode estar em uso",
                           {"Repetir", "Cancelar"}, 5000);
    if (a == 2) return;
  }
}

std::string faultText(const plat::ZipResult& r) {
  switch (r.fault) {
    case plat::ZipFault::ReadFailed: return "Erro " + std::to_string(r.osCode) + " lendo " + r.file;
    case plat::ZipFault::Changed: return std::string("Arquivo alterado durante a compactação: "_cp) + r.file;
    case plat::ZipFault::TooLarge: return std::string("Arquivo grande demais para o formato ZIP (4 GB): "_cp) + r.file;
    case plat::ZipFault::WriteFailed: return "Erro " + std::to_string(r.osCode) + " gravando " + r.file;
    case plat::ZipFault::Cancelled: return std::string("Cancelado pelo usuário"_cp);
    default: return std::string("Erro de compactação: "_cp) + r.file;
  }
}

plat::ZipOptions zipOptions(std::string_view password, bool quiet, const std::vector<plat::ZipFile>& files) {
  plat::ZipOptions o;
  o.password = std::string(password);
  o.level = 9;
  auto last = std::make_shared<size_t>(SIZE_MAX);
  o.progress = [quiet, last, &files](size_t i, int64_t, int64_t) {
    if (*last != i) {
      *last = i;
      if (quiet)
        err::GRAVALOG(kLog, Value(std::to_string(i + 1) + "/" + std::to_string(files.size()) + " " + files[i].path),
                      false);
    }
    return true;
  };
  return o;
}

}  // namespace

const std::vector<std::string>& standardMasks() {
  static const std::vector<std::string> m = {"??????.db?", "conf*.db?", "*.INI", "*.SYS", "*.LOG"};
  return m;
}

int64_t INCLUILISTA(Value& list, std::string_view mask) {
  if (!list.isArray()) list = Value::array();
  std::string folder = maskFolder(mask);
  int64_t total = 0;
  for (const plat::DirEntry& e : plat::listDir(folder.empty() ? "." : folder, mask.substr(folder.size()))) {
    if (e.info.isDir) continue;
    std::string name = folder + e.name;
    if (listHolds(list, name)) continue;
    list.push(Value(name));
    total += e.info.size;
  }
  return total;
}

std::string COMPEXISTE() { return "PKZIP.EXE"; }

std::string datePassword() { return dtos(values::now()); }

std::string _COMPACTA(const Value& filesArg, std::string_view archive, std::string_view folderArg,
                      std::string_view password, bool quiet) {
  int box = quiet ? 0 : err::ui::ops().openBox("Verificando arquivos, aguarde...");
  std::string folder(folderArg);
  if (folder.empty()) folder = plat::getEnv("TEMP").value_or(plat::tempDir());
  if (!targetFolderReady(folder)) {
    closedBox(box);
    return "";
  }
  std::vector<std::string> files;
  for (const std::string& entry : entriesOf(filesArg))
    for (std::string& f : expand(entry)) files.push_back(std::move(f));
  if (!verify(files, quiet)) {
    closedBox(box);
    return "";
  }
  closedBox(box);

  std::string name = archiveName(archive, folder);
  if (name.empty()) return "";
  box = quiet ? 0 : err::ui::ops().openBox("Compactando...");
  removeOld(name);
  err::GRAVALOG(kLog, Value("Executado compactacao"));
  std::vector<plat::ZipFile> entries;
  for (const std::string& f : files) entries.push_back({f, NOMEARQ(f)});
  plat::ZipResult r = plat::writeZip(name, entries, zipOptions(password, quiet, entries));
  closedBox(box);
  if (!r.ok()) {
    rt::ErrorRecord e = rt::makeError(rt::kErrCreate, "ZIP", static_cast<int>(r.fault), "_COMPACTA", r.file, r.osCode);
    e.description = faultText(r);
    err::GRAVAERROLOG(e);
  }
  return plat::fileExists(name) ? name : std::string();
}

bool RENFILE(std::string_view from, std::string_view to, bool alert) { return renameWithRetries(from, to, alert); }

void ATTACHMAIL(const Value& filesArg, bool wait) {
  std::vector<std::string> files;
  if (filesArg.isText()) files.push_back(filesArg.string());
  for (const Value& v : filesArg.items())
    if (v.isText()) files.push_back(v.string());
  if (plat::mailProgram().empty()) {
    bool windows = nativeStyle().drives;
    std::string text = windows ? std::string("Sendmail não encontrado !"_cp)
                               : std::string("Nenhum programa de e-mail encontrado (xdg-email) !"_cp);
    int id = err::ui::ops().openBox(text);
    plat::sleepMillis(windows ? 500 : 3000);
    err::ui::ops().closeBox(id);
    return;
  }
  int id = err::ui::ops().openBox(std::string("Carregando e-mail padrão..."_cp));
  plat::MailHandOff h = plat::mailWithAttachments(files);
  err::ui::ops().closeBox(id);
  if (h.code != 0) {
    err::ui::alert(std::string("Não foi possível abrir o programa de e-mail;"_cp) + h.program + " (" +
                       std::to_string(h.code) + ")",
                   {"Ok"});
    return;
  }
  if (!wait || !nativeStyle().drives) return;  // Linux: no share lock tells when the mail program took the file
  id = err::ui::ops().openBox(std::string("Aguardando preparação do e-mail..."_cp));
  for (const std::string& f : files) {
    while (plat::fileExists(f) && plat::removeFile(f) != 0)
      if (err::ui::waitKey(10000) == 27) break;
    plat::removeFile(f);
  }
  err::ui::ops().closeBox(id);
}

namespace {

// A size as the list window shows it: divided by 1024 while it is at least
// 1024, with its unit ("Bytes", "KB", "MB" ...).
std::string sizeText(int64_t bytes) {
  static const char* const units[] = {"Bytes", "KB", "MB", "GB", "TB"};
  size_t unit = 0;
  while (bytes >= 1024 && unit + 1 < std::size(units)) {
    bytes /= 1024;
    ++unit;
  }
  return std::to_string(bytes) + units[unit];
}

bool& compressArgumentTaken() {
  static bool taken = false;  // a property of the program, not of a run: no reset
  return taken;
}

// Starts the program's own executable again, hidden, with the compress
// argument (an argument list through the platform, never a shell line). A
// start that fails is reported as the shell's execute call reports it.
void restartToCompress() {
  std::string self = plat::executablePath();
  if (plat::startHiddenProcess(self, {std::string(kCompressArgument)}) >= 0) return;
  bool existed = plat::fileExists(self);
  reportShellFailure(existed ? plat::kNoMemory : plat::kNotFound, self, existed, 1, 0);
}

// The files to compress when the caller gave none, asked mask by mask in
// the window "Compactar e enviar": "#TUDO" adds the standard set, any other
// mask its files; the count and total size shown after each entry; Esc
// ends the input. In quiet mode "#TUDO" restarts the program to compress
// the standard set (when it takes the argument) and gives nil: the action
// ends.
Value askFileList(bool quiet) {
  std::string under = con::saveScreen();
  con::DESJAN(10, 10, 14, 70, false, "Compactar e enviar");
  const std::string label = quiet ? "Arquivo.:" : "Arquivo :";
  con::writeAt(11, 12, label);
  Value list = Value::array();
  int64_t total = 0;
  for (;;) {
    rt::privateVar("ZIPMASCARA", Value(std::string(60, ' ')));
    Value field = con::fieldForVariable(11, 13 + static_cast<int>(label.size()), "ZIPMASCARA", "@!S48");
    con::readForm(Value::array({field}));
    if (con::lastKey() == con::key::Esc) break;
    std::string mask(plat::trimmed(rt::getVar("ZIPMASCARA").str()));
    if (mask.empty()) continue;
    const bool standardSet = plat::asciiUpper(mask.substr(0, 5)) == "#TUDO";
    if (standardSet && quiet && takesCompressArgument()) {
      con::restoreScreen(under);
      restartToCompress();
      return Value();
    }
    if (standardSet)
      for (const std::string& m : standardMasks()) total += INCLUILISTA(list, m);
    else
      total += INCLUILISTA(list, mask);
    std::string count = std::to_string(list.size()) + " arquivo(s) na lista, " + sizeText(total);
    count.resize(57, ' ');
    con::writeAt(13, 12, count);
  }
  con::restoreScreen(under);
  return list;
}

// The archive copied to the current folder as "COMP" + the date + its
// extension, and from there to the Desktop.
void desktopCopy(const std::string& made) {
  std::string ext = made.substr(made.rfind('.'));
  std::string copy = "COMP" + datePassword() + ext;
  if (plat::copyFile(made, copy) == 0) plat::copyFile(copy, DIRFILE(GETSPECIALFOLDER("Desktop"), copy));
}

}  // namespace

void setTakesCompressArgument(bool on) { compressArgumentTaken() = on; }

bool takesCompressArgument() { return compressArgumentTaken(); }

std::string compressStandardSet() {
  Value list = Value::array();
  for (const std::string& m : standardMasks()) INCLUILISTA(list, m);
  if (list.items().empty()) return "";
  std::string made = _COMPACTA(list, {}, {}, datePassword(), true);
  if (made.empty()) {
    err::ui::alert(std::string("Não foi possível compactar !"_cp), {"Ok"});
    return "";
  }
  plat::sleepMillis(5000);  // the quiet pause before the first choice
  desktopCopy(made);
  return made;
}

void _ZIPMAIL(const Value& files, std::string_view archive, std::string_view folder, const Value& quietArg) {
  bool quiet = quietArg.isLogical()             ? quietArg.log()
               : rt::routineExists("ISCTRL") ? rt::callRoutine("ISCTRL", {}).log()
                                             : false;
  if (COMPEXISTE().empty()) {
    err::ui::alert(std::string("Não foi encontrado nenhum compactador !"_cp), {"Ok"});
    return;
  }
  Value list = files.isNil() ? askFileList(quiet) : files;
  if (list.isNil() || entriesOf(list).empty()) return;
  if (!quiet && err::ui::alert(std::string("Confirma a compactação dos arquivos ?"_cp), {"Sim", "Nao"}, 10000) != 1)
    return;
  std::string made = _COMPACTA(list, archive, folder, datePassword(), quiet);
  if (made.empty()) {
    err::ui::alert(std::string("Não foi possível compactar !"_cp), {"Ok"});
    return;
  }
  int choice = 1;
  if (quiet) {
    plat::sleepMillis(5000);
  } else {
    con::ListSpec menu;
    menu.top = 10;
    menu.left = 25;
    menu.bottom = 13;
    menu.right = 52;
    menu.items = {"Copiar para area de trabalho", "Anexar ao e-mail            ", "Anexar ao e-mail (renomeado)",
                  "Cancelar                    "};
    choice = con::listChoose(menu);
  }
  if (choice == 1) {
    desktopCopy(made);
  } else if (choice == 2) {
    ATTACHMAIL(Value(made), true);
  } else if (choice == 3) {
    std::string renamed = made.substr(0, made.size() - 3) + "REN";
    if (RENFILE(made, renamed)) ATTACHMAIL(Value(renamed), true);
  }
}

void declareCompressRoutines(rt::RoutineTable& t) {
  auto text = [](const Value& v) { return v.isText() ? v.string() : std::string(); };
  t.add("INCLUILISTA", [](Args& a) {
    Value list = a[0];
    int64_t added = INCLUILISTA(list, a[1].str());
    a.set(0, list);
    return Value(static_cast<long long>(added));
  }, rt::kEffects);
  t.add("COMPEXISTE", [](Args&) { return Value(COMPEXISTE()); }, rt::kPure);
  t.add("_COMPACTA", [text](Args& a) {
    return Value(_COMPACTA(a[0], text(a[1]), text(a[2]), text(a[3]), a[4].isLogical() && a[4].log()));
  }, rt::kEffects);
  t.add("_ZIPMAIL", [text](Args& a) {
    _ZIPMAIL(a[0], text(a[1]), text(a[2]), a[3]);
    return Value();
  }, rt::kEffects);
  t.add("ATTACHMAIL", [](Args& a) {
    ATTACHMAIL(a[0], a[1].isLogical() && a[1].log());
    return Value();
  }, rt::kEffects);
  t.add("RENFILE", [text](Args& a) {
    return Value::logical(RENFILE(text(a[0]), text(a[1]), a[2].isLogical() && a[2].log()));
  }, rt::kEffects);
}

}  // namespace kor::os
