/*
 * Runs the screen of a one-to-one call, from ringing to the end of the call. The layout builder
 * fills the view fields, viewDidLoad places them and ties the screen to the shared call model, and
 * from then on notifications of the call and button presses move the screen from phase to phase.
 * Video runs by agreement: one flag holds this side's wish and another the peer's, and pictures
 * start only once both are set. The talk timer and the hiding of the controls are delayed steps on
 * the main run loop, cancelled by target or by selector name. When the call ends, a record and the
 * statistics are written before the screen closes itself.
 */
#include "ui/im/TalkVC.h"

#include <algorithm>
#include <cstdio>

#include "mobilelink/client/InternalCall.h"
#include "platform/audio/AudioSessionService.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Layouts.h"
#include "service/types/account/UserInfo.h"
#include "service/im/model/CallModel.h"
#include "service/im/model/ImModel.h"
#include "service/types/im/KivoCallStat.h"
#include "service/statistics/StatisticModel.h"
#include "ui/widgets/MessageBox.h"

namespace {

std::string L(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// Tags of the layout's parts, in the order of the screen's fields.
enum Tag {
  // The values count up from 1, so kPreviewView is 2 and kPanelInTalking is 22; a name put in the
  // middle shifts the tags of those after it.
  kRemoteView = 1, kPreviewView, kUserIconContainer, kUserIcon, kName, kInCall, kTimer, kSignal, kVideoTip,
  kVideoIndicator, kStat, kPanelIncoming, kIncomingBelow, kAccept, kReject, kPanelInCall, kVideo, kMute,
  kSpeaker, kHang, kSwitchCamera, kPanelInTalking,
};

std::shared_ptr<platform::Label> label(const platform::Rect& frame, float size, bool bold = false) {
  auto l = std::make_shared<platform::Label>();
  l->setFrame(frame);
  l->setFont(bold ? platform::Font::boldSystemFontOfSize(size) : platform::Font::systemFontOfSize(size));
  l->setTextColor(platform::Color::whiteColor());
  l->setBackgroundColor(platform::Color::clear());
  l->setTextAlignment(platform::TextAlignment::Center);
  return l;
}

// A control button; one that is switched on (selected) shows its light picture, "<image>_on".
std::shared_ptr<platform::Button> button(const platform::Rect& frame, const char* image, const char* accessibility,
                                         bool switches = false) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setImage(platform::imageNamed(image), platform::ControlStateNormal);
  // Only a button that switches gets a second picture, so the others need no "_on" image.
  if (switches) b->setImage(platform::imageNamed(std::string(image) + "_on"), platform::ControlStateSelected);
  b->setAccessibilityLabel(accessibility);
  return b;
}

// Scheduling and cancelling the tick both go by this name. With two different names
// pauseInCallTick would leave a pending tick behind.
constexpr const char* kTickSelector = "inCallTick";

}  // namespace

// The builder captures nothing and gets its screen as the owner at load time, so one registration
// serves each later TalkVC. An owner of another type gets the bare root view.
void TalkVC::registerLayouts() {
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object* owner) {
    auto root = std::make_shared<platform::View>(platform::Screen::mainScreen().bounds());
    if (auto* screen = dynamic_cast<TalkVC*>(owner)) screen->buildViews(*root);
    return platform::Layouts::Objects{root};
  });
}

