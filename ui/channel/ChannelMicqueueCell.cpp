/*
 * Paints a queue row from the values its caller hands in; the cell is reused, so updateWithName
 * sets text, colour split and picture anew each time. Each outlet is tested first, so a layout may
 * leave one out.
 */
#include "ui/channel/ChannelMicqueueCell.h"

#include "platform/graphics/Image.h"
#include "platform/ui/TextMetrics.h"

namespace {
const platform::Color kOwnNameColor = platform::Color::rgba(1, 126 / 255.f, 0, 1);
const platform::Color kVipNameColor = platform::Color::rgba(217 / 255.f, 0, 0, 1);
}  // namespace

ChannelMicqueueCell::ChannelMicqueueCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {}

void ChannelMicqueueCell::updateWithName(const std::optional<std::string>& name, const std::optional<std::string>& url,
                                         int index, bool me, bool isVip) {
  const std::string prefix = std::to_string(index + 1) + ".";
  if (nameLabel) {
    nameLabel->setText(prefix + (name ? *name : std::string(kLoadingName)));
    nameLabel->setStartColor(platform::Color::whiteColor());
    // The user's own row wins over VIP. Index 9 gives the prefix "10.", so the second colour
    // starts at position 3.
    if (me || isVip) {
      // The prefix is digits and a point: its character count is its byte count.
      nameLabel->setStartPos(static_cast<int>(prefix.size()));
      nameLabel->setEndColor(me ? kOwnNameColor : kVipNameColor);
    } else {
      // Starting at the text's end leaves no character for an end colour kept from an earlier row.
      // The length counts code points: "1." and two Chinese characters make 4, not their 8 bytes.
      nameLabel->setStartPos(static_cast<int>(platform::utf32FromUtf8(nameLabel->text()).size()));
    }
  }
  if (iconImage) {
    std::shared_ptr<platform::Image> picture;
    if (url) picture = platform::Image::imageWithContentsOfFile(*url);
    iconImage->setImage(picture ? picture : platform::imageNamed(kDefaultFaceImage));
  }
}

void ChannelMicqueueCell::setSpeakingStatus(int status) {
  if (!speakingTipIcon) return;
  if (status == 0) speakingTipIcon->setHidden(true);
  if (status == 1) speakingTipIcon->setHidden(false);
}

void ChannelMicqueueCell::setMultiMicStatus(bool shared) {
  if (multiMicImage) multiMicImage->setImage(platform::imageNamed(shared ? kMultiMicImage : ""));
}
