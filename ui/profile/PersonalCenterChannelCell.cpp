/*
 * Shows a channel as a table row, with a simpler single-line row and a view that draws its own
 * bottom line beside it. Setting a channel fills the labels, colours and icons at once, while
 * setting the display mode only stores it and leaves the showing and hiding of parts to the next
 * layout pass. The highlight picks its image by the same mode. The row holds a plain pointer to
 * the channel, which must stay valid for as long as the row may refresh or be asked about it.
 */
#include "ui/profile/PersonalCenterChannelCell.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layouts.h"
#include "service/types/account/UserInfo.h"
#include "service/channel/ChannelModel.h"
#include "service/im/model/ImModel.h"
#include "service/storage/channel/MyChannelInfo.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/shell/AppModel.h"
#include "utils/files/FileUtils.h"

namespace {

platform::Color rgb255(int r, int g, int b) { return platform::Color::rgba(r / 255.0f, g / 255.0f, b / 255.0f); }

}  // namespace

PersonalCenterChannelCell::PersonalCenterChannelCell()
    : TableViewCell(platform::TableViewCellStyle::Default, kIdentifier) {
  performInitialization();
}

// Registers the layouts first so that the name can be found. Gives null when the layout is empty
// or its first object is of another type.
std::shared_ptr<PersonalCenterChannelCell> PersonalCenterChannelCell::loadFromNib() {
  registerPersonalCentreLayouts();
  auto objects = platform::Layouts::loadNibNamed(kIdentifier, nullptr);
  if (objects.empty()) return nullptr;
  return std::dynamic_pointer_cast<PersonalCenterChannelCell>(objects.front());
}

// Runs the set-up again, because the constructor runs before the layout has connected the outlets
// and so cannot round the icon.
void PersonalCenterChannelCell::awakeFromNib() { performInitialization(); }

void PersonalCenterChannelCell::performInitialization() {
  if (channelIconImageView) {
    // Without clipping, the corner radius would not cut the image itself.
    channelIconImageView->layer().setMasksToBounds(true);
    channelIconImageView->layer().cornerRadius = 3;
  }
  displayMode_ = Middle;
}

// Does not watch the channel: after changing its data, call this or refreshView again. With null,
// refreshView returns early and the last contents stay.
void PersonalCenterChannelCell::setReferedChannelInfo(MyChannelInfo* channel) {
  referedChannelInfo_ = channel;
  refreshView();
}

void PersonalCenterChannelCell::setDisplayMode(unsigned mode) {
  displayMode_ = mode;
  setNeedsLayout();
}

void PersonalCenterChannelCell::setEmptyPrompt(const std::string& text) {
  if (emptyPromptView) emptyPromptView->setText(text);
}

bool PersonalCenterChannelCell::isCurrentChannel() const {
  if (!referedChannelInfo_) return false;
  ChannelModel* channels = AppModel::sharedObject().channelModel();
  return channels && static_cast<int64_t>(channels->topSid()) == referedChannelInfo_->sid().value_or(0);
}

std::string PersonalCenterChannelCell::onlineCountText() const {
  const int32_t count = referedChannelInfo_ ? referedChannelInfo_->count().value_or(0) : 0;
  // A missing, zero or negative count gives an empty text, so the label vanishes together with the
  // online icon.
  return count < 1 ? std::string() : std::to_string(count);
}