// The order of adding is the stacking order: the peer's picture lies at the back, the own picture
// over it, then texts and controls, with the incoming panel last so that it can cover the status
// line. Several frames get a y of 0 here because viewDidLoad sets the final height from the
// screen.
void TalkVC::buildViews(platform::View& root) {
  const auto bounds = root.bounds();
  const float w = bounds.width();
  const float h = bounds.height();
  auto add = [&root](platform::View& parent, std::shared_ptr<platform::View> v, int tag) {
    v->setTag(tag);
    parent.addSubview(v);
    (void)root;
  };
  remoteView_ = std::make_shared<platform::View>(bounds);
  remotePicture_ = std::make_shared<platform::SurfaceView>(remoteView_->bounds());
  // Touches must pass through the picture to remoteView_, which carries the recognizer that brings
  // the controls back.
  remotePicture_->setUserInteractionEnabled(false);
  remoteView_->addSubview(remotePicture_);
  add(root, remoteView_, kRemoteView);
  previewView_ = std::make_shared<platform::View>(bounds);
  previewView_->setBackgroundColor(platform::Color::black());
  previewPicture_ = std::make_shared<platform::SurfaceView>(previewView_->bounds());
  previewPicture_->setUserInteractionEnabled(false);
  // The picture has to stay the first subview, since resizeVideoView finds it as the front of the
  // list.
  previewView_->addSubview(previewPicture_);
  add(root, previewView_, kPreviewView);
  userIconContainerView_ = std::make_shared<platform::View>(platform::Rect((w - 100) / 2, 0, 100, 100));
  userIconImageView_ = std::make_shared<platform::ImageView>(platform::Rect(0, 0, 100, 100));
  add(*userIconContainerView_, userIconImageView_, kUserIcon);
  add(root, userIconContainerView_, kUserIconContainer);
  lbName_ = label(platform::Rect(20, 0, w - 40, 26), 20, true);
  add(root, lbName_, kName);
  lbInCall_ = label(platform::Rect(20, 0, w - 40, 20), 14);
  add(root, lbInCall_, kInCall);
  panelInTalking_ = std::make_shared<platform::View>(platform::Rect(0, 0, w, 24));
  add(root, panelInTalking_, kPanelInTalking);
  timerLabel_ = label(platform::Rect(w / 2 - 60, 0, 120, 22), 16);
  timerLabel_->setHidden(true);
  add(*panelInTalking_, timerLabel_, kTimer);
  signalStrengthImageView_ = std::make_shared<platform::ImageView>(platform::Rect(w / 2 + 44, 3, 16, 16));
  signalStrengthImageView_->setHidden(true);
  add(*panelInTalking_, signalStrengthImageView_, kSignal);
  videoTipLabel_ = label(platform::Rect(20, h - 160, w - 40, 40), 13);
  videoTipLabel_->setNumberOfLines(2);
  add(root, videoTipLabel_, kVideoTip);
  lbVideoIndicator_ = label(platform::Rect(20, 30, w - 40, 20), 13);
  lbVideoIndicator_->setHidden(true);
  add(root, lbVideoIndicator_, kVideoIndicator);
  lbStat_ = label(platform::Rect(5, 25, w - 10, 20), 10);
  lbStat_->setHidden(true);
  add(root, lbStat_, kStat);

  panelInCall_ = std::make_shared<platform::View>(platform::Rect(0, h - 100, w, 100));
  // Four buttons of 50 and one of 60 share the width with six equal gaps. At a width of 320 the
  // gap is (320 - 200 - 60) / 6 = 10, which puts the buttons at 10, 70, 130, 190 and 250, the last
  // ending at 310. The larger one starts 5 points higher so that all five are centred at y 50.
  const float gap = (w - 4 * 50 - 60) / 6;
  btnOpenCloseVideo_ = button(platform::Rect(gap, 25, 50, 50), "call_btn_video", "video", true);
  btnSwitchMute_ = button(platform::Rect(2 * gap + 50, 25, 50, 50), "call_btn_mute", "mute", true);
  btnSwitchSpeaker_ = button(platform::Rect(3 * gap + 100, 25, 50, 50), "call_btn_speaker", "speaker", true);
  btnSwitchCamera_ = button(platform::Rect(4 * gap + 150, 25, 50, 50), "call_btn_switch_camera", "switch camera");
  btnHang_ = button(platform::Rect(5 * gap + 200, 20, 60, 60), "call_btn_hangup", "hang up");
  add(*panelInCall_, btnOpenCloseVideo_, kVideo);
  add(*panelInCall_, btnSwitchMute_, kMute);
  add(*panelInCall_, btnSwitchSpeaker_, kSpeaker);
  add(*panelInCall_, btnSwitchCamera_, kSwitchCamera);
  add(*panelInCall_, btnHang_, kHang);
  btnSwitchCamera_->setHidden(true);
  add(root, panelInCall_, kPanelInCall);

  panelIncoming_ = std::make_shared<platform::View>(platform::Rect(0, h - 130, w, 130));
  panelIncoming_->setHidden(true);
  lbIncomingBelow_ = label(platform::Rect(20, 6, w - 40, 20), 14);
  add(*panelIncoming_, lbIncomingBelow_, kIncomingBelow);
  // Each button is centred in its half of the panel: at a width of 320 accept runs from 4 to 156
  // and decline from 164 to 316.
  btnAccept_ = button(platform::Rect(w / 4 - 76, 44, 152, 64), "call_btn_accept", "accept");
  btnReject_ = button(platform::Rect(3 * w / 4 - 76, 44, 152, 64), "call_btn_hangup", "decline");
  for (auto& b : {btnAccept_, btnReject_}) {
    b->setAutoresizingMask(platform::FlexibleTopMargin);  // at the panel's bottom, however tall it is
    b->titleLabel()->setFont(platform::Font::systemFontOfSize(13));
    b->setTitleColor(platform::Color::whiteColor(), platform::ControlStateNormal);
  }
  add(*panelIncoming_, btnAccept_, kAccept);
  add(*panelIncoming_, btnReject_, kReject);
  add(root, panelIncoming_, kPanelIncoming);

  // Ties a button's touch-up to a method of this screen. The screen is captured as a plain
  // pointer, so the action must not run after the screen is gone.
  auto action = [this](platform::Button& b, const char* name, void (TalkVC::*step)()) {
    b.addTarget(this, platform::Selector(name, [this, step] { (this->*step)(); }), platform::ControlEventTouchUpInside);
  };
  action(*btnAccept_, "onBtnAccept:", &TalkVC::onBtnAccept);
  action(*btnReject_, "onBtnReject:", &TalkVC::onBtnReject);
  action(*btnHang_, "hangup:", &TalkVC::hangup);
  action(*btnSwitchMute_, "switchMic:", &TalkVC::switchMic);
  action(*btnSwitchSpeaker_, "switchSpeaker:", &TalkVC::switchSpeaker);
  action(*btnSwitchCamera_, "switchCamera:", &TalkVC::switchCamera);
  action(*btnOpenCloseVideo_, "switchVideo:", &TalkVC::switchVideo);
}

