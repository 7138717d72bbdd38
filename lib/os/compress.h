// Compression and e-mail: file lists from masks, password-protected ZIP
// archives of them (_COMPACTA), the compress-and-send action (_ZIPMAIL),
// handing files to the mail program (ATTACHMAIL) and renaming with retries
// (RENFILE).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::os {

// The masks of the standard set ("#TUDO"), in their order.
const std::vector<std::string>& standardMasks();

// INCLUILISTA(list, mask): adds the files matching the mask that the list
// does not hold yet (the mask's folder part in front of each name); the
// total size in bytes of the files added.
int64_t INCLUILISTA(Value& list, std::string_view mask);
// COMPEXISTE(): "PKZIP.EXE" (the archives are written by the library).
std::string COMPEXISTE();
// _COMPACTA(files, archive, folder, password, quiet): the archive's full
// name, "" when nothing was made or the user cancelled.
std::string _COMPACTA(const Value& files, std::string_view archive = {}, std::string_view folder = {},
                      std::string_view password = {}, bool quiet = false);
// _ZIPMAIL(files, archive, folder, quiet).
void _ZIPMAIL(const Value& files = Value(), std::string_view archive = {}, std::string_view folder = {},
              const Value& quiet = Value());
// ATTACHMAIL(files, wait = false).
void ATTACHMAIL(const Value& files, bool wait = false);
// RENFILE(old, new, alert = false): true when the file now has the new name.
bool RENFILE(std::string_view from, std::string_view to, bool alert = false);
// The day's password: the date as eight digits, year, month, day.
std::string datePassword();

// The argument that starts a program to compress the standard set of its
// current folder quietly and end.
inline constexpr std::string_view kCompressArgument = "/COMPACTA";
// A program that takes kCompressArgument says so once at start; _ZIPMAIL's
// quiet "#TUDO" then starts the program's own executable again, hidden,
// with that argument, and ends. Without it (a program that would not know
// the argument) the entry adds the standard set to the list instead.
void setTakesCompressArgument(bool on);
bool takesCompressArgument();
// What such a program does with the argument: the standard set of the
// current folder compressed quietly with the day's password, then, after
// the quiet pause, the Desktop copy. The archive's name, "" when nothing
// was made.
std::string compressStandardSet();

void declareCompressRoutines(rt::RoutineTable& t);

}  // namespace kor::os
