// Previews of other users' messages in the contact lists: the channel-ticket replacement over any bytes,
// and the search-key highlight of a buddy row over a name and a key cut from the same input.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "ui/im/FriendListViewCell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string out = FriendListViewCell::replaceChannelTicketFromMsg(text);
  // Each link of at least ten bytes becomes eleven; the input read is bounded.
  if (out.size() > FriendListViewCell::kMaxPreviewBytes * 2) __builtin_trap();

  static auto cell = FriendListViewCell::loadFromLayout();
  const size_t cut = size / 2;
  cell->nameLabel->setText(text.substr(0, cut));
  cell->highlightSearchKeyWord(text.substr(cut));
  return 0;
}
