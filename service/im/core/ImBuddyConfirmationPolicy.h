#pragma once
// A user's buddy confirmation policy (verify each request, reject all, minimal experience, question and answer)
// as the IM service answers it, for the add-buddy screens and the own buddy verification settings.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "service/types/account/AtomicValue.h"

// Policy kinds of buddy confirmation, as the service numbers them.
enum ImBuddyConfirmationKind : int32_t {
  ImBuddyConfirmationNone = 0,        // sent when a policy has no valid kind
  ImBuddyConfirmationVerify = 1,      // the user checks each request's verification message
  ImBuddyConfirmationRejectAll = 2,   // all requests are rejected
  ImBuddyConfirmationExperience = 3,  // requesters need a minimal experience
  ImBuddyConfirmationQuestion = 4,    // requesters must answer a question
};

// How a user wants buddy requests handled. Every property is absent until set. A peer's policy never
// carries the expected answer.
class ImBuddyConfirmationPolicy : public platform::Object {
 public:
  std::string className() const override { return "ImBuddyConfirmationPolicy"; }

  std::optional<int32_t> type() const { return type_.get(); }
  void setType(std::optional<int32_t> v) { type_.set(v); }
  std::optional<uint32_t> minimalExperience() const { return minimalExperience_.get(); }
  void setMinimalExperience(std::optional<uint32_t> v) { minimalExperience_.set(v); }
  std::optional<std::string> question() const { return question_.get(); }
  void setQuestion(std::optional<std::string> v) { question_.set(std::move(v)); }
  std::optional<std::string> answer() const { return answer_.get(); }
  void setAnswer(std::optional<std::string> v) { answer_.set(std::move(v)); }
  std::optional<bool> confirmEvenAnswerCorrect() const { return confirmEvenAnswerCorrect_.get(); }
  void setConfirmEvenAnswerCorrect(std::optional<bool> v) { confirmEvenAnswerCorrect_.set(v); }

 private:
  AtomicValue<std::optional<int32_t>> type_;
  AtomicValue<std::optional<uint32_t>> minimalExperience_;
  AtomicValue<std::optional<std::string>> question_;
  AtomicValue<std::optional<std::string>> answer_;
  AtomicValue<std::optional<bool>> confirmEvenAnswerCorrect_;
};
