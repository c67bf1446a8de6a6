#pragma once
// The share screen: the user writes a short text with a picture and publishes it to the social networks he chooses,
// binding an unbound one on a tap.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "service/share/WeiboShareEngine.h"

// The share screen: a short text (at most 140 UTF-16 units, with a live counter), a picture, and a bar of
// the four social networks; publishing sends the text, the picture, the title and the link to every bound
// and selected network at once and sums the results up in one message. Tapping an unbound network binds
// it. The opener sets the four texts before the view loads and pushes the screen from the bottom.
// Main thread only.
class WeiboShareViewController : public platform::ViewController,
                                 public WeiboShareDelegate,
                                 private platform::TextViewDelegate {
 public:
  static constexpr const char* kLayoutName = "WeiboShareViewController";
  static constexpr uint32_t kMaxInputLength = 140;
  static constexpr double kPublishDelay = 2.0;
  static constexpr double kCloseDelay = 0.5;
  static constexpr double kBoundNoticeDelay = 0.2;
  static constexpr int kCapWidth = 28;
  static constexpr float kTargetButtonWidth = 28;
  static constexpr float kTargetButtonGap = 8;
  static constexpr int kSinaDuplicateContentCode = 20019;
  static constexpr const char* kPlaceholderImage = "icon_huiyin_face40.png";
  static constexpr const char* kDefaultShareImage = "bg_pindao_ziyou.png";

  WeiboShareViewController();
  ~WeiboShareViewController() override;
  std::string className() const override { return "WeiboShareViewController"; }
  static void registerLayouts();

  // What the opener sets before the view loads.
  const std::string& inputTextString() const { return inputTextString_; }
  void setInputTextString(std::string text) { inputTextString_ = std::move(text); }
  const std::string& titleText() const { return titleText_; }
  void setTitleText(std::string text) { titleText_ = std::move(text); }
  const std::string& sharedUrl() const { return sharedUrl_; }
  void setSharedUrl(std::string url) { sharedUrl_ = std::move(url); }
  // A local image file's path or an image's web address.
  const std::string& sharedImage() const { return sharedImage_; }
  void setSharedImage(std::string image) { sharedImage_ = std::move(image); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidUnload() override;

  // Actions.
  void shareButtonPressed();
  void closeButtonPressed();
  void cancelButtonPressed();
  void onCopyButtonPressed();
  void unBondingPressed();
  void onSelectShareDestButtonClicked();      // Sina Weibo
  void onSelecQQweiboShareButtonClicked();    // Tencent Weibo
  void onSelectRenrenShareButtonClicked();    // Renren
  void onSelectTencentShareButtonClicked();   // QZone

  // WeiboShareDelegate.
  void LogInFinished(int target) override;
  void LoginErrWithReuslt(const std::optional<platform::Error>& result, int target) override;
  void SendWeibFinished(int target) override;
  void SendWeiboWithResult(const std::optional<platform::Error>& result, int target) override;

  // State a user sees, by engine number (0 Sina Weibo, 1 Tencent Weibo, 2 QZone, 3 Renren).
  bool isSelected(int target) const { return target >= 0 && target < 4 && selected_[target]; }
  bool isUnbound(int target) const { return target >= 0 && target < 4 && unbound_[target]; }
  platform::Button* targetButton(int target) const;
  bool obtainedPublicStr() const { return obtainedPublicStr_; }
  const std::shared_ptr<platform::Image>& myImage() const { return myImage_; }
  uint32_t maxInputLength() const { return maxInputLength_; }

  // Outlets, filled by the layout.
  std::shared_ptr<platform::TextView> inputText;
  std::shared_ptr<platform::Label> remainTextNum;
  std::shared_ptr<platform::ScrollView> weiboBtnContainer;
  std::shared_ptr<platform::ImageView> photoImage;
  std::shared_ptr<platform::View> shareTextContainer;
  std::shared_ptr<platform::View> shareSelectionBar;
  std::shared_ptr<platform::Button> shareButton;
  std::shared_ptr<platform::Button> closeButton;
  std::shared_ptr<platform::Button> copyButton;
  std::shared_ptr<platform::Button> bindingListButton;

 private:
  struct Target;
  static const std::array<Target, 4>& targets();
  static const Target* targetOf(int engineNumber);
  void addTarget(const Target& target);
  void tapTarget(int engineNumber);
  void boundNotice(int engineNumber);
  void showImage(int engineNumber, bool on);
  void queryPublicInfo();
  void sendWeibo();
  void reportResult(bool succeeded);
  void showMyImag();
  void updateCounter();
  void restoreEditor();
  void keyboardWillShow(const platform::Notification& notification);
  bool shouldChangeTextInRange(platform::TextView& view, platform::Range range, const std::string& replacement) override;
  // The delayed calls keep the screen alive until they run.
  std::shared_ptr<WeiboShareViewController> self();

  std::string inputTextString_;
  std::string titleText_;
  std::string sharedUrl_;
  std::string sharedImage_;
  std::array<bool, 4> selected_{};
  std::array<bool, 4> unbound_{};
  std::array<std::shared_ptr<platform::Image>, 4> normalIcons_{};
  std::array<std::shared_ptr<platform::Image>, 4> offIcons_{};
  std::array<std::shared_ptr<platform::Button>, 4> buttons_{};
  uint32_t maxInputLength_ = 0;
  platform::Range inputTextCurRange_;
  bool obtainedPublicStr_ = false;
  bool keyboardRaised_ = false;
  int32_t sendWeiboCount_ = 0;
  std::string tipString_;
  std::shared_ptr<platform::Image> myImage_;
  // Observer tokens: from creation on, and from view load on.
  char createdObserver_ = 0;
  char loadedObserver_ = 0;
};
