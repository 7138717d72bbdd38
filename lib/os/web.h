// Web access: GETINFOWEB (one HTTP GET with the proxy settings),
// DOWNLOADFILE and the company look-up WSCONSCNPJ.
#pragma once

#include <string>

#include "runtime/module.h"
#include "values/value.h"

namespace kor::os {

// The longest answer body taken; a longer one fails the request (status
// 999) instead of filling the memory.
inline constexpr int64_t kMaxWebAnswerBytes = int64_t(256) << 20;

// GETINFOWEB(address, alert = false): a hash {nStatus, cStatus, xResposta}.
Value GETINFOWEB(const Value& address, bool alert = false);
// DOWNLOADFILE(address, file, -, save = true, alert = true).
Value DOWNLOADFILE(const Value& address, const Value& file = Value(), bool save = true, bool alert = true);
// WSCONSCNPJ(cnpj): the registry's answer as hashes; an empty array for a
// CNPJ of another length than 14 or when the request fails. The service's
// address is the key CNPJ_SERVICO of WSKORVO.SYS (default
// https://receitaws.com.br); the path is /v1/cnpj/ + the CNPJ.
Value WSCONSCNPJ(const Value& cnpj);

void declareWebRoutines(rt::RoutineTable& t);

}  // namespace kor::os
