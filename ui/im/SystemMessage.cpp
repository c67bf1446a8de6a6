/*
 * Builds the chat bubble hint in code and serves it through the layout registry. raiseToView()
 * calls loadFromNib(), which registers the builder if needed, loads the layout and checks the type
 * of the result. A tap on the hint's button travels through openUpButtonPressed() to the delegate.
 */
#include "ui/im/SystemMessage.h"

#include "platform/core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Layouts.h"

namespace {

std::string text(const char* key, const char* fallback) {
  return platform::Bundle::mainBundle().localizedStringForKey(key, fallback);
}

platform::Layouts::Objects buildHint(platform::Object*) {
  auto view = std::make_shared<MessageBubbleSystemMessageViewInternal>();
  view->setFrame(platform::Rect(0, 0, 320, MessageBubbleSystemMessage::kViewHeight));
  view->setBackgroundColor(platform::Color::clear());
  // Centred in the 320-wide view with 20 left on both sides. Inside it the label ends at 10 + 190
  // = 200, where the button starts, and the button ends at 272 of 280.
  auto background = std::make_shared<platform::View>(platform::Rect(20, 5, 280, 40));
  background->setBackgroundColor(platform::Color::rgba(0.86f, 0.9f, 0.96f));
  auto label = std::make_shared<platform::Label>();
  label->setFrame(platform::Rect(10, 0, 190, 40));
  label->setFont(platform::Font::systemFontOfSize(13));
  label->setTextColor(platform::Color::rgba(0.3f, 0.3f, 0.3f));
  label->setBackgroundColor(platform::Color::clear());
  label->setText(text("bubble_prompt_text", "Chat bubbles can have colours"));
  background->addSubview(label);
  auto button = std::make_shared<platform::Button>(platform::Rect(200, 6, 72, 28));
  button->setTag(MessageBubbleSystemMessageViewInternal::kOpenUpButtonTag);
  button->setTitle(text("bubble_prompt_button", "Have a look"), platform::ControlStateNormal);
  button->setTitleColor(platform::Color::whiteColor(), platform::ControlStateNormal);
  button->titleLabel()->setFont(platform::Font::systemFontOfSize(13));
  button->setBackgroundColor(platform::Color::rgba(0.2f, 0.55f, 0.9f));
  button->layer().cornerRadius = 4;
  // The button's action holds a plain pointer because the view owns the button through the
  // background; a shared pointer would form a cycle and keep the view alive.
  auto* raw = view.get();
  button->addTarget(raw, platform::Selector("openUpButtonPressed:", [raw] { raw->openUpButtonPressed(); }),
                    platform::ControlEventTouchUpInside);
  background->addSubview(button);
  view->addSubview(background);
  // Called by hand, since the builder is what knows which subview is the background.
  view->awakeFromNib(background);
  return {view};
}

}  // namespace

std::shared_ptr<platform::View> MessageBubbleSystemMessage::raiseToView() {
  return MessageBubbleSystemMessageViewInternal::loadFromNib();
}

void MessageBubbleSystemMessageViewInternal::registerLayouts() {
  // Lets loadFromNib() call this every time while the builder is registered once.
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, buildHint);
}

std::shared_ptr<MessageBubbleSystemMessageViewInternal> MessageBubbleSystemMessageViewInternal::loadFromNib() {
  registerLayouts();
  auto objects = platform::Layouts::loadNibNamed(kLayoutName, nullptr);
  // An empty result or a first object of another type gives null, which is logged and returned, so
  // callers of raiseToView() must expect null too.
  auto view = objects.empty() ? nullptr
                              : std::dynamic_pointer_cast<MessageBubbleSystemMessageViewInternal>(objects.front());
  if (!view) logError("MessageBubbleSystemMessageViewInternal::loadFromNib", "[MessageBubbleMessageViewInternal] fail to load from nib.");
  return view;
}

void MessageBubbleSystemMessageViewInternal::awakeFromNib(std::shared_ptr<platform::View> backgroundView) {
  backgroundView_ = std::move(backgroundView);
  if (!backgroundView_) return;
  backgroundView_->layer().cornerRadius = 5;
  // Keeps the subviews inside the rounded corners.
  backgroundView_->setClipsToBounds(true);
}

void MessageBubbleSystemMessageViewInternal::openUpButtonPressed() {
  // With no delegate, or one that does not implement this interface, the cast gives null and the
  // tap does nothing.
  if (auto* d = dynamic_cast<MessageBubbleSystemMessageViewDelegate*>(delegate_))
    d->lookOverMoreInformationInMessageBubbleSystemMessageView(*this);
}
