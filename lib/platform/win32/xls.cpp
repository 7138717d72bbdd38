// .xls on Windows is Excel's own business: the library has no reader.
#include "platform/xls.h"

namespace kor::plat {

XlsFault readXls(const std::string&, std::vector<XlsSheetData>&) { return XlsFault::NotAvailable; }

}  // namespace kor::plat