// Listening starts before there is a view, which is why the handlers that touch views first ask
// isViewLoaded.
TalkVC::TalkVC() { observe(); }

// Observers and delayed steps hold a plain pointer to the screen, so both have to be dropped
// before it goes.
TalkVC::~TalkVC() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  platform::RunLoop::main().cancelPerforms(this);
  // A screen closed while its call's video still runs: the controller still holds the host views and
  // detaches its surfaces from them when the call's engine goes, so the views outlive the screen until the
  // next screen hands over its own.
  if (remoteVideoHost_ && callModel_ && callModel_->getVideoController()) {
    static std::pair<std::unique_ptr<VideoHostView>, std::unique_ptr<VideoHostView>> kept;
    kept = {std::move(remoteVideoHost_), std::move(previewVideoHost_)};
  }
}

// All observers are registered under this object, so a single removeObserver(this) drops them
// together.
void TalkVC::observe() {
  auto& c = platform::NotificationCenter::defaultCenter();
  c.addObserver(this, kOutgoingCallAlertingNotification, [this](const platform::Notification&) { onOutgoingAlerting(); });
  c.addObserver(this, kOutgoingCallAcceptedNotification,
                [this](const platform::Notification&) { onOutgoingCallAccepted(); });
  c.addObserver(this, kCallEstablishedNotification, [this](const platform::Notification&) { onCallEstablished(); });
  c.addObserver(this, kCallReconnectingNotification, [this](const platform::Notification&) { onCallReconnecting(); });
  c.addObserver(this, kCallEndNotification,
                [this](const platform::Notification& n) { onCallTerminatedReason(n.userInfo); });
  c.addObserver(this, kFirstVideoIFrameNotification, [this](const platform::Notification&) { onFirstIFrameArrive(); });
  c.addObserver(this, kVideoReqOpenNotification, [this](const platform::Notification&) { onReqVideoOpen(); });
  c.addObserver(this, kVideoReqCloseNotification, [this](const platform::Notification&) { onReqVideoClose(); });
  c.addObserver(this, kKivoCallMediaSdkInitedNotification, [](const platform::Notification&) {});
  observing_ = true;
}

// Passing this as the owner is what lets the builder fill the view fields; the registration has to
// come first for the name to be found.
void TalkVC::loadView() {
  platform::assertMainThread();
  registerLayouts();
  auto objects = platform::Layouts::loadNibNamed(kLayoutName, this);
  auto root = platform::Layouts::first<platform::View>(objects);
  setView(root ? root : std::make_shared<platform::View>(platform::Screen::mainScreen().bounds()));
}

