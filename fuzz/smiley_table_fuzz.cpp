// The smiley table read from the bundle: any text gives a table (possibly empty) of well-formed entries,
// and the conversions over it and over the same bytes as a message text stay within the text.
#include <cstdint>
#include <string>

#include "utils/smiley/SmileyUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  SmileyTable table(SmileyTable::parseTable(text));
  const std::string shown = SmileyUtil::convertSmileyToDisplayMode(table, text);
  (void)SmileyUtil::convertSmiley(table, shown);
  (void)SmileyUtil::logicalLength(table, text);
  return 0;
}
