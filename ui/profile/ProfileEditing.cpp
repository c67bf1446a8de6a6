/*
 * Helpers for showing and editing the signed-in user's own profile: access to the IM model's
 * record, text formatting, the balance query, the account widgets and a length check for input.
 * They keep no state of their own and read the shared models on each call; those that touch the
 * IM, shop or account models assert the main thread.
 */
#include "ui/profile/ProfileEditing.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/MainThread.h"
#include "platform/foundation/Bundle.h"
#include "service/account/core/AuthModel.h"
#include "service/im/model/ImModel.h"
#include "service/shop/ShopModel.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/TextHelpers.h"
#include "ui/widgets/LocationKit.h"

// Null while there is no IM model, so callers must check the result.
std::shared_ptr<UserInfo> ownProfile() {
  platform::assertMainThread();
  auto im = ImModel::sharedObject();
  return im ? im->myInfo() : nullptr;
}

void saveOwnProfile() {
  platform::assertMainThread();
  if (auto im = ImModel::sharedObject()) im->updateMyInfo();
}

// Strips only the space character, not tabs or line breaks; inner spaces stay, and text of nothing
// but spaces becomes empty.
std::string trimSpaces(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Any value other than 1 reads as female.
std::string genderText(int32_t gender) {
  return platform::Bundle::mainBundle().localizedStringForKey(gender == 1 ? "male" : "female", "");
}

std::string cityName(uint32_t cityId, uint32_t provinceId) {
  return LocationKit::sharedObject().getCityNameById(cityId, provinceId).value_or("");
}

std::string balanceText(const DecimalNumber& balance) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", std::strtod(balance.stringValue().c_str(), nullptr));
  return text;
}

// The callbacks share ownership of the flag, so it can still be read after the caller is gone. The
// caller must pass a non-null flag and clear it before whatever show uses is destroyed.
void queryOwnBalance(const std::shared_ptr<bool>& alive, std::function<void(const std::string&)> show) {
  platform::assertMainThread();
  const uint32_t uid = AppModel::sharedObject().myUid();
  ShopModel::sharedObject().queryBalanceForUser(
      uid,
      [alive, show](int64_t, const DecimalNumber& balance) {
        if (*alive) show(balanceText(balance));
      },
      [alive, show](const platform::Error&) {
        if (*alive) show(kBalanceFailedText);
      });
}

void showOwnAccount(platform::Label* passportLabel, platform::Label* phoneNumberLabel,
                    platform::ImageView* phoneAccountIcon, platform::Button* fetchPCAccountButton) {
  platform::assertMainThread();
  auto& auth = AuthModel::sharedObject();
  const bool phone = auth.isPhoneRegister();
  if (phoneNumberLabel) {
    phoneNumberLabel->setText(phone ? auth.mobile().value_or("") : std::string());
    phoneNumberLabel->setHidden(!phone);
  }
  if (phoneAccountIcon) phoneAccountIcon->setHidden(!phone);
  if (fetchPCAccountButton) fetchPCAccountButton->setHidden(!phone);
  if (passportLabel) {
    if (!phone) passportLabel->setText(auth.passport().value_or(""));
    passportLabel->setHidden(phone);
  }
}

// Text over the limit still passes if it is narrower than before, so an overlong value can be
// shortened step by step: with limit 10, going from 14 to 13 is accepted, 14 to 14 is not.
bool widthLimitAccepts(const std::string& before, const std::string& after, size_t limit) {
  const size_t width = fullWidth(after);
  return width <= limit || width < fullWidth(before);
}