void TalkVC::viewDidLoad() {
  platform::assertMainThread();
  // 1. Looks.
  view()->setBackgroundColor(platform::Color::withPatternImage(platform::imageNamed("bg_call_screen")));
  if (panelInCall_) panelInCall_->setBackgroundColor(platform::Color::withPatternImage(platform::imageNamed("bottom_cover.png")));
  if (panelIncoming_) panelIncoming_->setBackgroundColor(platform::Color::darkGray());
  // The block of icon and texts is placed from one height. With an application frame 460 high, top
  // is (460 - 270) / 2 = 95, so the name sits at 207, the status line at 237, the talk panel at
  // 263, and the incoming panel begins at 233.
  const float top = (platform::Screen::mainScreen().applicationFrame().height() - 200 - 70) / 2;
  if (userIconContainerView_) {
    auto f = userIconContainerView_->frame();
    f.origin.y = top;
    userIconContainerView_->setFrame(f);
    lbName_->setFrame(platform::Rect(lbName_->frame().origin.x, top + 112, lbName_->frame().width(), 26));
    lbInCall_->setFrame(platform::Rect(lbInCall_->frame().origin.x, top + 142, lbInCall_->frame().width(), 20));
    panelInTalking_->setFrame(platform::Rect(0, top + 168, panelInTalking_->frame().width(), 24));
    // While the call rings the incoming panel covers the status line: its own line takes the status
    // line's place and its buttons keep to the bottom of the screen.
    const float panelTop = top + 138;
    panelIncoming_->setFrame(platform::Rect(0, panelTop, panelIncoming_->frame().width(),
                                            view()->bounds().height() - panelTop));
    lbIncomingBelow_->setFrame(platform::Rect(lbIncomingBelow_->frame().origin.x, 4,
                                              lbIncomingBelow_->frame().width(), 20));
  }
  if (userIconImageView_) {
    // Half the width as radius turns the square icon into a circle, 50 for the 100 point icon;
    // without the masking the picture's corners would still show.
    userIconImageView_->layer().cornerRadius = userIconImageView_->frame().width() / 2;
    userIconImageView_->layer().setMasksToBounds(true);
  }
  // 2. The call model and the peer.
  callModel_ = CallModel::shared();
  peerInfo_ = callModel_ ? callModel_->peerInfo() : nullptr;
  if (callModel_) callModel_->setUIStart();
  // 3. to 5.
  btnAccept_->setTitle(L("call_accept_tip"), platform::ControlStateNormal);
  btnReject_->setTitle(L("call_decline_tip"), platform::ControlStateNormal);
  videoTipLabel_->setHidden(true);
  lbInCall_->setHidden(false);
  tickInterval_ = 0;
  remoteView_->setHidden(true);
  previewView_->setHidden(true);
  remoteTap_ = std::make_shared<platform::LongPressGestureRecognizer>();
  // With no minimum duration the recognizer fires as soon as a finger lands, so it works as a tap.
  // Moving the finger counts too, and each such event starts the wait for full screen anew.
  remoteTap_->minimumPressDuration = 0;
  remoteTap_->addTarget(this, [this](platform::GestureRecognizer& r) {
    if (r.state() == platform::GestureState::Began || r.state() == platform::GestureState::Changed) singleTapped();
  });
  remoteView_->addGestureRecognizer(remoteTap_);
  previewDrag_ = std::make_shared<platform::LongPressGestureRecognizer>();
  previewDrag_->minimumPressDuration = 0;
  // A drag may carry the finger far from where it landed, so the allowed movement is large enough
  // not to end the gesture.
  previewDrag_->allowableMovement = 10000;
  previewDrag_->addTarget(this, [this](platform::GestureRecognizer& r) { movePreviewView(r); });
  previewView_->addGestureRecognizer(previewDrag_);
  // 6. to 9.
  if (callDir_ == 2) showIncoming();
  peerProtoType_ = callModel_ ? callModel_->getPeerClientType() : 0;
  lbName_->setText(peerInfo_ ? peerInfo_->nickName().value_or("") : "");
  // The portrait is taken only from a file already on the device; nothing is fetched here. Without
  // such a file, or when no image comes of it, the default picture is used.
  std::shared_ptr<platform::Image> portrait;
  if (peerInfo_ && peerInfo_->portrait() && peerInfo_->portrait()->localFile())
    portrait = platform::Image::imageWithContentsOfFile(*peerInfo_->portrait()->localFile());
  userIconImageView_->setImage(portrait ? portrait : platform::imageNamed("ic_call_default_header_icon.png"));
  panelInTalking_->setHidden(true);
  lbInCall_->setText(L("call_initiating_tip"));
  // These three wait for onCallEstablished. The hang-up button is left enabled so that a call can
  // be given up while it is still ringing.
  btnOpenCloseVideo_->setEnabled(false);
  btnSwitchMute_->setEnabled(false);
  btnSwitchSpeaker_->setEnabled(false);
}

void TalkVC::viewWillAppear(bool) {}  // the statistics line is not shown

void TalkVC::viewDidAppear(bool) {
  platform::assertMainThread();
  // The proximity sensor is a setting of the whole device, so it is on only while this screen
  // shows and viewDidDisappear turns it off again.
  platform::DeviceInfo::currentDevice().setProximityMonitoringEnabled(true);
}

void TalkVC::viewDidDisappear(bool) {
  platform::assertMainThread();
  platform::DeviceInfo::currentDevice().setProximityMonitoringEnabled(false);
}

// Handlers, ticks and the pending full-screen step all touch views, so they are dropped together
// with the view. Clearing by this object also catches the steps that stopInCallTick leaves alone.
void TalkVC::viewDidUnload() {
  platform::assertMainThread();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  observing_ = false;
  stopInCallTick();
  platform::RunLoop::main().cancelPerforms(this);
}

void TalkVC::setIncomingInfo() {
  lbName_->setText(peerInfo_ ? peerInfo_->nickName().value_or("") : "");
  lbIncomingBelow_->setText(L("call_incoming_call_tip"));
  panelIncoming_->setBackgroundColor(platform::Color::darkGray());
}

void TalkVC::showIncoming() {
  setIncomingInfo();
  panelIncoming_->setHidden(false);
}

// ---- Phases

void TalkVC::onOutgoingAlerting() {
  platform::assertMainThread();
  if (!isViewLoaded()) return;
  lbInCall_->setText(L("call_alerting_tip"));
}

void TalkVC::onOutgoingCallAccepted() {
  platform::assertMainThread();
  if (!isViewLoaded()) return;
  lbInCall_->setText(L("call_connecting_tip"));
}

