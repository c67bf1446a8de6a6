#pragma once
// The social-network binding list opened by the application delegate: the user binds or unbinds Sina Weibo, Renren,
// Tencent Weibo and QZone.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "service/share/WeiboShareEngine.h"

// The binding list: one row per social network (Sina Weibo, Renren, Tencent Weibo, QZone) with its bind or
// unbind button and the bound account's nickname; each tap binds or unbinds through the share engine.
// Opened by the application delegate; with autoBack set it goes back by itself after a Sina Weibo binding.
// Main thread only.
class BondingWeiboController : public platform::ViewController, public WeiboShareDelegate {
 public:
  static constexpr const char* kLayoutName = "BondingWeiboController";
  static constexpr double kAutoBackDelay = 1.0;
  static constexpr const char* kBindImage = "btn_selfsetting_bangding";
  static constexpr const char* kUnbindImage = "btn_selfsetting_jiebang";

  BondingWeiboController();
  ~BondingWeiboController() override;
  std::string className() const override { return "BondingWeiboController"; }
  static void registerLayouts();

  bool autoBack() const { return autoBack_; }
  void setAutoBack(bool autoBack) { autoBack_ = autoBack; }

  void viewDidLoad() override;

  void OnBonding();         // Sina Weibo
  void OnRenrenBonding();   // Renren
  void OnTecentBonding();   // Tencent Weibo
  void OnQQZoneBonding();   // QZone
  void OnBack();

  void setSinaWeibBondingState(bool bound);
  void setRenrenWebBondingState(bool bound);
  void setTencentWeiboBondingState(bool bound);
  void setQQZoneBodingState(bool bound);
  void freshSinaNickNameLabel();
  void freshRenrenNickNameLable();
  void freshQQWeiboNickNameLabel();
  void freshQQZoneNickNameLabel();
  void freshNickNameLabel();

  void LoginErrWithReuslt(const std::optional<platform::Error>& result, int target) override;
  void LogInFinished(int target) override;
  void LogOutFinished(int target) override;
  void LogOutErrWithResult(const std::optional<platform::Error>& result, int target) override;

  // One row's views and bound flag.
  struct Row {
    std::shared_ptr<platform::Label> textLabel;
    std::shared_ptr<platform::Button> bondButton;
    std::shared_ptr<platform::Label> nickname;
    bool bound = false;
  };
  // The row of an engine number (0 Sina Weibo, 1 Tencent Weibo, 2 QZone, 3 Renren), or nullptr.
  Row* rowOf(int target);

  // Outlets, filled by the layout.
  Row sinaWeibo;    // btnState, sinaWeiboTextLabel, sinaWeiboBondBtn, sinwWeiboNickname
  Row renrenWeb;    // renrenBtnState, renrenWebTextLabel, renrenWebBondBtn, renrenWebNickname
  Row tencentWeb;   // tencentBtnState, tencentWebTextLabel, tencentWebBondBtn, tencentWebNickname
  Row qqZone;       // qqZoneBtnState, qqZoneTextLabel, qqZoneBondBtn, qqZoneNickname

  static const platform::Color& boundNicknameColor();
  static const platform::Color& expiredColor();

 private:
  void tapRow(int target);
  void setState(int target, bool bound);
  void freshNickName(int target);
  bool autoBack_ = false;
};
