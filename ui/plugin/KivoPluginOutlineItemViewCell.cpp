/*
 * Builds the outline card in code and stacks its parts for a given outline. The layout registered
 * here creates the views with fixed sizes; the text and the read-more parts get their final
 * vertical place later. One layout routine serves two uses: a list screen calls it on a spare card
 * to learn a row's height, and filling a visible card calls it before setting the texts and
 * picture. Both therefore arrive at the same height.
 */
#include "ui/plugin/KivoPluginOutlineItemViewCell.h"

#include "platform/ui/Layouts.h"

using platform::Rect;

namespace {

constexpr float kWidth = 320;
// The card is 300 wide, leaving 10 points on each side; most parts inside it are inset by 10
// again, so they are 280 wide.
constexpr float kCardWidth = kWidth - 20;

}  // namespace

KivoPluginOutlineItemViewCell::KivoPluginOutlineItemViewCell(std::string reuseIdentifier)
    : TableViewCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}

void KivoPluginOutlineItemViewCell::registerLayouts() {
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object*) {
    auto cell = std::make_shared<KivoPluginOutlineItemViewCell>();
    cell->setFrame(Rect(0, 0, kWidth, 300));
    cell->setBackgroundColor(platform::Color::clear());
    auto card = std::make_shared<platform::View>(Rect(10, 10, kCardWidth, 280));
    card->setBackgroundColor(platform::Color::whiteColor());
    cell->contentView()->addSubview(card);
    cell->containerView = card;
    cell->timeLabel = std::make_shared<platform::Label>(Rect(10, 8, kCardWidth - 20, 16));
    cell->timeLabel->setFont(platform::Font::systemFontOfSize(11));
    cell->timeLabel->setTextColor(platform::Color::white(0.55f));
    card->addSubview(cell->timeLabel);
    cell->titleLabel = std::make_shared<platform::Label>(Rect(10, 26, kCardWidth - 20, 22));
    cell->titleLabel->setFont(platform::Font::boldSystemFontOfSize(16));
    card->addSubview(cell->titleLabel);
    cell->previewImageView = std::make_shared<PluginHttpImageView>(Rect(10, 54, kCardWidth - 20, 140));
    cell->previewImageView->setContentMode(platform::ContentMode::ScaleAspectFill);
    cell->previewImageView->setClipsToBounds(true);
    card->addSubview(cell->previewImageView);
    cell->detailTextView = std::make_shared<platform::TextView>(Rect(10, 204, kCardWidth - 20, 60));
    cell->detailTextView->editable = false;
    // With interaction off, a touch on the text selects the row instead of going to the text view.
    cell->detailTextView->setUserInteractionEnabled(false);
    cell->detailTextView->font = platform::Font::systemFontOfSize(14);
    card->addSubview(cell->detailTextView);
    // This line, the read-more label and the arrow start at y 0 as a placeholder; layoutWithItem
    // moves them when the outline is an article.
    cell->separeateLine = std::make_shared<platform::View>(Rect(10, 0, kCardWidth - 20, 1));
    cell->separeateLine->setBackgroundColor(platform::Color::white(0.85f));
    card->addSubview(cell->separeateLine);
    cell->readMoreLabel = std::make_shared<platform::Label>(Rect(10, 0, kCardWidth - 40, 32));
    cell->readMoreLabel->setText("阅读全文");
    cell->readMoreLabel->setFont(platform::Font::systemFontOfSize(14));
    card->addSubview(cell->readMoreLabel);
    cell->arrowView = std::make_shared<platform::ImageView>(Rect(kCardWidth - 22, 0, 8, 12));
    cell->arrowView->setImage(platform::imageNamed("icon_selfsetting_jiantou.png"));
    card->addSubview(cell->arrowView);
    // Called by hand, and only after containerView is set, because it uses that view without a
    // check.
    cell->awakeFromNib();
    return platform::Layouts::Objects{cell};
  });
}

std::shared_ptr<KivoPluginOutlineItemViewCell> KivoPluginOutlineItemViewCell::loadFromNib() {
  registerLayouts();
  auto objects = platform::Layouts::loadNibNamed(kLayoutName, nullptr);
  // The layout ignores its owner, hence the nullptr above. The result is null when the layout
  // yields no object or one of another class, so callers check it.
  return objects.empty() ? nullptr : std::dynamic_pointer_cast<KivoPluginOutlineItemViewCell>(objects.front());
}

void KivoPluginOutlineItemViewCell::awakeFromNib() {
  containerView->layer().cornerRadius = 5;
  containerView->setClipsToBounds(true);
}

// Walks down the card with position as the bottom edge of the last visible part. With the
// registered frames the picture ends at 194. For an article with text, the text takes 204 to 264,
// the separator 274 to 275 and the read-more label 275 to 307; the card becomes 317 high and the
// row 337. With neither, the card is 204 and the row 224. No picture is requested here, so
// measuring loads none.
float KivoPluginOutlineItemViewCell::layoutWithItem(const PluginOutlineItem& item) {
  const Rect preview = previewImageView->frame();
  float position = preview.y() + preview.height();
  const auto& content = item.contentItem();
  const std::string text = content ? content->postText().value_or("") : std::string();
  if (!text.empty()) {
    detailTextView->setText(text);
    Rect f = detailTextView->frame();
    f.origin.y = position + kGap;
    detailTextView->setFrame(f);
    detailTextView->setHidden(false);
    position = f.y() + f.height();
  } else {
    // Visibility is set in both branches, here and below, because a reused card still carries the
    // state of its previous outline.
    detailTextView->setHidden(true);
  }
  if (item.isArticle()) {
    Rect line = separeateLine->frame();
    line.origin.y = position + kGap;
    separeateLine->setFrame(line);
    separeateLine->setHidden(false);
    position = line.y() + line.height();
    Rect more = readMoreLabel->frame();
    more.origin.y = position;
    readMoreLabel->setFrame(more);
    readMoreLabel->setHidden(false);
    Rect arrow = arrowView->frame();
    // Centres the arrow on the label: with the label at 275 and heights of 32 and 12, the arrow
    // goes to 285.
    arrow.origin.y = more.y() + (more.height() - arrow.height()) / 2;
    arrowView->setFrame(arrow);
    arrowView->setHidden(false);
    position = more.y() + more.height();
  } else {
    separeateLine->setHidden(true);
    readMoreLabel->setHidden(true);
    arrowView->setHidden(true);
  }
  Rect card = containerView->frame();
  card.size.height = position + kGap;
  containerView->setFrame(card);
  return card.y() + card.height() + kGap;
}

void KivoPluginOutlineItemViewCell::setPlutOutlineItem(const std::shared_ptr<PluginOutlineItem>& item) {
  pluginOutlineItem = item;
  if (!item) return;
  layoutWithItem(*item);
  // Missing values are written as empty text, and a missing picture address is passed on too, so
  // that nothing from the card's previous outline is left standing.
  timeLabel->setText(item->pubDate().value_or(""));
  titleLabel->setText(item->title().value_or(""));
  const auto& content = item->contentItem();
  previewImageView->setImageUrl(content ? content->imageUrl() : std::nullopt, item->appId(),
                                PluginHttpImageView::kImageTypePreview);
}
