// The layout resources of the photo viewer and the portrait editor, with their outlets and actions
// connected to the owner.
#include "platform/foundation/Bundle.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/ScrollView.h"
#include "ui/profile/PhotoViewerController.h"
#include "ui/profile/PortraitEditorController.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/profile/ResizableImageView.h"

using platform::Color;
using platform::Rect;

namespace {

constexpr float kWidth = 320;
constexpr float kFullHeight = 480;
// Below the status bar and the navigation bar.
constexpr float kEditorHeight = 480 - 20 - 44;
constexpr float kEditorBarHeight = 54;
constexpr float kCropSide = 320;
constexpr float kControlBarHeight = 44;

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

template <class T, class F>
void onTap(platform::Control& control, T* owner, const char* name, F action) {
  if (owner)
    control.addTarget(owner, platform::Selector(name, [owner, action] { (owner->*action)(); }),
                      platform::ControlEventTouchUpInside);
}

std::shared_ptr<platform::Button> barButton(const Rect& frame, const std::string& title) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitle(title, platform::ControlStateNormal);
  b->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  b->titleLabel()->setFont(platform::Font::systemFontOfSize(15));
  return b;
}

// Full screen, black: the pages, the thumbnail strip above the control bar, the page control over the
// strip, and the own-album buttons.
platform::Layouts::Objects buildPhotoViewer(platform::Object* o) {
  auto* owner = dynamic_cast<PhotoViewerController*>(o);
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, kFullHeight));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(Color::black());
  auto pages = std::make_shared<platform::ScrollView>(Rect(0, 0, kWidth, kFullHeight));
  pages->pagingEnabled = true;
  pages->showsHorizontalScrollIndicator = false;
  pages->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->addSubview(pages);
  const float stripY = kFullHeight - kControlBarHeight - PhotoViewerController::kThumbnailSide;
  auto strip = std::make_shared<platform::ScrollView>(Rect(0, stripY, kWidth, PhotoViewerController::kThumbnailSide));
  strip->showsHorizontalScrollIndicator = false;
  strip->setBackgroundColor(Color::black());
  strip->setAlpha(PhotoViewerController::kBarAlpha);
  strip->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleTopMargin);
  root->addSubview(strip);
  auto pageControl = std::make_shared<platform::PageControl>(Rect(0, stripY - 24, kWidth, 20));
  pageControl->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleTopMargin);
  root->addSubview(pageControl);
  auto controls = std::make_shared<platform::View>(Rect(0, kFullHeight - kControlBarHeight, kWidth, kControlBarHeight));
  controls->setBackgroundColor(Color::black());
  controls->setAlpha(PhotoViewerController::kBarAlpha);
  controls->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleTopMargin);
  auto add = barButton(Rect(0, 0, kWidth / 3, kControlBarHeight), "添加照片");
  auto remove = barButton(Rect(kWidth / 3, 0, kWidth / 3, kControlBarHeight), "删除");
  auto portrait = barButton(Rect(2 * kWidth / 3, 0, kWidth / 3, kControlBarHeight), "设为头像");
  for (auto& b : {add, remove, portrait}) controls->addSubview(b);
  root->addSubview(controls);
  if (owner) {
    owner->photoListView = pages;
    owner->thumbnailListView = strip;
    owner->pageControl = pageControl;
    owner->photoControlView = controls;
    onTap(*add, owner, "onAddPhotoButtonClicked:", &PhotoViewerController::onAddPhotoButtonClicked);
    onTap(*remove, owner, "onDeletePhotoButtonClicked:", &PhotoViewerController::onDeletePhotoButtonClicked);
    onTap(*portrait, owner, "onSetPortraitButtonClicked:", &PhotoViewerController::onSetPortraitButtonClicked);
    pageControl->addTarget(owner, platform::Selector("onPageChanged:", [owner] { owner->onPageChanged(); }),
                           platform::ControlEventValueChanged);
    owner->setView(root);
  }
  return {root};
}

// The touch surface over the whole area above the bottom bar; in it the square frame (which holds the
// picture and is what the new portrait shows) and the shades above and below it.
platform::Layouts::Objects buildPortraitEditor(platform::Object* o) {
  auto* owner = dynamic_cast<PortraitEditorController*>(o);
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, kEditorHeight));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(Color::black());
  const float area = kEditorHeight - kEditorBarHeight;
  auto surface = std::make_shared<ResizableImageView>(Rect(0, 0, kWidth, area));
  surface->setBackgroundColor(Color::black());
  root->addSubview(surface);
  auto clip = std::make_shared<platform::View>(Rect(0, 0, kCropSide, kCropSide));
  clip->setUserInteractionEnabled(false);
  auto picture = std::make_shared<platform::ImageView>(Rect(0, 0, kCropSide, kCropSide));
  picture->setContentMode(platform::ContentMode::ScaleToFill);
  clip->addSubview(picture);
  surface->addSubview(clip);
  auto shade = [&](const Rect& frame) {
    auto v = std::make_shared<platform::ImageView>(frame);
    v->setBackgroundColor(Color::rgba(0, 0, 0, 0.6f));
    surface->addSubview(v);
    return v;
  };
  auto top = shade(Rect(0, 0, kWidth, 0));
  auto bottom = shade(Rect(0, kCropSide, kWidth, area - kCropSide));
  auto bar = std::make_shared<platform::View>(Rect(0, area, kWidth, kEditorBarHeight));
  bar->setBackgroundColor(Color::rgba(0.12f, 0.12f, 0.14f));
  bar->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleTopMargin);
  auto cancel = barButton(Rect(16, 7, 100, 40), L("cancel"));
  auto confirm = barButton(Rect(kWidth - 116, 7, 100, 40), L("confirm"));
  bar->addSubview(cancel);
  bar->addSubview(confirm);
  root->addSubview(bar);
  surface->scaleImageView = picture;
  surface->clipView = clip;
  if (owner) {
    owner->sourceImageView = picture;
    owner->clipView = clip;
    owner->resizableImageView = surface;
    owner->topAlphaImageView = top;
    owner->bottomAlphaImageView = bottom;
    owner->bottomBar = bar;
    onTap(*cancel, owner, "onCancelButtonClicked:", &PortraitEditorController::onCancelButtonClicked);
    onTap(*confirm, owner, "onConfirmButtonClicked:", &PortraitEditorController::onConfirmButtonClicked);
    owner->setView(root);
  }
  return {root};
}

}  // namespace

void registerPhotoLayouts() {
  if (platform::Layouts::has(PhotoViewerController::kLayoutName)) return;
  platform::Layouts::registerLayout(PhotoViewerController::kLayoutName, buildPhotoViewer);
  platform::Layouts::registerLayout(PortraitEditorController::kLayoutName, buildPortraitEditor);
}
