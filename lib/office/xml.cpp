// XMLTOHASH and NODETOHASH: the platform's XML reading, element by element,
// stored into hashes as each element closes (nodeRunToHash does the same
// over a tree already read).
#include "office/xml.h"

#include "office/dialog.h"
#include "errors/activitylog.h"
#include "platform/ascii.h"
#include "values/cp850.h"

namespace kor::office {

namespace {

Value attributesOf(plat::XmlAttributes attributes) {
  Value h = Value::hash();
  for (const auto& [name, value] : attributes) h.set(Value(name), Value(value));
  return h;
}

// One element stored into the hash of its run: an element with child
// elements (`sub`, the hash of their run) as the next entry under its name;
// a text element (`sub` nil) as its text, a repeated name also gathering
// the texts under the name + "S".
void storeElement(Value& h, const std::string& name, plat::XmlAttributes attrs, Value sub, std::string_view text,
                  bool attributes) {
  Value key(name);
  if (!sub.isNil()) {
    if (!attrs.empty()) sub.set(Value("ATRIBUTO"), attributesOf(attrs));
    Value entries = h.get(key);
    if (!entries.isHash()) {
      entries = Value::hash();
      h.set(key, entries);
    }
    // entry n + 1 of a hash holding entries 1 to n: no search needed
    entries.hashRep()->append(Value(static_cast<long long>(entries.size() + 1)), sub);
    return;
  }
  Value v(text);
  if (attributes && !attrs.empty()) {
    v = Value::hash();
    v.set(Value("Valor"), Value(text));
    v.set(Value("ATRIBUTO"), attributesOf(attrs));
  }
  const Value* first = h.find(key);
  if (!first) {
    h.set(key, v);
    return;
  }
  Value plural(name + "S");
  Value list = h.get(plural);
  if (!list.isArray()) {
    list = Value::array({*first});
    h.set(plural, list);
  }
  list.push(v);
}

// Builds the hashes while the document is read: one open entry per
// element being read, holding the hash of its children so far.
class HashSink : public plat::XmlSink {
 public:
  HashSink(bool attributes, bool cdata) : attributes_(attributes), cdata_(cdata) {}

  void open(std::string_view name, plat::XmlAttributes attributes) override {
    if (depth_ == open_.size()) open_.emplace_back();
    Open& o = open_[depth_++];
    o.key = plat::asciiUpper(name);
    o.attributes.assign(attributes.begin(), attributes.end());
  }

  void close(const plat::XmlClose& e) override {
    Open& o = open_[depth_ - 1];
    Value& parent = depth_ > 1 ? runOf(open_[depth_ - 2]) : root_;
    bool asText = !e.children || (cdata_ && e.cdataFirst);
    std::string_view text = cdata_ && e.cdataFirst ? e.cdata : e.text;
    storeElement(parent, o.key, o.attributes, asText ? Value() : o.children, asText ? text : std::string_view(),
                 attributes_);
    o.children = Value();
    --depth_;
  }

  Value result() const { return root_; }

 private:
  struct Open {
    std::string key;  // the name in capitals
    std::vector<std::pair<std::string, std::string>> attributes;
    Value children;   // the hash of its child elements, made with the first
  };

  static Value& runOf(Open& o) {
    if (o.children.isNil()) o.children = Value::hash();
    return o.children;
  }

  bool attributes_, cdata_;
  std::vector<Open> open_;
  size_t depth_ = 0;
  Value root_ = Value::hash();
};

void logFailure(int status, const std::string& message, bool alerts) {
  std::string line = "Erro nr. " + std::to_string(status) + "-" + message + " ao ler xml";
  err::GRAVALOG("ERRO.LOG", Value(line));
  if (alerts) ask(Value(line), {"Ok"}, 15000);
}

}  // namespace

Value nodeRunToHash(const std::vector<plat::XmlElement>& run, bool attributes, bool cdata) {
  Value h = Value::hash();
  for (const plat::XmlElement& e : run) {
    bool asText = e.children.empty() || (cdata && e.cdataFirst);
    Value sub = asText ? Value() : nodeRunToHash(e.children, attributes, cdata);
    storeElement(h, plat::asciiUpper(e.name), e.attributes, sub, cdata && e.cdataFirst ? e.cdata : e.text, attributes);
  }
  return h;
}

Value XMLTOHASH(std::string_view text, bool attributes, bool alerts, const Value& onError, bool cdata) {
  Value error = onError.isNil() ? Value::hash() : onError;
  HashSink sink(attributes, cdata);
  plat::XmlRead doc = plat::readXml(text, sink);
  if (!doc.ok) {
    logFailure(doc.status, doc.message, alerts);
    return error;
  }
  if (!doc.any) {
    if (alerts) {
      std::string t(text);
      size_t b = t.find_first_not_of(" \t\r\n"), e = t.find_last_not_of(" \t\r\n");
      t = b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
      ask(Value("Erro!;Ao ler string xml: \"" + t + "\""));
    }
    return error;
  }
  return sink.result();
}

void declareXmlRoutines(rt::RoutineTable& t) {
  t.add("XMLTOHASH", [](Args& a) {
    return XMLTOHASH(a[0].str(), a[1].log(), !(a[2].isLogical() && !a[2].log()), a[3], a[4].log());
  }, rt::kEffects);
  // NODETOHASH(node, attributes, cdata): the node is given as XML text;
  // its top-level elements are the sibling run.
  t.add("NODETOHASH", [](Args& a) {
    HashSink sink(a[1].log(), a[2].log());
    if (!plat::readXml(a[0].str(), sink).ok) return Value::hash();
    return sink.result();
  }, rt::kPure);
}

}  // namespace kor::office
