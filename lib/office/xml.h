// XML texts read into nested hashes: XMLTOHASH and NODETOHASH.
//
// A run of sibling elements becomes one hash: an element with child
// elements is entry n (1, 2, ...) of a hash under its upper-case name,
// holding the hash of its children and, when it has attributes, "ATRIBUTO"
// (name -> value); an element without child elements stores its text under
// its name, and a repeated name also gathers all its texts in order under
// the name + "S". With attributes wanted, a text element with attributes
// stores {"Valor" => text, "ATRIBUTO" => attributes}. With CDATA reading
// on, an element whose first child is a CDATA section stores the section's
// whole content and is not descended into.
#pragma once

#include <string_view>
#include <vector>

#include "platform/xml.h"
#include "runtime/module.h"
#include "values/value.h"

namespace kor::office {

// XMLTOHASH(text, attributes, alerts, error result, cdata).
Value XMLTOHASH(std::string_view text, bool attributes = false, bool alerts = true, const Value& onError = {},
                bool cdata = false);
// The hash of a run of sibling elements.
Value nodeRunToHash(const std::vector<plat::XmlElement>& run, bool attributes, bool cdata);

void declareXmlRoutines(rt::RoutineTable& t);

}  // namespace kor::office
