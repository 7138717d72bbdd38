// korexpr's evaluation: one expression text in, its result's text form or
// the error it raised out. The program (main.cpp) reads the texts and prints
// what comes back.
#pragma once

#include <string>
#include <string_view>

namespace kor::korexpr {

struct Outcome {
  bool ok = false;
  std::string text;  // CP850: the result's text form (X_TO_C), or the error's report
};

// Evaluates an expression text (CP850). An error raised anywhere inside it
// ends the evaluation and comes back as its report: description, operation,
// subsystem and code.
Outcome evaluate(std::string_view expression);

}  // namespace kor::korexpr
