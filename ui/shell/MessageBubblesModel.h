#pragma once
// The chat-bubble styles model: the style table, who may use which style, the one-time hints, and the user's chosen
// style stored on the server; it serves the chat screens and the style chooser.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "ui/widgets/richtext/RichTextProviders.h"

// Answers of checkPermissionWithBubbleId.
inline constexpr uint32_t kBubblePermissionOK = 0;
inline constexpr uint32_t kBubblePermissionDenied = 0xF0000000;
inline constexpr uint32_t kBubblePermissionNotFound = 0xF0000001;
inline constexpr uint32_t kBubblePermissionNeedVip = 0xF0000002;

// Kinds of chat-bubble styles.
inline constexpr int32_t kBubbleTypeDefault = 0;
inline constexpr int32_t kBubbleTypeFree = 1;
inline constexpr int32_t kBubbleTypeVip = 3;

inline constexpr const char* kMessageBubblesConfigResource = "messageBubble_config";
inline constexpr const char* kMessageBubblesDisplayedKeyPrefix = "MessageBubblesSettingOrPromptDisplayedKeyPrefix";
inline constexpr const char* kMessageBubblesPromptDisplayedKey = "PromptDisplayed";
inline constexpr const char* kMessageBubblesSettingDisplayedKey = "SettingDisplayedKey";

// The chat-bubble styles: the table shipped in the bundle, who may use which style, the signed-in user's two
// one-time hints, and the fetching and storing of style ids on the server. One model for the application's
// life, made by the composition root; main thread only. It also serves the bubble views their styles.
class MessageBubblesModel : public platform::Object, public MessageBubbleProvider {
 public:
  MessageBubblesModel();
  ~MessageBubblesModel() override;
  std::string className() const override { return "MessageBubblesModel"; }

  const std::map<std::string, std::shared_ptr<const MessageBubble>>& messageBubblesDictionary() const {
    return messageBubblesDictionary_;
  }
  const std::vector<std::string>& sortedKeyArry() const { return sortedKeyArry_; }
  const std::optional<std::string>& defaultBubbleId() const { return defaultBubbleId_; }

  std::shared_ptr<const MessageBubble> getMessageBubbleWithBubbleId(const std::string& bubbleId) override;
  // The style of id "0", or nullptr.
  std::shared_ptr<const MessageBubble> getDefaultMessageBubble() override;
  int32_t getBubbleType(const std::string& bubbleId) const;
  std::optional<std::string> getBubbleName(const std::string& bubbleId) const;
  uint32_t checkPermissionWithBubbleId(const std::string& bubbleId) const;
  bool isDefaultBubble(const std::optional<std::string>& bubbleId) const;
  // The signed-in user's style id; nullopt while unknown.
  std::optional<std::string> myBubbleId() const;

  bool hasDisplayedMessageBubblePrompt() const { return promptDisplayed_.asBool(false); }
  bool hasDisplayedMessageBubbleSetting() const { return settingDisplayed_.asBool(false); }
  void setHasDisplayedMessageBubblePrompt();
  void setHasDisplayedMessageBubbleSetting();

  void synchronizeMyMessageBubbleFromServerToLocal(bool force);
  void synchronizeMessageBubbleForUserFromServerToLocal(std::optional<uint32_t> uid, bool force);
  void synchronizeMyMessageBubbleFromLocalToServer();

  void loadSettingOrPromptDisplayedFromUserDefaults();
  void saveSettingOrPromptDisplayedToUserDefaults();
  void loadMessageBubblesConfigFromFile();
  void parseJsonData(const std::string& text);
  void sortMessageBubblesDictionaryKey();

  // The reading and ordering of a style table on their own (the two steps above use them).
  using Table = std::map<std::string, std::shared_ptr<const MessageBubble>>;
  struct ParsedTable {
    Table styles;
    std::optional<std::string> defaultBubbleId;
  };
  static ParsedTable parseStyleTable(const std::string& text);
  static std::vector<std::string> sortedIds(const Table& styles);

 private:
  void onImLoggined();
  void onLogout();
  static std::optional<uint32_t> myUid();
  static std::string userDefaultsKey(uint32_t uid);
  void writeFlags(uint32_t uid);

  platform::Value promptDisplayed_;   // a boolean, or none while absent
  platform::Value settingDisplayed_;  // a boolean, or none while absent
  std::optional<uint32_t> flagsUid_;  // the user the flags were last loaded for
  std::optional<std::string> defaultBubbleId_;
  std::vector<std::string> sortedKeyArry_;
  std::map<std::string, std::shared_ptr<const MessageBubble>> messageBubblesDictionary_;
};
