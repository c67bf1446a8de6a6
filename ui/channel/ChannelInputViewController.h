#pragma once
// The channel room's bottom button bar: the user opens the text entry, sends a flower, opens the gift picker and
// takes or queues for the microphone; with the notifications it posts to the room.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/ViewController.h"

class CircleAnimationView;
class EntModel;

// Posted (no object) when the message button asks the room for the text entry.
inline constexpr const char* kChannelInputRequestNofitification = "ChannelInputRequestNofitification";
// The flower drag: while it moves and when it ends, with the array [x, y, ready flowers] as user info.
inline constexpr const char* kChannelInputSendFlowerDragPosRefresh = "ChannelInputSendFlowerDragPosRefresh";
inline constexpr const char* kChannelInputSendFlowerDragFlowerEnd = "ChannelInputSendFlowerDragFlowerEnd";

// What the room does for the bar's flower and gift buttons.
class ChannelInputViewDelegate {
 public:
  virtual ~ChannelInputViewDelegate() = default;
  virtual void flowerButtonPressed() {}
  virtual void giftButtonPressed() {}
};

// The strip of buttons at the bottom of the channel room, or along the edge the phone is turned towards
// while the room shows video full screen: the message button, the flower group (the growing flower and
// sending one), the gift button and the speak group (the microphone and how soon the user's turn comes).
// Everything is read afresh from the channel model on each refresh. Main thread only.
class ChannelInputViewController : public platform::ViewController {
 public:
  static constexpr double kRefreshInterval = 1.0;
  static constexpr float kBarHeight = 56;
  // The slots: the base is this far from the far end, the step is a button plus this gap.
  static constexpr float kSlotBase = 224;
  static constexpr float kSlotGap = 12;
  // The next user's pie counts down at most this much of the current speaker's turn.
  static constexpr double kPieTurnSeconds = 30;
  static constexpr const char* kFlowerImage = "icon_pindao_gp_hua.png";
  static constexpr const char* kFlowerGreyImage = "icon_pindao_gp_huahuise.png";
  static constexpr const char* kMicImage = "icon_pindao_gp_huatonglvse.png";
  static constexpr const char* kMicSpeakingImage = "icon_pindao_gp_huatongzanting.png";
  // The next user's pie: the microphone filling over its grey outline.
  static constexpr const char* kMicWaitingImage = "icon_pindao_gp_huatonghuise.png";

  // The entertainment model gives the full-screen hiding flag; without one the bar is never hidden.
  ChannelInputViewController();
  explicit ChannelInputViewController(std::shared_ptr<EntModel> ent);
  ~ChannelInputViewController() override;
  std::string className() const override { return "ChannelInputViewController"; }

  ChannelInputViewDelegate* delegate() const { return delegate_; }
  void setDelegate(ChannelInputViewDelegate* delegate) { delegate_ = delegate; }
  bool isFullScreen() const { return isFullScreen_; }

  void viewDidLoad() override;
  void viewDidUnload() override;

  // Places the bar for the room's mode (full screen or not) and refreshes every group.
  void initFrameByView(bool fullScreen);
  void initFrameByView();
  void switchFullScreen(bool fullScreen);
  void relayoutViewButtons();
  void setFlowerViewStatus();
  void setFlowerviewShowStyle();
  void refreshSpeakViewStyle();
  void refreshGiftButtonShowStyle();
  void setGiftButtonHidden(bool hidden);
  bool isMeInMultiMic() const;
  void refreshButtonView();
  void tryStartUpdateTimer();

  // Actions wired by the layout.
  void inputMessagePressed();
  void speakButtonPressed();
  void sendFlowerButtonPressed();
  void giftButtonPressed();

  // The flower drag, installed on the flower group on request.
  void addPanAction();
  void removePanAction();
  void handlePan(platform::GestureRecognizer& recognizer);

  // The full-screen placement for a display orientation, from the present frame or transform.
  platform::Rect frameToOrientation(int orientation, const platform::Rect& originFrame) const;
  platform::AffineTransform transformToOrientation(int orientation,
                                                   const platform::AffineTransform& originTransform) const;

  // Outlets connected by the layout.
  std::shared_ptr<platform::Button> inputMessageButton;
  std::shared_ptr<platform::View> flowerView;
  std::shared_ptr<platform::Button> sendFlowerButton;
  std::shared_ptr<CircleAnimationView> flowerAnimationView;
  std::shared_ptr<platform::Label> flowerCountLabel;
  std::shared_ptr<platform::Button> giftButton;
  std::shared_ptr<platform::View> speakView;
  std::shared_ptr<platform::Button> speakButton;
  std::shared_ptr<platform::ImageView> speakLight;
  std::shared_ptr<CircleAnimationView> micAnimationView;
  std::shared_ptr<platform::PanGestureRecognizer> panRecognizer;
  bool speakAllowed = false;

 private:
  void observe();
  void stopUpdateTimer();
  bool isLoggedInGuest() const;
  void setSpeakButtonImage();

  std::shared_ptr<EntModel> ent_;
  ChannelInputViewDelegate* delegate_ = nullptr;
  bool isFullScreen_ = false;
  bool laidOutFullScreen_ = false;  // the last placing was the full-screen one
  platform::Color stripColor_;  // the layout's ground of the bar below the chat
};
