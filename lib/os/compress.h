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

void declareCompressRoutines(rt::RoutineTable& t);

}  // namespace kor::os
