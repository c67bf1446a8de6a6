#pragma once
// What the phone-book screens share: their texts, the contact-matching state and the opener of the phone-book
// friends list.
#include <optional>
#include <string>

// What the phone-book screens (number binding, the contact-matching settings, the add-friend entry, the
// phone-book friends and the invitation) share: their texts, the matching state and the opener of the
// phone-book friends list.

// The text of a localized-string key.
std::string phoneBookText(const std::string& key);
// The text of a key whose format takes one text or one number.
std::string phoneBookText(const std::string& key, const std::string& argument);
std::string phoneBookText(const std::string& key, long long number);

// The user-default key of the matching preference for the signed-in user ("PBK_ENABLE_<uid>"); nullopt
// while no uid is known.
std::optional<std::string> phoneBookMatchingKey();
// The stored matching preference: nullopt when none is stored yet (not fetched from the server).
std::optional<bool> storedPhoneBookMatching();
// Matching is on when a number is bound and the stored preference reads true.
bool isPhoneBookMatchingOn();

// Pushes the phone-book friends list on the application's navigation stack.
void openPhoneBookFriends(bool animated);
