/*
 * Builds the tappable bar over one list group and reports each flip of its arrow. The constructor
 * stacks a background image, a title and an arrow button, and both a tap on the bar and a press on
 * the button lead to toggleOpen. The button's selected flag is the only open state held here: it
 * starts from isOpen. The delegate is a raw pointer, so it must outlive the bar or be cleared
 * through setDelegate.
 */
#include "ui/im/FriendListSectionHeaderView.h"

#include "platform/ui/Gesture.h"
#include "service/im/model/UserListSection.h"

using platform::Rect;

FriendListSectionHeaderView::FriendListSectionHeaderView(const Rect& frame, int section, bool isOpen,
                                                         FriendListSectionHeaderViewDelegate* delegate,
                                                         std::shared_ptr<UserListSection> userListSection)
    : platform::View(frame), userListSection_(std::move(userListSection)), section_(section), delegate_(delegate) {
  auto tap = std::make_shared<platform::TapGestureRecognizer>();
  tap->addTarget(this, [this](platform::GestureRecognizer&) { toggleOpen(); });
  addGestureRecognizer(tap);
  setUserInteractionEnabled(true);

  auto background = std::make_shared<platform::ImageView>(frame);
  background->setImage(platform::imageNamed("fenleitiao_im.png"));
  background->setBounds(frame);
  addSubview(background);

  Rect titleFrame = bounds();
  // Shifting by 27 and narrowing by the same 27 keeps the right edge in place and starts the title
  // past the arrow, which ends at x = 23.
  titleFrame.origin.x += 27.0f;
  titleFrame.size.width -= 27.0f;
  titleLabel_ = std::make_shared<platform::Label>(titleFrame);
  titleLabel_->setFont(platform::Font::systemFontOfSize(14.0f));
  titleLabel_->setTextColor(platform::Color::black());
  titleLabel_->setBackgroundColor(platform::Color::clear());
  addSubview(titleLabel_);

  disclosureButton_ = std::make_shared<platform::Button>(Rect(13.0f, 12.0f, 10.0f, 14.0f));
  disclosureButton_->setImage(platform::imageNamed("fenlei1_im.png"), platform::ControlStateNormal);
  disclosureButton_->setImage(platform::imageNamed("fenlei2_im.png"), platform::ControlStateSelected);
  disclosureButton_->addTarget(this, platform::Selector("toggleOpen", [this] { toggleOpen(); }),
                               platform::ControlEventTouchUpInside);
  disclosureButton_->setSelected(isOpen);
  addSubview(disclosureButton_);

  setClipsToBounds(true);
}

FriendListSectionHeaderView::~FriendListSectionHeaderView() { delegate_ = nullptr; }

void FriendListSectionHeaderView::setTitle(const std::string& title) { titleLabel_->setText(title); }

void FriendListSectionHeaderView::toggleOpen() {
  // Flip before reporting, so the delegate receives the new state: a closed bar reports true.
  disclosureButton_->setSelected(!disclosureButton_->isSelected());
  if (delegate_) delegate_->section(section_, disclosureButton_->isSelected());
}
