/*
 * Fills a works row from a recorded live and decides whether it can be played. Loading registers
 * the layouts first, then takes the cell from the layout; awakeFromNib() gives the length label
 * its shadow. Each new record first removes the overlays, so a reused row cannot keep the previous
 * work's state, and then sets texts, playability and thumbnail.
 */
#include "ui/profile/WorksRowCell.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layouts.h"
#include "ui/profile/ProfileLayoutsPhotoWall.h"

void SoftShadowLabel::drawRect(platform::GraphicsContext& context, const platform::Rect& rect) {
  // Saving and restoring confines the shadow to this label's text.
  context.saveState();
  context.setShadow(softShadowOffset, softShadowBlur, softShadowColor);
  Label::drawRect(context, rect);
  context.restoreState();
}

std::shared_ptr<WorksRowCell> WorksRowCell::loadFromNib() {
  registerPhotoWallLayouts();
  const auto objects = platform::Layouts::loadNibNamed("WorksRowCell", nullptr);
  if (objects.empty()) return nullptr;
  return std::dynamic_pointer_cast<WorksRowCell>(objects.front());
}

void WorksRowCell::awakeFromNib() {
  if (!durationLabel) return;
  durationLabel->softShadowOffset = platform::Size{0, 2};
  durationLabel->softShadowColor = platform::Color::black().withAlpha(0.75f);
  durationLabel->softShadowBlur = 5;
}

void WorksRowCell::reset() {
  if (decodingView) decodingView->removeFromSuperview();
  if (decodeFailedView) decodeFailedView->removeFromSuperview();
}

void WorksRowCell::coverThumb(const std::shared_ptr<platform::View>& overlay) {
  // The overlay shares the thumbnail's parent, so the same frame covers it exactly.
  if (!overlay || !thumbImageView || !thumbImageView->superview()) return;
  overlay->setFrame(thumbImageView->frame());
  thumbImageView->superview()->insertSubviewAboveSubview(overlay, thumbImageView.get());
}

void WorksRowCell::setLiveInfo(const std::shared_ptr<LiveInfo>& liveInfo) {
  // Compares pointers: a change inside the same record is not picked up.
  if (liveInfo == liveInfo_) return;
  reset();
  liveInfo_ = liveInfo;
  if (!liveInfo) {
    canPlay_ = false;
    return;
  }
  if (nameLabel) nameLabel->setText(liveInfo->liveName().value_or(""));
  if (durationLabel)
    durationLabel->setText(std::to_string(static_cast<uint32_t>(liveInfo->liveTime().value_or(0))) + "min");
  // A work without a start time shows no day rather than the day of the work the row showed before.
  if (dateLabel) {
    std::string day;
    // The start is in milliseconds: 86400000 / 1000 gives 86400 seconds, one day after the epoch.
    if (auto start = liveInfo->start())
      day = platform::DateFormatter("M月d日").stringFromDate(
          platform::Date::dateWithTimeIntervalSince1970(static_cast<double>(*start) / 1000.0));
    dateLabel->setText(day);
  }
  // A missing status, or one other than 0 and -1, leaves the work playable.
  const auto status = liveInfo->decodeStatus();
  if (status && *status == kDecoding) {
    canPlay_ = false;
    coverThumb(decodingView);
  } else if (status && *status == kDecodeFailed) {
    canPlay_ = false;
    coverThumb(decodeFailedView);
  } else {
    canPlay_ = true;
  }
  if (thumbImageView && liveInfo->thumb())
    thumbImageView->setImageUrl(liveInfo->thumb(), kDefaultThumb, false);
}
