// What every benchmark program shares: the tiny size CI runs them at, and
// a scratch folder of its own for the files it makes.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace kor::testing {

// KOR_BENCH_SIZE=tiny: each benchmark once at a size that only shows it
// still builds and runs.
inline bool benchTiny() {
  const char* s = std::getenv("KOR_BENCH_SIZE");
  return s && std::strcmp(s, "tiny") == 0;
}

// A scratch folder named after the program and its process, made on first
// use and left for the program's end (benchmarks run in a fresh process).
inline const std::string& benchFolder(const std::string& name) {
  static const std::string dir = [&] {
    std::string d = plat::tempDir() + "/kor_" + name + "_" + std::to_string(plat::processId());
    plat::makeDirs(d);
    return d;
  }();
  return dir;
}

// Makes a scratch folder the current folder for its lifetime, then goes
// back and removes it with everything in it.
struct BenchCurrentFolder {
  std::filesystem::path dir, old;
  explicit BenchCurrentFolder(const std::string& name) {
    dir = std::filesystem::temp_directory_path() / ("kor_" + name + "_" + std::to_string(plat::processId()));
    std::filesystem::create_directories(dir);
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  ~BenchCurrentFolder() {
    std::filesystem::current_path(old);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  BenchCurrentFolder(const BenchCurrentFolder&) = delete;
  BenchCurrentFolder& operator=(const BenchCurrentFolder&) = delete;
};

}  // namespace kor::testing