void PersonalCenterChannelCell::refreshView() {
  MyChannelInfo* c = referedChannelInfo_;
  if (!c) return;
  // The title is the first of description, asid and sid that is there, the numbers only when
  // positive. Without a description, with asid 0 and sid 5012, it reads "5012".
  if (channelTitleLabel) {
    std::string title;
    if (c->desc())
      title = *c->desc();
    else if (c->asid().value_or(0) > 0)
      title = std::to_string(*c->asid());
    else if (c->sid().value_or(0) > 0)
      title = std::to_string(*c->sid());
    channelTitleLabel->setText(title);
  }
  if (channelIDLabel) channelIDLabel->setText(std::to_string(c->asid().value_or(0)));
  if (channelOnlineIconImageView) channelOnlineIconImageView->setHidden(c->count().value_or(0) <= 0);
  if (channelUserCountLabel) channelUserCountLabel->setText(onlineCountText());

  if (channelListeningOrRoleImageView && channelTitleLabel) {
    auto& icon = *channelListeningOrRoleImageView;
    const float gap = icon.frame().width() + 4;
    const platform::Rect title = channelTitleLabel->frame();
    // Places the title from the icon's x, not from its own, so repeated refreshes do not push it
    // further right. With the icon at 60 and 16 wide, gap is 20: the title starts at 80 and is 20
    // narrower than the column, which keeps its right edge in place.
    auto titleAt = [&](float x, float width) {
      channelTitleLabel->setFrame(platform::Rect(x, title.y(), width, title.height()));
    };
    if (isCurrentChannel()) {
      icon.setImage(platform::imageNamed(kCurrentIcon));
      icon.setHidden(false);
      const platform::Color orange = rgb255(238, 120, 20);
      for (auto* l : {channelIDLabel.get(), channelTitleLabel.get(), channelUserCountLabel.get()})
        if (l) l->setTextColor(orange);
      titleAt(icon.frame().x() + gap, kTitleColumnWidth - gap);
    } else {
      // Both branches set all the colours, since a reused row may still carry the orange of the
      // current channel.
      const platform::Color greyBlue = rgb255(177, 192, 208);
      if (channelIDLabel) channelIDLabel->setTextColor(greyBlue);
      if (channelUserCountLabel) channelUserCountLabel->setTextColor(greyBlue);
      channelTitleLabel->setTextColor(rgb255(60, 60, 60));
      const int32_t role = c->role().value_or(0);
      if (role > 0 || c->isFavorite().value_or(0) > 0) {
        // A role wins over the favourite mark when a channel has both.
        if (role > 0) {
          auto im = ImModel::sharedObject();
          auto me = im ? im->myInfo() : nullptr;
          // Without own info the gender counts as 0, the value the registration screen sends for a
          // girl.
          const int32_t gender = me ? me->gender().value_or(0) : 0;
          icon.setImage(platform::imageNamed(ChannelUiModel::getMajia24ImageByRole(role, gender != 0)));
        } else {
          icon.setImage(platform::imageNamed(kFavoriteIcon));
        }
        icon.setHidden(false);
        titleAt(icon.frame().x() + gap, kTitleColumnWidth - gap);
      } else {
        icon.setHidden(true);
        // With the icon hidden, the title takes its place and the full column width.
        titleAt(icon.frame().x(), kTitleColumnWidth);
      }
    }
  }

  if (channelIconImageView) {
    std::shared_ptr<platform::Image> logo;
    if (c->iconUrl()) {
      // Only a logo already stored locally is used; nothing is fetched here.
      const std::string file = FileUtils::getLocalFileName(kLocalDirectoryChannel, *c->iconUrl());
      if (!file.empty() && FileUtils::isFileExists(file)) logo = platform::Image::imageWithContentsOfFile(file);
    }
    // Set on every refresh, so a reused row does not keep the previous channel's logo.
    channelIconImageView->setImage(logo ? logo : platform::imageNamed(kDefaultChannelImage));
  }
}

void PersonalCenterChannelCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const float height = frame().height();
  const bool middle = displayMode_ == Middle;
  const bool empty = displayMode_ == EmptyPrompt;
  if (channelDetailView) channelDetailView->setHidden(empty);
  if (emptyPromptView) emptyPromptView->setHidden(!empty);
  if (separatorLine) separatorLine->setHidden(!middle);
  if (footer) footer->setHidden(middle);
  if (background) {
    const platform::Rect b = background->frame();
    // Outside Middle mode the background ends one unit inside the footer, which leaves no gap: a
    // row of 60 with a footer of 10 gets 60 - 10 + 1 = 51.
    const float h = middle || !footer ? height : height - footer->frame().height() + 1;
    background->setFrame(platform::Rect(b.x(), b.y(), b.width(), h));
  }
}

void PersonalCenterChannelCell::setHighlighted(bool highlighted, bool animated) {
  TableViewCell::setHighlighted(highlighted, animated);
  if (!highlightedImageBackground) return;
  // Only Middle and Last have a highlight image; in any other mode a highlight sets none.
  if (!highlighted) {
    highlightedImageBackground->setImage(nullptr);
  } else if (displayMode_ == Middle) {
    highlightedImageBackground->setImage(platform::imageNamed("bg_table_highlighted_middle.png"));
  } else if (displayMode_ == Last) {
    auto image = platform::imageNamed("bg_table_highlighted_bottom.png");
    highlightedImageBackground->setImage(image ? image->stretchableImage(15, 18) : nullptr);
  }
}

void PersonalCenterSingleLineCell::setHighlighted(bool highlighted, bool animated) {
  TableViewCell::setHighlighted(highlighted, animated);
  if (!highlightedBackground) return;
  auto image = highlighted ? platform::imageNamed("bg_table_highlighted.png") : nullptr;
  highlightedBackground->setImage(image ? image->stretchableImage(15, 18) : nullptr);
}

// Ignores the area to redraw and fills just the lowest unit in grey: at a height of 44 the line
// lies at y 43.
void PersonalCenterBaseInformationView::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
  context.setFillColor(platform::Color::white(223 / 255.0f));
  context.fillRect(platform::Rect(0, bounds().height() - 1, bounds().width(), 1));
}
