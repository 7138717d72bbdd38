// XML on Windows. The MSXML reader is not wired yet: every document is a
// parse failure with that reason, so the callers take their error path.
#include "platform/xml.h"

namespace kor::plat {

XmlParse parseXml(std::string_view) {
  XmlParse r;
  r.status = -1;
  r.message = "leitor XML indisponivel nesta versao";
  return r;
}

}  // namespace kor::plat
