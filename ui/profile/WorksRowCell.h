#pragma once
// A row of the works on the photo wall: one recorded live with name, length, day and thumbnail, playable once
// transcoded.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "service/storage/live/LiveInfo.h"
#include "ui/widgets/HttpImageView.h"

// A label drawn with a soft (blurred) shadow.
class SoftShadowLabel : public platform::Label {
 public:
  using Label::Label;
  std::string className() const override { return "SoftShadowLabel"; }
  void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
  bool castsBlurredShadow() const override {
    return (softShadowBlur.value() > 0 && !softShadowColor->isClear()) || Label::castsBlurredShadow();
  }

  platform::Look<platform::Size> softShadowOffset{*this, platform::Size{0, 0}};
  platform::Look<platform::Color> softShadowColor{*this, platform::Color::clear()};
  platform::Look<float> softShadowBlur{*this, 0};
};

// A row of the photo wall's works: the recorded live's name, length, day and thumbnail, covered by an
// overlay while the recording is being transcoded or when transcoding failed; only a work with neither can
// be played. Built from the layout "WorksRowCell".
class WorksRowCell : public platform::TableViewCell {
 public:
  using TableViewCell::TableViewCell;
  std::string className() const override { return "WorksRowCell"; }

  static constexpr const char* kIdentifier = "WorksRowCell";
  static constexpr const char* kDefaultThumb = "live_loading";
  // Decoding states of a recorded live.
  static constexpr int64_t kDecoding = 0;
  static constexpr int64_t kDecodeFailed = -1;

  // The layout's first object when it is a works row, else nullptr.
  static std::shared_ptr<WorksRowCell> loadFromNib();

  // The same record again changes nothing.
  void setLiveInfo(const std::shared_ptr<LiveInfo>& liveInfo);
  const std::shared_ptr<LiveInfo>& liveInfo() const { return liveInfo_; }
  bool canPlay() const { return canPlay_; }
  // Both overlays leave the cell.
  void reset();

  // Set up by the layout once its outlets are connected.
  void awakeFromNib();

  // Outlets the layout connects. The overlays are the layout's, shown only while they are in the cell.
  std::shared_ptr<platform::Label> nameLabel;
  std::shared_ptr<SoftShadowLabel> durationLabel;
  std::shared_ptr<platform::Label> dateLabel;
  std::shared_ptr<HttpImageView> thumbImageView;
  std::shared_ptr<platform::View> decodingView;
  std::shared_ptr<platform::View> decodeFailedView;

 private:
  void coverThumb(const std::shared_ptr<platform::View>& overlay);

  std::shared_ptr<LiveInfo> liveInfo_;
  bool canPlay_ = false;
};
