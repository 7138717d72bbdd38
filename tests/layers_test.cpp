// The libraries' one-way order: every #include of the library and of the
// programs points to the file's own layer or one below it. The order, lowest
// first, is the one in the README's layout table. Unit tests are left out:
// a test executable may link the layers above the one it tests, to try it
// as a program wires it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each layer with the path prefixes (under lib/, or app/) of its files;
// the longest matching prefix decides.
struct Layer {
  const char* name;
  std::vector<std::string> prefixes;
};

const std::vector<Layer>& layers() {
  static const std::vector<Layer> l = {
      {"platform", {"platform/"}},
      {"value", {"values/value.h", "values/value.cpp", "values/cp850.h"}},
      {"runtime", {"runtime/"}},
      {"values", {"values/"}},
      {"expr", {"expr/"}},
      {"tables/engine", {"tables/engine/", "tables/engine.h"}},
      {"console", {"console/"}},
      {"host", {"host/"}},
      {"errors", {"errors/"}},
      {"tables", {"tables/"}},
      {"config", {"config/"}},
      {"os", {"os/"}},
      {"office", {"office/"}},
      {"printing", {"printing/"}},
      {"startup", {"startup/"}},
      {"app", {"app/"}},
  };
  return l;
}

// The layer of a path relative to lib/ (or starting with app/); -1 for
// files outside the layers (test support).
int layerOf(const std::string& path) {
  int best = -1;
  size_t bestLen = 0;
  for (size_t i = 0; i < layers().size(); ++i)
    for (const std::string& p : layers()[i].prefixes)
      if (path.compare(0, p.size(), p) == 0 && p.size() > bestLen) {
        best = static_cast<int>(i);
        bestLen = p.size();
      }
  return best;
}

std::vector<std::string> includesOf(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  static const std::regex inc(R"(#\s*include\s+"([^"]+)\")");
  std::vector<std::string> out;
  for (std::sregex_iterator it(text.begin(), text.end(), inc), end; it != end; ++it) out.push_back((*it)[1]);
  return out;
}

// Every upward include under one folder: "file includes header (layer a -> b)".
std::vector<std::string> upwardIncludes(const fs::path& root, const std::string& top) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root / top)) {
    if (!e.is_regular_file()) continue;
    std::string ext = e.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    if (e.path().generic_string().find("/tests/") != std::string::npos) continue;
    std::string rel = fs::relative(e.path(), root / "lib").generic_string();
    if (top == "app") rel = fs::relative(e.path(), root).generic_string();
    int own = layerOf(rel);
    if (own < 0) continue;
    for (const std::string& inc : includesOf(e.path())) {
      int to = layerOf(inc);
      if (to > own)
        found.push_back(rel + " includes " + inc + " (" + layers()[own].name + " -> " + layers()[to].name + ")");
    }
  }
  return found;
}

TEST(Layers, EveryIncludePointsToTheSameLayerOrBelow) {
  fs::path root = KOR_SOURCE_ROOT;
  std::vector<std::string> up = upwardIncludes(root, "lib");
  std::vector<std::string> app = upwardIncludes(root, "app");
  up.insert(up.end(), app.begin(), app.end());
  std::string list;
  for (const std::string& s : up) list += s + "\n";
  EXPECT_TRUE(up.empty()) << list;
}

TEST(Layers, EveryLibraryFolderHasItsPlace) {
  fs::path root = KOR_SOURCE_ROOT;
  for (const auto& e : fs::directory_iterator(root / "lib")) {
    if (!e.is_directory()) continue;
    std::string name = e.path().filename().string();
    if (name == "testing") continue;  // test support, linked only by tests
    EXPECT_GE(layerOf(name + "/"), 0) << "lib/" << name << " is in no layer";
  }
}

TEST(Layers, TheCheckSeesAnUpwardInclude) {
  EXPECT_LT(layerOf("host/paths.h"), layerOf("errors/handler.h"));
  EXPECT_LT(layerOf("tables/engine/dbf.h"), layerOf("tables/tables.h"));
  EXPECT_EQ(layerOf("tables/engine.h"), layerOf("tables/engine/order.h"));
  EXPECT_LT(layerOf("values/value.h"), layerOf("runtime/registry.h"));
  EXPECT_LT(layerOf("runtime/registry.h"), layerOf("values/convert.h"));
  EXPECT_EQ(layerOf("testing/child.h"), -1);
}

}  // namespace