// Comes again after a reconnect, so the enabling of the controls and the start time belong to the
// first time only. Later calls just resume the tick against the old start: established at 0, lost
// at 60 and back at 75 seconds, the timer goes on at 01:15.
void TalkVC::onCallEstablished() {
  platform::assertMainThread();
  if (!isViewLoaded()) return;
  if (!hasEstablished_) {
    hasEstablished_ = true;
    btnOpenCloseVideo_->setEnabled(true);
    btnSwitchMute_->setEnabled(true);
    btnSwitchSpeaker_->setEnabled(true);
    panelInTalking_->setHidden(false);
    inCallTickBase_ = platform::Date::now();
  }
  startInCallTick();
}

// Pauses the tick and does not stop it, because stopInCallTick would clear the start time and the
// talk time could not go on afterwards. The status line takes over from the timer until
// startInCallTick hides it again.
void TalkVC::onCallReconnecting() {
  platform::assertMainThread();
  if (!isViewLoaded()) return;
  pauseInCallTick();
  lbInCall_->setText(L("call_reconnecting_tip"));
  lbInCall_->setHidden(false);
  timerLabel_->setHidden(true);
  signalStrengthImageView_->setHidden(true);
}

// Needs no loaded view, unlike the other phase handlers: a call that ends early must still leave
// its record and close the screen.
void TalkVC::onCallTerminatedReason(const platform::Value& userInfo) {
  platform::assertMainThread();
  stopInCallTick();
  const int reason = static_cast<int>(userInfo[kCallEndReasonKey].asInt(0));
  // A direction that was never set counts as outgoing, so the record is written with 1; only an
  // incoming call gives -1.
  if (callDir_ == 0) callDir_ = 1;
  char record[64];
  // The record holds the reason and then the talked seconds as of the last tick: reason 2 after 75
  // seconds gives "[zqphone]2:75[/zqphone]". A call that was never established has 0 seconds. Two
  // numbers of full int length make 42 characters, so the buffer is large enough.
  std::snprintf(record, sizeof record, "[zqphone]%d:%d[/zqphone]", reason, tickInterval_);
  // The model is asked anew because its peer may differ from the one read in viewDidLoad; the
  // stored one serves only when there is no model.
  auto peer = callModel_ ? callModel_->peerInfo() : peerInfo_;
  if (auto im = ImModel::sharedObject())
    im->write(callDir_ == 2 ? -1 : 1, record, kCallRecordSubType, peer ? peer->uid() : std::nullopt);
  if (callModel_) {
    if (auto stat = callModel_->callStatistic()) {
      // The statistic has to be handed over before the reset that readies it for the next call.
      StatisticModel::sharedObject().statOnCallFinished(*stat);
      stat->reset();
    }
    callModel_->resetRtt();
  }
  dismissSelf();
}

// Both hangup and the end of the call can lead here, so the flag lets only the first one close the
// screen. Observers and delayed steps go first, so nothing reaches the screen while it is being
// dismissed.
void TalkVC::dismissSelf() {
  if (dismissed_) return;
  dismissed_ = true;
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  platform::RunLoop::main().cancelPerforms(this);
  dismissViewControllerAnimated(false);
}

// ---- Talk timer and link quality

void TalkVC::startInCallTick() {
  platform::assertMainThread();
  // A second start while ticking would set up a second chain of ticks beside the first. The first
  // tick runs at once, so the timer appears without a wait.
  if (inCallTicking_) return;
  inCallTicking_ = true;
  lbInCall_->setHidden(true);
  inCallTick();
}

// Each run orders the next one, so the chain lasts until a pause or stop clears the flag and
// cancels the pending step. The time is measured from the start and not counted up, so a late tick
// causes no drift; fractions are cut off, 59.9 seconds showing as 00:59.
void TalkVC::inCallTick() {
  platform::assertMainThread();
  if (!inCallTicking_ || !inCallTickBase_) return;
  tickInterval_ = static_cast<int>(platform::Date::now().timeIntervalSinceDate(*inCallTickBase_));
  timerLabel_->setText(formatTalkTime(tickInterval_));
  timerLabel_->setHidden(false);
  refreshCallTimeAndSignalStrength();
  platform::RunLoop::main().performAfter(this, platform::Selector(kTickSelector, [this] { inCallTick(); }), kTickSeconds);
}

void TalkVC::pauseInCallTick() {
  platform::assertMainThread();
  inCallTicking_ = false;
  platform::RunLoop::main().cancelPerforms(this, kTickSelector);
}

void TalkVC::stopInCallTick() {
  platform::assertMainThread();
  inCallTicking_ = false;
  inCallTickBase_.reset();
  platform::RunLoop::main().cancelPerforms(this, kTickSelector);
}

