// XMLTOHASH and NODETOHASH over the platform's XML reader.
#include "office/xml.h"

#include "office/dialog.h"
#include "errors/activitylog.h"
#include "values/cp850.h"

namespace kor::office {

namespace {

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

Value attributesOf(const plat::XmlElement& e) {
  Value h = Value::hash();
  for (const auto& [name, value] : e.attributes) h.set(Value(name), Value(value));
  return h;
}

}  // namespace

Value nodeRunToHash(const std::vector<plat::XmlElement>& run, bool attributes, bool cdata) {
  Value h = Value::hash();
  for (const plat::XmlElement& e : run) {
    Value key(upper(e.name));
    bool asText = e.children.empty() || (cdata && e.cdataFirst);
    if (!asText) {
      Value sub = nodeRunToHash(e.children, attributes, cdata);
      if (!e.attributes.empty()) sub.set(Value("ATRIBUTO"), attributesOf(e));
      Value entries = h.get(key);
      if (!entries.isHash()) {
        entries = Value::hash();
        h.set(key, entries);
      }
      entries.set(Value(static_cast<long long>(entries.size() + 1)), sub);
      continue;
    }
    std::string text = cdata && e.cdataFirst ? e.cdata : e.text;
    Value v(text);
    if (attributes && !e.attributes.empty()) {
      v = Value::hash();
      v.set(Value("Valor"), Value(text));
      v.set(Value("ATRIBUTO"), attributesOf(e));
    }
    const Value* first = h.find(key);
    if (!first) {
      h.set(key, v);
      continue;
    }
    Value plural(key.string() + "S");
    Value list = h.get(plural);
    if (!list.isArray()) {
      list = Value::array({*first});
      h.set(plural, list);
    }
    list.push(v);
  }
  return h;
}

Value XMLTOHASH(std::string_view text, bool attributes, bool alerts, const Value& onError, bool cdata) {
  Value error = onError.isNil() ? Value::hash() : onError;
  plat::XmlParse doc = plat::parseXml(text);
  if (!doc.ok) {
    std::string line = "Erro nr. " + std::to_string(doc.status) + "-" + doc.message + " ao ler xml";
    err::GRAVALOG("ERRO.LOG", Value(line));
    if (alerts) ask(Value(line), {"Ok"}, 15000);
    return error;
  }
  if (doc.top.empty()) {
    if (alerts) {
      std::string t(text);
      size_t b = t.find_first_not_of(" \t\r\n"), e = t.find_last_not_of(" \t\r\n");
      t = b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
      ask(Value("Erro!;Ao ler string xml: \"" + t + "\""));
    }
    return error;
  }
  return nodeRunToHash(doc.top, attributes, cdata);
}

void declareXmlRoutines(rt::RoutineTable& t) {
  t.add("XMLTOHASH", [](Args& a) {
    return XMLTOHASH(a[0].str(), a[1].log(), !(a[2].isLogical() && !a[2].log()), a[3], a[4].log());
  }, rt::kEffects);
  // NODETOHASH(node, attributes, cdata): the node is given as XML text;
  // its top-level elements are the sibling run.
  t.add("NODETOHASH", [](Args& a) {
    plat::XmlParse doc = plat::parseXml(a[0].str());
    if (!doc.ok) return Value::hash();
    return nodeRunToHash(doc.top, a[1].log(), a[2].log());
  }, rt::kPure);
}

}  // namespace kor::office
