// Windows: workbooks are saved by Excel itself; the library has no writer.
#include "office/workbook.h"
#include "values/cp850.h"

namespace kor::office {

std::string writeXlsx(const Workbook&, const std::string& path) {
  return std::string("Gravação de .xlsx indisponível: "_cp) + path;
}

}  // namespace kor::office
