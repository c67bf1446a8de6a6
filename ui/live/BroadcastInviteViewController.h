#pragma once
// A small screen for binding a Sina Weibo account for live invitations (no screen opens it yet).
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "service/share/WeiboShareEngine.h"

// A small screen that binds a social account for the live's invitations: a Sina Weibo button that starts
// the binding while that account is not bound, and a close button. Its host calls refreshWeiboStatus
// before the button can act.
// No screen opens it yet; it stays as the finished binding screen for the live's invitations.
class BroadcastInviteViewController : public platform::ViewController, public WeiboShareDelegate {
 public:
  static constexpr double kCheckDelay = 0.2;

  BroadcastInviteViewController();
  ~BroadcastInviteViewController() override;
  std::string className() const override { return "BroadcastInviteViewController"; }

  void refreshWeiboStatus();
  void onCloseButtonClicked();
  void onSinaButtonClicked();
  // Whether the account of a share target is not bound, as last seen (all false until refreshWeiboStatus).
  bool notBound(int target) const { return target >= 0 && target < 4 && notBound_[size_t(target)]; }

  // The delayed checks after a binding: each clears its flag once the engine holds the account.
  void BondingSInaWeiboNotify();
  void BondingQQWeiboNotify();
  void BondingQQZoneNotify();
  void BondingRenrenWebNotify();

  // Outlets the layout connects.
  std::shared_ptr<platform::Button> sinaButton;
  std::shared_ptr<platform::Button> closeButton;

  void LogInFinished(int type) override;
  void LoginErrWithReuslt(const std::optional<platform::Error>& result, int type) override;

 private:
  void checkBonding(int target);

  std::array<bool, 4> notBound_{};
};