// Hours appear only from 3600 seconds on: 75 gives "01:15", 3599 gives "59:59" and 3675 gives
// "01:01:15".
std::string TalkVC::formatTalkTime(int seconds) {
  char text[32];
  if (seconds < 3600)
    std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
  else
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

// Levels 1 to 3 have a colour of their own; any other value, such as the 0 used without a call
// model, gets the black picture.
std::string TalkVC::signalImageNameForLevel(int level) {
  switch (level) {
    case 1: return "icon_call_xinhao_red.png";
    case 2: return "icon_call_xinhao_orange.png";
    case 3: return "icon_call_xinhao_green.png";
    default: return "icon_call_xinhao_black.png";
  }
}

// Called from each tick, so the link quality is refreshed at the pace of the timer and stands
// still during a reconnect.
void TalkVC::refreshCallTimeAndSignalStrength() {
  const int level = callModel_ ? callModel_->getSignalStrength() : 0;
  signalImageName_ = signalImageNameForLevel(level);
  signalStrengthImageView_->setImage(platform::imageNamed(signalImageName_));
  signalStrengthImageView_->setHidden(false);
}

// ---- Video

void TalkVC::showVideoTip(const std::optional<std::string>& key) {
  if (!key) {
    videoTipLabel_->setHidden(true);
    return;
  }
  videoTipLabel_->setText(L(key->c_str()));
  videoTipLabel_->setHidden(false);
}

// The button switches this side's wish for video, not the picture, which also depends on the peer.
// The check of the model here is what lets requestVideoStart and requestVideoStop use it without
// asking again.
void TalkVC::switchVideo() {
  platform::assertMainThread();
  if (!callModel_ || !callModel_->isVideoSupported()) {
    MessageBox::error(L(peerProtoType_ == 3 ? "call_not_support_video_call_with_pc"
                                             : "call_not_support_video_call_with_low_version"));
    return;
  }
  if (isLocalVideoRequest_)
    requestVideoStop();
  else
    requestVideoStart();
}

void TalkVC::requestVideoStart() {
  isLocalVideoRequest_ = true;
  callModel_->reqVideoStart();
  // If the peer has already asked, both sides now agree and the camera starts at once. The marks
  // of an earlier first frame are cleared beforehand, because the peer's picture is to wait for a
  // new one. Otherwise only a tip shows until onReqVideoOpen.
  if (isRemoteVideoRequest_) {
    isIFrameArrived_ = false;
    if (auto* video = callModel_->getVideoController()) video->clearFirstIFrameFlag();
    startLocalVideo();
    showVideoTip(std::nullopt);
  } else {
    showVideoTip(std::string("call_video_waiting_peer"));
  }
}

// Video is shown both ways or not at all, so withdrawing this side's wish ends the peer's picture
// too. The peer's wish is kept: the tip then invites the user to reopen, and the next press starts
// video without waiting.
void TalkVC::requestVideoStop() {
  isLocalVideoRequest_ = false;
  callModel_->reqVideoStop();
  stopLocalVideo();
  stopRemoteVideo();
  showVideoTip(isRemoteVideoRequest_ ? std::optional<std::string>("call_video_ask_open") : std::nullopt);
  ensureExternalSpeaker();
}

// The counterpart of requestVideoStart for a wish that comes from the peer: whichever side asks
// second sets the pictures going.
void TalkVC::onReqVideoOpen() {
  platform::assertMainThread();
  if (!isViewLoaded()) return;
  isRemoteVideoRequest_ = true;
  if (isLocalVideoRequest_) {
    showVideoTip(std::nullopt);
    isIFrameArrived_ = false;
    if (auto* video = callModel_ ? callModel_->getVideoController() : nullptr) video->clearFirstIFrameFlag();
    startLocalVideo();
  } else {
    showVideoTip(std::string("call_video_ask_open"));
  }
}

void TalkVC::onReqVideoClose() {
  platform::assertMainThread();
  if (!isViewLoaded()) return;
  isRemoteVideoRequest_ = false;
  stopLocalVideo();
  stopRemoteVideo();
  // Has to follow the two stops: by then isLocalVideoOn_ is false, so the controls return with the
  // camera button still hidden.
  turnFullScreen(false);
  showVideoTip(isLocalVideoRequest_ ? std::optional<std::string>("call_video_waiting_peer") : std::nullopt);
}

// The peer's view appears only when there is something to show in it. The arrival is noted even
// when one side has withdrawn, but then no picture starts.
void TalkVC::onFirstIFrameArrive() {
  platform::assertMainThread();
  if (!isViewLoaded()) return;
  isIFrameArrived_ = true;
  if (isLocalVideoRequest_ && isRemoteVideoRequest_) startRemoteVideo();
}

void TalkVC::startLocalVideo() {
  if (isLocalVideoOn_) return;
  auto* video = callModel_ ? callModel_->getVideoController() : nullptr;
  // The host views are made once and reused when video stops and starts again. The controller gets
  // plain pointers while the screen keeps ownership, so they must live as long as the controller
  // may use them.
  if (!hasSetRemote_) {
    auto host = [](const platform::Rect& r) {
      return std::make_unique<VideoHostView>(VideoRect{r.origin.x, r.origin.y, r.width(), r.height()});
    };
    remoteVideoHost_ = host(remoteView_->bounds());
    previewVideoHost_ = host(previewView_->bounds());
    remotePicture_->setPictureSurface(remoteVideoHost_->surface());
    previewPicture_->setPictureSurface(previewVideoHost_->surface());
    if (video) video->setLocalView(previewVideoHost_.get(), remoteVideoHost_.get());
    hasSetRemote_ = true;
  }
  isLocalVideoOn_ = true;
  previewView_->setHidden(false);
  btnOpenCloseVideo_->setSelected(true);
  btnSwitchCamera_->setHidden(false);
  btnSwitchCamera_->setEnabled(true);
  userIconContainerView_->setHidden(true);
  // Until the peer's first frame arrives the own picture fills the screen; startRemoteVideo then
  // shrinks it.
  resizeVideoView(true);
  if (video) video->resumeCapture();
  startVideoTime_ = platform::Date::now();
  if (auto stat = callModel_ ? callModel_->callStatistic() : nullptr) stat->mOpenVideo = true;
}

void TalkVC::stopLocalVideo() {
  // Besides skipping needless work, this keeps a stretch of video from being counted twice, since
  // startVideoTime_ is not cleared below.
  if (!isLocalVideoOn_) return;
  isLocalVideoOn_ = false;
  btnOpenCloseVideo_->setSelected(false);
  remoteView_->setHidden(true);
  previewView_->setHidden(true);
  userIconContainerView_->setHidden(false);
  btnSwitchCamera_->setHidden(true);
  btnSwitchCamera_->setEnabled(false);
  if (auto* video = callModel_ ? callModel_->getVideoController() : nullptr) video->pauseCapture();
  // Adds up the stretches of video within the call, in whole seconds: 20 seconds, a break and 15
  // more give 35. The total replaces the statistic's former value each time.
  if (startVideoTime_)
    videoIntervalTime_ = static_cast<int>(videoIntervalTime_ + platform::Date::now().timeIntervalSinceDate(*startVideoTime_));
  if (auto stat = callModel_ ? callModel_->callStatistic() : nullptr) stat->mVideoChatDuration = videoIntervalTime_;
}

void TalkVC::startRemoteVideo() {
  if (isRemoteVideoOn_) return;
  isRemoteVideoOn_ = true;
  remoteView_->setHidden(false);
  if (isIFrameArrived_) resizeVideoView(false);
  ensureExternalSpeaker();
  scheduleFullScreen(kFullScreenAfterVideoSeconds);
}

void TalkVC::stopRemoteVideo() {
  if (!isRemoteVideoOn_) return;
  // Cleared before anything else because a pending full-screen step is not cancelled here; when it
  // fires, turnFullScreen finds no peer video and leaves the controls alone.
  isRemoteVideoOn_ = false;
  isIFrameArrived_ = false;
  previewView_->setHidden(true);
  remoteView_->setHidden(true);
  if (auto* video = callModel_ ? callModel_->getVideoController() : nullptr) video->clearFirstIFrameFlag();
  turnFullScreen(false);
  userIconContainerView_->setHidden(false);
}

// Either fills the screen with the own picture or shrinks it to 160 points high in the proportions
// of the peer's screen. A peer screen of 320 by 480 gives 320 * 160 / 480 = 106 in whole numbers,
// with the picture inset to 104 by 158 so that a black edge of 1 point remains.
void TalkVC::resizeVideoView(bool fullScreenPreview) {
  auto* picture = previewView_->subviews().empty() ? nullptr : previewView_->subviews().front().get();
  if (fullScreenPreview) {
    const auto bounds = view()->bounds();
    previewView_->setFrame(bounds);
    if (picture) picture->setFrame(bounds);
    return;
  }
  auto* video = callModel_ ? callModel_->getVideoController() : nullptr;
  const int w = video ? video->peerScreenWidth() : 320;
  const int h = video ? video->peerScreenHeight() : 480;
  // Sizes below 1 are not usable yet; going on would divide by zero or give an empty frame, so the
  // old frame stays.
  if (w < 1 || h < 1) return;
  auto frame = previewView_->frame();
  frame.size = platform::Size{static_cast<float>(w * 160 / h), 160};
  previewView_->setFrame(frame);
  if (picture) picture->setFrame(platform::Rect(1, 1, frame.width() - 2, 158));
}

void TalkVC::movePreviewView(platform::GestureRecognizer& recognizer) {
  platform::assertMainThread();
  auto* parent = previewView_->superview();
  // Measured in the parent, because the preview moves under the finger and its own coordinates
  // would move along with it.
  const platform::Point p = recognizer.locationInView(parent);
  if (recognizer.state() == platform::GestureState::Began) {
    prevLocation_ = p;
    return;
  }
  if (recognizer.state() != platform::GestureState::Changed) return;
  auto frame = previewView_->frame();
  frame.origin.x += p.x - prevLocation_.x;
  frame.origin.y += p.y - prevLocation_.y;
  const auto remote = remoteView_->frame();
  // Keeps the whole preview inside the peer's view: with a width of 320 and a preview of 106, x
  // stays between 0 and 214. While the preview is as large as that view the range is a single
  // point, so it cannot be dragged.
  frame.origin.x = std::min(std::max(frame.origin.x, remote.origin.x), remote.origin.x + remote.width() - frame.width());
  frame.origin.y = std::min(std::max(frame.origin.y, remote.origin.y), remote.origin.y + remote.height() - frame.height());
  previewView_->setFrame(frame);
  // Advances even when an edge held the preview back, so it follows at once when the finger turns
  // round.
  prevLocation_ = p;
}

void TalkVC::scheduleFullScreen(double seconds) {
  platform::RunLoop::main().performAfter(this, platform::Selector(kFullScreenOnSelector, [this] { turnFullScreen(true); }),
                                         seconds);
}

// Leaves out the camera button, whose state depends on the local video and is set by the callers.
void TalkVC::setControlsEnabled(bool enabled) {
  btnOpenCloseVideo_->setEnabled(enabled);
  btnSwitchMute_->setEnabled(enabled);
  btnSwitchSpeaker_->setEnabled(enabled);
  btnHang_->setEnabled(enabled);
}

// Full screen means hiding the controls, not resizing a picture. Turning it on is refused without
// peer video or while the indicator line is visible; turning it off has no condition, so it also
// serves to bring the controls back after video ends.
void TalkVC::turnFullScreen(bool on) {
  if (on) {
    if (!isRemoteVideoOn_ || !lbVideoIndicator_->isHidden()) return;
    panelInCall_->setHidden(true);
    setControlsEnabled(false);
    btnSwitchCamera_->setHidden(true);
    btnSwitchCamera_->setEnabled(false);
    return;
  }
  panelInCall_->setHidden(false);
  setControlsEnabled(true);
  btnSwitchCamera_->setEnabled(true);
  btnSwitchCamera_->setHidden(!isLocalVideoOn_);
}

void TalkVC::singleTapped() {
  platform::assertMainThread();
  // An older countdown has to go first, or it would hide the controls soon after the touch that
  // showed them.
  platform::RunLoop::main().cancelPerforms(this, kFullScreenOnSelector);
  turnFullScreen(false);
  scheduleFullScreen(kFullScreenAfterTouchSeconds);
}

// ---- Sound

void TalkVC::switchMic() {
  platform::assertMainThread();
  isAudioMute_ = !isAudioMute_;
  if (callModel_) callModel_->mute(isAudioMute_);
  btnSwitchMute_->setSelected(isAudioMute_);
}

// The flag, the call's sound and the button's look change together here. ensureExternalSpeaker
// goes through this method too, so a loudspeaker turned on for video shows as selected and can be
// switched off by hand.
void TalkVC::switchSpeaker() {
  platform::assertMainThread();
  isExternalSpeaker_ = !isExternalSpeaker_;
  if (callModel_) callModel_->handsFree(isExternalSpeaker_);
  btnSwitchSpeaker_->setSelected(isExternalSpeaker_);
}

void TalkVC::switchCamera() {
  platform::assertMainThread();
  if (auto* video = callModel_ ? callModel_->getVideoController() : nullptr) video->switchCamera();
}

// Video is watched at arm's length: while the call's sound goes to the receiver with the loudspeaker off,
// the loudspeaker is turned on. It is never turned off here, so a loudspeaker the user chose stays on.
void TalkVC::ensureExternalSpeaker() {
  std::string route;
  // A result other than 0 means the route is unknown, and the sound is then left as it is.
  if (platform::audio::AudioSessionService::sharedObject().getProperty(platform::audio::kSessionPropertyAudioRoute,
                                                                       &route) != 0)
    return;
  if (shouldTurnLoudspeakerOn(route, isExternalSpeaker_)) switchSpeaker();
}

bool TalkVC::shouldTurnLoudspeakerOn(const std::string& route, bool loudspeakerOn) {
  // Searching backwards from position 0 tests only the start of the name, so
  // "ReceiverAndMicrophone" matches while "HeadphonesAndMicrophone" does not, and sound in a
  // headset is left there.
  return !loudspeakerOn && route.rfind("Receiver", 0) == 0;
}

// ---- Answering

void TalkVC::onBtnAccept() {
  platform::assertMainThread();
  StatisticModel::sharedObject().statAccept1v1Call();
  isAccept_ = true;
  panelIncoming_->setHidden(true);
  lbInCall_->setText(L("call_connecting_tip"));
  if (callModel_) callModel_->acceptCall(kAcceptMediaType);
}

void TalkVC::onBtnReject() {
  platform::assertMainThread();
  StatisticModel::sharedObject().statReject1v1Call();
  hangup();
}

// Stops the video before the call is ended, so that its duration is already in the statistic that
// onCallTerminatedReason reports.
void TalkVC::hangup() {
  platform::assertMainThread();
  panelIncoming_->setHidden(true);
  turnFullScreen(false);
  setControlsEnabled(false);
  btnSwitchCamera_->setEnabled(false);
  stopLocalVideo();
  stopRemoteVideo();
  // When the model takes the hang-up, the screen stays until the end notification, which writes
  // the record and closes it. Without a model, or when the model answers false, the screen closes
  // itself here.
  if (!callModel_ || !callModel_->hungUpCall()) dismissSelf();
}
