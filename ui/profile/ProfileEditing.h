#pragma once
// What the screens that show and edit a user's profile share: the signed-in user's record held by the IM
// model and its saving, the texts of the gender and location rows, the account row of the signed-in user
// and the Kv-coin balance query. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "service/types/account/UserInfo.h"

class DecimalNumber;

// The IM model's record of the signed-in user, or nullptr before the IM model exists.
std::shared_ptr<UserInfo> ownProfile();
// Sends the signed-in user's whole record to the service (the edit is already made on it).
void saveOwnProfile();

// Spaces (U+0020 only) trimmed at both ends.
std::string trimSpaces(const std::string& text);
// The localized "male" for gender 1, "female" for any other value.
std::string genderText(int32_t gender);
// The city's name from the location table, or "" for ids it does not know.
std::string cityName(uint32_t cityId, uint32_t provinceId);

// A balance as the coin rows show it ("%.2f").
std::string balanceText(const DecimalNumber& balance);
inline constexpr const char* kBalanceFailedText = "获取Kv币余额失败";
// Asks the payment gateway for the signed-in user's balance and hands `show` the row's text: the balance, or
// kBalanceFailedText on failure. Nothing is handed once `alive` is false.
void queryOwnBalance(const std::shared_ptr<bool>& alive, std::function<void(const std::string&)> show);

// The account row of the signed-in user: the phone number with its icon and the PC-account button for an
// account registered with a phone number, else the passport alone. Any of the views may be null.
void showOwnAccount(platform::Label* passportLabel, platform::Label* phoneNumberLabel,
                    platform::ImageView* phoneAccountIcon, platform::Button* fetchPCAccountButton);

// Whether an edit keeps a text within a width limit (fullWidth): the new text is at most `limit` wide, or
// narrower than the old one, so an over-long text can always be shortened.
bool widthLimitAccepts(const std::string& before, const std::string& after, size_t limit);
