// Fuzz target for the element-by-element XML reading: any bytes are read
// without a crash, and what the sink is told (or the failure) is what the
// tree reading gives for the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/xml.h"

namespace {

// Writes down everything a sink is told.
struct Recorder : kor::plat::XmlSink {
  std::string log;
  void open(std::string_view name, kor::plat::XmlAttributes attributes) override {
    log += "<" + std::string(name);
    for (const auto& [n, v] : attributes) log += " " + n + "=" + v + ";" + std::to_string(v.size());
    log += ">";
  }
  void close(const kor::plat::XmlClose& e) override {
    log += "[" + std::string(e.text) + "|" + std::to_string(e.text.size()) + (e.cdataFirst ? "|C:" : "|") +
           std::string(e.cdata) + (e.children ? "|E]" : "|]");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Recorder streamed, tree;
  kor::plat::XmlRead read = kor::plat::readXml(text, streamed);
  kor::plat::XmlParse parsed = kor::plat::parseXml(text);
  if (read.ok != parsed.ok) __builtin_trap();
  if (!read.ok) {
    if (read.message.empty() || read.status != parsed.status || read.message != parsed.message) __builtin_trap();
    return 0;
  }
  kor::plat::detail::replayXml(parsed.top, tree);
  if (streamed.log != tree.log || read.any != !parsed.top.empty()) __builtin_trap();
  return 0;
}
