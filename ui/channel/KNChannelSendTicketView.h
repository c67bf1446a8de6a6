#pragma once
// The banner that slides across the channel room to announce a large batch of gifts: sender, gift picture and count.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

class GiftConfigModel;

// One gift announcement as the room queues it.
struct KNSendGiftInfo {
  int count = 0;
  std::string nick;
  int knGiftType = 0;
};

// The banner that announces a large batch of gifts: the sender's nickname, "送 ", the gift's picture and
// the count on a ground whose splendour grows with the gift's grade and the count. A run slides it in,
// sweeps a flash over it and slides it out; in full screen it travels along the turned screen. The room
// keeps two and starts a run only on one that is not animating. Touches pass through. Main thread only.
class KNChannelSendTicketView : public platform::View {
 public:
  static constexpr float kWidth = 320;
  static constexpr float kHeight = 70;
  static constexpr double kSlideDuration = 0.25;
  static constexpr double kStopDuration = 0.01;
  static constexpr float kNickMaxWidth = 150;
  static constexpr const char* kFlashImage = "kn_sendticket_flash";
  static constexpr const char* kFontName = "Arial";
  static constexpr float kFontSize = 14;

  // The gift configuration gives the gift's grade and picture.
  explicit KNChannelSendTicketView(const platform::Rect& frame);
  KNChannelSendTicketView(const platform::Rect& frame, std::shared_ptr<GiftConfigModel> giftConfig);
  std::string className() const override { return "KNChannelSendTicketView"; }

  // Hides or shows the banner with each of its pictures and labels.
  void setHidden(bool hidden);

  // The banner style of a batch: 0 for none, else 1 to 6.
  static int getFlashType(int grade, int count);
  // The ground's picture and the flash sweep's seconds of a style (none and 2.5 s above 6).
  static const char* backgroundImageForStyle(int style);
  static double flashDurationForStyle(int style);

  // Fills the banner and starts a run; `isleft` is the display turned left (in full screen).
  void setWithNick(const std::string& nick, int count, int ticketType, bool isFullScreen, bool isleft);
  void doAnimation(double duration, bool isFullScreen);
  void stopAnimation();

  bool animating() const { return animating_; }
  bool full_animating() const { return fullAnimating_; }
  const std::shared_ptr<platform::ImageView>& imageBackground() const { return imageBackground_; }
  const std::shared_ptr<platform::Label>& labelNick() const { return labelNick_; }
  const std::shared_ptr<platform::Label>& labelSend() const { return labelSend_; }
  const std::shared_ptr<platform::ImageView>& imageTicket() const { return imageTicket_; }
  const std::shared_ptr<platform::Label>& labelCount() const { return labelCount_; }
  const std::shared_ptr<platform::ImageView>& imageFlash() const { return imageFlash_; }

  // Where a portrait run starts, rests and ends, and the same for the last full-screen run.
  platform::Rect normalOriginFrame() const { return normalOriginFrame_; }
  platform::Rect normalMiddleFrame() const { return normalMiddleFrame_; }
  platform::Rect normalEndframe() const { return normalEndframe_; }
  platform::Rect fullOriginFrame() const { return fullOriginFrame_; }
  platform::Rect fullMiddleFrame() const { return fullMiddleFrame_; }
  platform::Rect fullEndFrame() const { return fullEndFrame_; }

 private:
  std::shared_ptr<GiftConfigModel> giftConfig_;
  std::shared_ptr<platform::ImageView> imageBackground_;
  std::shared_ptr<platform::Label> labelNick_;
  std::shared_ptr<platform::Label> labelSend_;
  std::shared_ptr<platform::ImageView> imageTicket_;
  std::shared_ptr<platform::Label> labelCount_;
  std::shared_ptr<platform::ImageView> imageFlash_;
  platform::Rect normalOriginFrame_, normalMiddleFrame_, normalEndframe_;
  platform::Rect fullOriginFrame_, fullMiddleFrame_, fullEndFrame_;
  bool animating_ = false;
  bool fullAnimating_ = false;
  // Cleared when the banner goes, so that a phase still to run finds nobody.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
