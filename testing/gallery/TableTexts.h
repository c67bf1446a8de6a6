#pragma once
// Which texts of a string table a screen shows: the gallery's check that a phone in its default language
// shows no text of another language's table.
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace kivotest {

// The texts of `table` (key -> text) found among a screen's texts, leaving out every entry whose text the
// screen's own table gives alike (names, "Wi-Fi") and those without a word of three letters ("OK" is also
// a fixed text of the screens). A screen text shows an entry
// when it is the entry's text, its format marks ("%d", "%s", "%@") standing for anything and marks around
// it ("☆ ", "| ") left aside; an entry of two or more words also shows inside a longer text.
std::vector<std::string> tableTextsShown(const std::vector<std::string>& screen, const platform::Value::Dictionary& table,
                                         const platform::Value::Dictionary& own);

}  // namespace kivotest
