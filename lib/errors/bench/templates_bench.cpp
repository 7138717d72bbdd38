// A report title template of three expressions expanded again after its
// first use (the compiled expressions come from the cache), and the company
// number check of an input field's validation.
//
// KOR_BENCH_SIZE=tiny runs each case for a fixed small number of calls.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "testing/bench.h"
#include "console/identifiers.h"
#include "errors/concat.h"
#include "errors/handler.h"
#include "expr/expr.h"
#include "runtime/runtime.h"
#include "values/routines.h"

namespace {

using namespace kor;

using kor::testing::benchTiny;

void ConcatThreeExpressions(benchmark::State& state) {
  rt::publicVar("CEMPRESA", Value("KORVO"));
  rt::publicVar("NPAGINA", Value(3));
  Value templ("Relatório de |CEMPRESA| - página |NPAGINA| de |NPAGINA + 1| itens");
  Value first = err::CONCAT(templ);
  for (auto _ : state) benchmark::DoNotOptimize(err::CONCAT(templ));
  state.SetLabel(first.string());
}

void ConcatThreeExpressionsUnchecked(benchmark::State& state) {
  rt::publicVar("CHKCONCAT", Value::logical(true));
  ConcatThreeExpressions(state);
  rt::releaseVar("CHKCONCAT");
}

void CgcValid(benchmark::State& state) {
  Value cnpj("11.222.333/0001-81");
  for (auto _ : state) benchmark::DoNotOptimize(con::CGC(cnpj));
}

}  // namespace

int main(int argc, char** argv) {
  rt::installModules({&values::module(), &expr::module(), &err::module()});
  auto add = [](const char* name, void (*fn)(benchmark::State&)) {
    auto* b = benchmark::RegisterBenchmark(name, fn);
    if (benchTiny()) b->Iterations(2000);
  };
  add("CONCAT/three_expressions", ConcatThreeExpressions);
  add("CONCAT/three_expressions_unchecked", ConcatThreeExpressionsUnchecked);
  add("CGC/valid_with_separators", CgcValid);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
