// kivo-gallery: every screen of the application in each of its states, as pictures with their texts.
//
//   kivo-gallery [--only ID[,ID...]] LIST OUTPUT
//
// for each state of the list (GalleryList.h), starts kivo-peers afresh on ports the system picks and runs
// itself once more as that state's own process: a fresh app home, the launched application against those peers,
// the state's steps driven through the screen driver as a user would, then OUTPUT/gallery/<state>.png and
// <state>.txt (the texts on the screen). OUTPUT/index.html shows every picture with its name and texts.
// A state whose steps cannot be done keeps the picture of where they stopped, and the index says why.
// The exit status is 0 when every state was reached.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Application.h"
#include "platform/device/DeviceInfo.h"
#include "platform/device/MotionManager.h"
#include "platform/device/Reachability.h"
#include "platform/device/SmsCenter.h"
#include "platform/device/SmsComposer.h"
#include "platform/device/picker/ImagePickerController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/SurfaceView.h"
#include "platform/ui/TextInput.h"
#include "protocols/SchemaSetUp.h"
#include "service/account/core/AuthModel.h"
#include "service/account/core/AuthWrapper.h"
#include "service/channel/ChannelModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/im/call/CallWrapper.h"
#include "service/im/core/QunWrapper.h"
#include "service/link/ProtoLink.h"
#include "service/shop/ConsumeInfo.h"
#include "service/shop/EntModel.h"
#include "testing/fixture/KivoTest.h"
#include "testing/gallery/DrawnTexts.h"
#include "testing/gallery/GalleryIndex.h"
#include "testing/gallery/GalleryList.h"
#include "testing/gallery/PictureMoment.h"
#include "testing/gallery/PicturesOnTheWay.h"
#include "testing/gallery/TableTexts.h"
#include "testing/gallery/VideoPictures.h"
#include "testing/screen/ScreenDriver.h"
#include "ui/channel/ChannelMicqueueCell.h"
#include "ui/channel/ChannelMicqueueViewController.h"
#include "ui/channel/ChannelSpeakerViewController.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/directory/RecommendChannelViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/LogExt.h"
#include "ui/app/Kivo2AppDelegate.h"
#include "ui/shop/KNAuthenticationViewControllers.h"
#include "utils/codec/HashUtils.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kConfigLine = "kivo-peers: client configuration in ";
// A state's process is ended after this much real time.
constexpr int kStateSeconds = 90;
// How long a step waits for what it needs on the screen (real time; the peers answer on their own).
constexpr auto kStepWait = std::chrono::seconds(8);

void usage() {
  fprintf(stderr, "usage: kivo-gallery [--only ID[,ID...]] LIST OUTPUT\n");
}

std::vector<std::string> splitList(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, separator))
    if (!item.empty()) out.push_back(item);
  return out;
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  return bool(out);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---------------------------------------------------------------- one state, in its own process

platform::Value::Dictionary stringTable(const std::string& localization, const std::string& name) {
  const auto value = platform::Value::fromJson(
      readFile(platform::Bundle::mainBundle().resourcePath() + "/strings/" + localization + "/" + name + ".json"));
  return value && value->isDictionary() ? value->asDictionary() : platform::Value::Dictionary{};
}

// The texts of the other languages' tables among the screen's, while the phone shows its own language's (the
// development region's).
std::vector<std::string> foreignTableTexts(const std::vector<std::string>& screen) {
  const auto& bundle = platform::Bundle::mainBundle();
  const std::string own = bundle.objectForInfoDictionaryKey("CFBundleDevelopmentRegion").asString();
  std::vector<std::string> found;
  if (own.empty() || bundle.preferredLocalization() != own) return found;
  for (const char* table : {"Localizable", "text"}) {
    const auto mine = stringTable(own, table);
    for (const auto& localization : bundle.localizations()) {
      if (localization == own) continue;
      for (auto& text : kivotest::tableTextsShown(screen, stringTable(localization, table), mine))
        found.push_back(localization + ": \"" + text + "\"");
    }
  }
  return found;
}

// Another user beside the application: a second client of the service, signed in as another account before
// the application starts (the application takes any link's state notices as its own), whose session calls
// and requests to join groups the steps send as that user would.
class FarSide : public CallWrapperDelegate {
 public:
  bool signIn(const std::string& account) {
    const platform::Value section = platform::Configuration::sharedObject().section("frontend");
    std::vector<uint16_t> ports;
    for (const auto& p : section["ports"].asArray()) ports.push_back(static_cast<uint16_t>(p.asInt()));
    const std::string host = section["host"].isString() ? section["host"].asString() : "127.0.0.1";
    if (ports.empty()) return false;
    link_ = std::make_shared<ProtoLink>(host, ports, std::vector<std::string>{host}, ports);
    auth_ = std::make_unique<AuthWrapper>(link_);
    call_ = std::make_unique<CallWrapper>(link_, this);
    qun_ = std::make_unique<QunWrapper>(link_);
    if (!link_->connect()) return false;
    const auto end = Clock::now() + kStepWait;
    while (!link_->isConnected() && Clock::now() < end)
      platform::RunLoop::main().runUntil([this] { return link_->isConnected(); }, std::chrono::milliseconds(50));
    return link_->isConnected() &&
           auth_->login(account, HashUtils::sha1HexString(account), false, "kivo-gallery-" + account, std::nullopt,
                        0, std::nullopt, 0, false, true, true, false);
  }
  // Calls the user by a session call and, once the service gave the line, tells him it rings.
  void ring(uint32_t uid) {
    callee_ = uid;
    call_->call(uid);
  }
  bool ringing() const { return ringing_; }
  // Asks the group's owner to let him in (the group's id).
  bool askToJoin(uint32_t qunId) { return qun_->joinQun(qunId, "Hello from the gallery"); }

 private:
  void onCallRequestSuccess(uint32_t peerUid, uint32_t topSid) override {
    if (peerUid != callee_) return;
    call_->notifyCallIsReady(peerUid, topSid);
    ringing_ = true;
  }
  void onCallRequestFailed() override {}
  void onCallResponse(int32_t, uint32_t) override {}
  void onCallCanceled() override {}
  void onIncomingCallRequest(uint32_t, uint32_t, int32_t) override {}
  void onJoinLineSuccessWithPeerUid(uint32_t, const std::vector<MediaProxyInfo>&, uint32_t, uint32_t) override {}
  void onJoinLineFailed() override {}
  void onCallEvent(int32_t, uint32_t) override {}
  void onMediaInfoChanged(int32_t, const std::vector<MediaProxyInfo>&, uint32_t) override {}
  void onPeerCapability(uint32_t, bool, bool) override {}

  std::shared_ptr<ProtoLink> link_;
  std::unique_ptr<AuthWrapper> auth_;
  std::unique_ptr<CallWrapper> call_;
  std::unique_ptr<QunWrapper> qun_;
  uint32_t callee_ = 0;
  bool ringing_ = false;
};

class StateRun {
 public:
  StateRun(const kivotest::GalleryState& state, pid_t peers, std::string output)
      : state_(state), peers_(peers), output_(std::move(output)) {}

  // What moves by itself on the screen (a caret's blink, a spinner's turn) is drawn as the clock's time
  // says: the picture is taken at a whole second of it, where carets are on and spinners at rest, whatever
  // time the steps took; and its status bar reads the time of day at which it is taken. The clock, which
  // falls behind the real time by what the steps' own work takes, moves on to the first whole second at or
  // after it (its "later" steps' seconds ahead) without a turn of the loop, so that only what is drawn by
  // the time changes; a clock ahead of it (by a gesture's length) waits for the real time to reach its minute.
  void atTheTimeOfDay() const {
    auto* clock = dynamic_cast<platform::ManualClock*>(&platform::Clock::current());
    if (!clock) return;
    const double later = seconds(state_, "later");
    const auto real = [later] {
      return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() + later;
    };
    const int64_t micros = kivotest::microsToPictureTime(clock->monotonicMicros(), clock->wallMicros(),
                                                         static_cast<int64_t>(real() * 1e6));
    if (micros) clock->advance(std::chrono::microseconds(micros));
    const auto end = Clock::now() + kStepWait;
    while (std::floor(clock->now() / 60) > std::floor(real() / 60) && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // The verbs as the list's reader checks them.
  static std::vector<kivotest::GalleryVerb> listVerbs();
  // The seconds the state's steps of the verb ("run", "later") let pass at once. The clock starts behind the
  // real time by its "run" steps' seconds, so that it reads the real time when the state is pictured.
  static double seconds(const kivotest::GalleryState& state, const std::string& verb);

  // Runs the steps and writes the picture and texts; the error file says why when the state was missed.
  int run() {
    std::string why;
    bool reached = runSteps(&why);
    const std::string base = output_ + "/" + state_.id;
    if (launched_) {
      driver_.settle();
      atTheTimeOfDay();
      if (const std::string toast = kivotest::toastShownBefore(driver_, toastsBefore_); reached && !toast.empty()) {
        reached = false;
        why = "carries the toast \"" + toast + "\" shown before line " + std::to_string(lastAction_->line) + " (" +
              lastAction_->verb + " " + lastAction_->argument + ")";
      }
      if (!writePicture(base + ".png") && reached) {
        reached = false;
        why = "the screen could not be drawn or written to " + base + ".png";
      }
      // The texts as drawn, where a reader can read them: none that lies under what covers it, off the
      // screen or outside what holds it, no label of which less than half of the ink shows, and a label's
      // only as far as it is drawn.
      std::string texts;
      const auto shown = platform::visibleScreenTexts();
      for (const auto& text : kivotest::readableScreenTexts(driver_)) {
        std::string flat;
        for (char c : text) flat.push_back(c == '\n' || c == '\t' ? ' ' : c);
        texts += flat + "\n";
      }
      writeFile(base + ".txt", texts);
      // The phone shows one language: no text of another language's table beside its own.
      if (const auto foreign = foreignTableTexts(shown); reached && !foreign.empty()) {
        reached = false;
        why = "shows texts of another language's table:";
        for (const auto& f : foreign) why += " " + f;
      }
    }
    // A frozen service runs again once the state is drawn.
    if (frozen_) ::kill(peers_, SIGCONT);
    if (!reached) writeFile(base + ".error", why + (launched_ ? "\n\n" + driver_.describe() : std::string()));
    std::fflush(stdout);
    return reached ? 0 : 1;
  }

 private:
  bool runSteps(std::string* why) {
    for (const auto& step : state_.steps) {
      std::string failure;
      if (!runStep(step, &failure)) {
        *why = "line " + std::to_string(step.line) + " (" + step.verb + " " + step.argument + "): " + failure;
        return false;
      }
    }
    if (!launched_) {
      *why = "the steps never launched the application";
      return false;
    }
    return true;
  }

  // Runs the loop until pred holds of the settled screen, settling it before each look. The phone's clock
  // moves on as the real time passes meanwhile, never ahead of it, as it would on the phone, so that work the
  // answers schedule gets done.
  bool waitFor(const std::function<bool()>& pred, std::chrono::seconds limit = kStepWait) {
    const auto end = Clock::now() + limit;
    for (;;) {
      driver_.settle();
      if (pred()) return true;
      if (Clock::now() >= end) return false;
      // Once it holds, the screen is settled again before the look; else the clock follows the real time.
      if (platform::RunLoop::main().runUntil(pred, std::chrono::milliseconds(50))) continue;
      platform::RunLoop::main().runForSeconds(0.05);
    }
  }

  // A person taps once the screen has stopped changing: the target found, in the same place, among the same
  // texts at three looks in a row (a list that is still being filled or reordered moves under the finger).
  // Where a text keeps changing by itself (a count, a clock), the target staying in its place for a second
  // will do.
  bool stillOn(const std::function<platform::View*()>& find, bool reachable) {
    const auto end = Clock::now() + kStepWait;
    std::vector<std::string> texts;
    platform::Rect place;
    int same = -1, placed = -1;
    std::optional<Clock::time_point> found;
    for (;;) {
      driver_.settle();
      platform::View* v = find();
      if (v && (!reachable || driver_.whyUnreachable(v).empty())) {
        const auto now = driver_.screenText();
        const platform::Rect at = v->convertRectToView(v->bounds(), nullptr);
        placed = placed >= 0 && at == place ? placed + 1 : 0;
        same = same >= 0 && placed > 0 && now == texts ? same + 1 : 0;
        texts = now;
        place = at;
        if (placed == 0) found = Clock::now();
        if (same >= 2 || (placed >= 2 && Clock::now() - *found >= std::chrono::seconds(1))) return true;
      } else {
        same = placed = -1;
      }
      if (Clock::now() >= end) return false;
      platform::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(50));
      platform::RunLoop::main().runForSeconds(0.05);
    }
  }

  bool screenHas(const std::string& text) const {
    for (const auto& t : driver_.screenText())
      if (t.find(text) != std::string::npos) return true;
    return false;
  }

  bool screenShows(const std::string& text) const {
    for (const auto& t : driver_.screenText())
      if (t == text) return true;
    return false;
  }

  void observe() {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name :
         {kAnonymousLoginSucceededNotification, kLoginSucceededNotification, kLoginFailedNotification})
      center.addObserver(this, name, [this](const platform::Notification& n) { ++posted_[n.name]; });
  }

  // ---------------------------------------------------------------- the steps, one handler a verb (kVerbs)

  bool runStep(const kivotest::GalleryStep& step, std::string* why) {
    const Verb* verb = nullptr;
    for (const Verb& v : kVerbs)
      if (step.verb == v.name) verb = &v;
    if (!verb) {
      *why = "unknown step";
      return false;
    }
    if (verb->needs == Needs::launch && !launched_) {
      *why = "the application is not launched yet";
      return false;
    }
    if (verb->role == Role::acts) {
      toastsBefore_ = kivotest::visibleToasts(driver_);
      lastAction_ = &step;
    }
    return (this->*verb->run)(step.argument, step, why);
  }

  bool stepLink(const std::string& a, const kivotest::GalleryStep&, std::string*) {
    link_ = a;
    return true;
  }

  bool stepPhoto(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    // The phone's photo picker answers with this picture of the community's (its file name).
    const std::string path = std::string(KIVO_GALLERY_PICTURES) + "/" + a;
    if (a.find('/') != std::string::npos || !std::filesystem::exists(path)) {
      *why = "no picture " + path;
      return false;
    }
    platform::ImagePickerController::setAutomaticAnswer(path);
    return true;
  }

  bool stepSim(const std::string& a, const kivotest::GalleryStep&, std::string*) {
    // The phone's SIM, by its carrier's name, in China.
    platform::DeviceInfo::currentDevice().setSubscriberCellularProvider(platform::Carrier{a, "460", "00", "cn", true});
    return true;
  }

  bool stepSms(const std::string&, const kivotest::GalleryStep&, std::string* why) {
    // The text message the application composed is sent, as the user taps send in the phone's composer.
    if (!waitFor([] { return !platform::SmsComposer::presentedComposers().empty(); })) {
      *why = "no text message is being composed";
      return false;
    }
    return tapped(platform::SmsComposer::presentedComposers().front()->finish(platform::MessageComposeResult::Sent),
                  why);
  }

  bool stepPeer(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    if (launched_) {
      *why = "the second client signs in before the application starts";
      return false;
    }
    far_ = std::make_unique<FarSide>();
    if (!far_->signIn(a)) {
      *why = "the second client could not reach the service";
      return false;
    }
    return true;
  }

  bool stepLaunch(const std::string&, const kivotest::GalleryStep&, std::string* why) {
    observe();
    delegate_ = std::make_shared<Kivo2AppDelegate>();
    platform::Value options;
    if (!link_.empty())
      options = platform::Value(
          platform::Value::Dictionary{{platform::kApplicationLaunchOptionsURLKey, platform::Value(link_)}});
    platform::Application::sharedApplication().launch(delegate_.get(), options);
    launched_ = true;
    // With the service frozen the start is shown as it waits.
    if (frozen_) return true;
    if (!waitFor([&] { return posted_[kAnonymousLoginSucceededNotification] > 0 ||
                              posted_[kLoginSucceededNotification] > 0; })) {
      *why = "no sign-in at start";
      return false;
    }
    return true;
  }

  bool stepFreeze(const std::string&, const kivotest::GalleryStep&, std::string* why) {
    if (peers_ <= 0 || ::kill(peers_, SIGSTOP) != 0) {
      *why = "the service cannot be stopped";
      return false;
    }
    frozen_ = true;
    return true;
  }

  bool stepSignin(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    const int before = posted_[kLoginSucceededNotification], failed = posted_[kLoginFailedNotification];
    AuthModel::sharedObject().login(a, a);
    if (!waitFor([&] {
          return posted_[kLoginSucceededNotification] > before || posted_[kLoginFailedNotification] > failed;
        })) {
      *why = "no answer to the sign-in";
      return false;
    }
    if (posted_[kLoginFailedNotification] > failed) {
      *why = "the sign-in failed";
      return false;
    }
    return true;
  }

  bool stepWait(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    if (waitFor([&] { return screenHas(a); })) return true;
    *why = "never shown";
    return false;
  }

  bool stepGone(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    if (waitFor([&] { return !screenHas(a); })) return true;
    *why = "never went away";
    return false;
  }

  bool stepShown(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    if (waitFor([&] { return screenShows(a); })) return true;
    *why = "never shown as the whole of a text";
    return false;
  }

  bool stepTimes(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    // "N text": N of the screen's texts are exactly the text (the count of each row of a list).
    const auto blank = a.find(' ');
    const int times = std::atoi(a.c_str());
    if (blank == std::string::npos || times <= 0) {
      *why = "wants \"count text\"";
      return false;
    }
    const std::string text = a.substr(blank + 1);
    const auto shown = [&] {
      const auto texts = driver_.screenText();
      return std::count(texts.begin(), texts.end(), text);
    };
    if (waitFor([&] { return shown() >= times; })) return true;
    *why = "shown " + std::to_string(shown()) + " times";
    return false;
  }

  bool stepPicture(const std::string&, const kivotest::GalleryStep&, std::string* why) {
    // A picture drawn for the screen as it is now: a surface keeps its last picture as the screen turns.
    const kivotest::VideoPictureCounts before = kivotest::videoPictureCounts(driver_);
    if (waitFor([&] { return kivotest::showsVideoPicturesSince(driver_, before); })) return true;
    *why = driver_.findAll<platform::SurfaceView>().empty() ? "no video shown"
           : kivotest::showsVideoPictures(driver_)          ? "the video drew no picture since the step began"
                                                            : "the video never showed a picture";
    return false;
  }

  bool stepSpeaking(const std::string&, const kivotest::GalleryStep&, std::string* why) {
    // The speaker panel frames its user while his voice comes, as the room's channel model tells it.
    const auto missing = [&]() -> std::string {
      auto* room = dynamic_cast<ChannelViewController*>(delegate_->topViewController());
      if (!room) return "no channel room on top";
      const auto& panel = room->currentSpeakerView;
      if (!panel || !panel->isViewLoaded() || panel->view()->isHidden()) return "no speaker panel";
      if (!ChannelModel::sharedObject().isUserSpeaking(panel->uid()))
        return "the voice of " + std::to_string(panel->uid()) + " never came";
      const auto views = driver_.visibleViews();
      if (std::find(views.begin(), views.end(), panel->speakingBtn.get()) == views.end())
        return "the speaker panel shows no speaking frame";
      return "";
    };
    if (waitFor([&] { return missing().empty(); })) return true;
    *why = missing();
    return false;
  }

  bool stepPause(const std::string&, const kivotest::GalleryStep&, std::string* why) {
    // The speaker queue marks only a voice that began after it was made: the stage's speaker stops (the
    // client hears of it) and speaks again, and the queue's row of him then shows his microphone.
    auto* room = dynamic_cast<ChannelViewController*>(delegate_->topViewController());
    if (!room || !room->micqueueViewController || !room->currentSpeakerView) {
      *why = "no speaker queue in a channel room on top";
      return false;
    }
    const uint32_t speaker = room->currentSpeakerView->uid();
    bool stopped = false;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, kChannelUserSpeakingChangedNotification, [&](const platform::Notification& n) {
      const platform::Value& info = n.userInfo;
      if (uint32_t(info[kChannelUserSpeakingUidKey].asInt()) == speaker &&
          !info[kChannelUserSpeakingResultKey].asBool())
        stopped = true;
    });
    const auto missing = [&]() -> std::string {
      if (!stopped) return "the client never heard " + std::to_string(speaker) + " stop";
      const auto& table = room->micqueueViewController->micqueueTableView;
      if (!table) return "the speaker queue has no table";
      const auto views = driver_.visibleViews();
      for (const auto& cell : table->visibleCells()) {
        auto* row = dynamic_cast<ChannelMicqueueCell*>(cell.get());
        if (!row || row->uid != speaker) continue;
        if (std::find(views.begin(), views.end(), row->speakingTipIcon.get()) != views.end()) return "";
        return "the queue's row of " + std::to_string(speaker) + " shows no speaking microphone";
      }
      return "the queue shows no row of " + std::to_string(speaker);
    };
    const bool signalled = peers_ > 0 && ::kill(peers_, SIGUSR1) == 0;
    const bool shown = signalled && waitFor([&] { return missing().empty(); });
    center.removeObserver(this, kChannelUserSpeakingChangedNotification);
    if (shown) return true;
    *why = signalled ? missing() : "the service cannot be told";
    return false;
  }

  bool stepLoaded(const std::string&, const kivotest::GalleryStep&, std::string* why) {
    if (waitFor([&] { return kivotest::picturesOnTheWay(driver_).empty(); })) return true;
    *why = "still on the way after " + std::to_string(kStepWait.count()) + " s:";
    for (const auto& what : kivotest::picturesOnTheWay(driver_)) *why += " " + what + ";";
    why->pop_back();
    return false;
  }

  bool stepLoading(const std::string&, const kivotest::GalleryStep&, std::string* why) {
    const auto others = [&] {
      return kivotest::picturesOnTheWay(driver_, nullptr, kivotest::Spinners::leftOut);
    };
    if (waitFor([&] { return kivotest::spinnerTurns(driver_) && others().empty(); })) return true;
    if (!kivotest::spinnerTurns(driver_)) {
      *why = "no spinner turns";
      return false;
    }
    *why = "still on the way after " + std::to_string(kStepWait.count()) + " s:";
    for (const auto& what : others()) *why += " " + what + ";";
    why->pop_back();
    return false;
  }

  bool stepSeen(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    if (waitFor([&] { return driver_.findByAccessibilityLabel(a) != nullptr; })) return true;
    *why = "no visible view labelled \"" + a + "\"";
    return false;
  }

  bool stepTap(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    if (!stillOn([&] { return driver_.findByText(a); }, true)) {
      platform::View* v = driver_.findByText(a);
      *why = v ? driver_.whyUnreachable(v) : "no visible \"" + a + "\"";
      return false;
    }
    return tapped(driver_.tap(a), why);
  }

  bool stepTouch(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    // A finger on the text touches whatever lies on it (a row's button over its labels).
    if (!stillOn([&] { return driver_.findByText(a); }, false)) {
      *why = "no visible \"" + a + "\"";
      return false;
    }
    platform::View* v = driver_.findByText(a);
    const platform::Rect r = v->convertRectToView(v->bounds(), nullptr);
    return tapped(driver_.tapAt(platform::Point{r.midX(), r.midY()}), why);
  }

  bool stepPage(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    if (!waitFor([&] {
          auto* web = driver_.find<platform::WebView>();
          return web && web->frameOfControl(a).has_value();
        })) {
      *why = "no page with \"" + a + "\"";
      return false;
    }
    return tapped(driver_.tapInPage(driver_.find<platform::WebView>(), a), why);
  }

  bool stepTapin(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    if (!stillOn([&] { return driver_.findByAccessibilityLabel(a); }, true)) {
      *why = "no reachable view labelled \"" + a + "\"";
      return false;
    }
    return tapped(driver_.tap(driver_.findByAccessibilityLabel(a)), why);
  }

  bool stepTapat(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    float x = 0, y = 0;
    if (std::sscanf(a.c_str(), "%f %f", &x, &y) != 2) {
      *why = "wants \"x y\"";
      return false;
    }
    return tapped(driver_.tapAt(platform::Point{x, y}), why);
  }

  bool stepDrag(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    float x = 0, y = 0, dx = 0, dy = 0;
    if (std::sscanf(a.c_str(), "%f %f %f %f", &x, &y, &dx, &dy) != 4) {
      *why = "wants \"x y dx dy\"";
      return false;
    }
    // The view under the point, dragged from its centre by the same amount.
    platform::View* under = nullptr;
    for (platform::View* v : driver_.visibleViews()) {
      const platform::Rect r = v->convertRectToView(v->bounds(), nullptr);
      if (x >= r.x() && x < r.x() + r.width() && y >= r.y() && y < r.y() + r.height()) under = v;
    }
    return tapped(under && driver_.drag(under, dx, dy), why);
  }

  bool stepType(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    auto* input = platform::Keyboard::shared().input();
    if (!input) {
      *why = "no input is being edited";
      return false;
    }
    return tapped(driver_.type(input, a), why);
  }

  bool stepDelete(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    const int times = std::atoi(a.c_str());
    if (times <= 0) {
      *why = "wants a count";
      return false;
    }
    return tapped(driver_.backspace(nullptr, times), why);
  }

  bool stepReturn(const std::string&, const kivotest::GalleryStep&, std::string* why) {
    return tapped(driver_.pressReturn(), why);
  }

  bool stepSend(const std::string&, const kivotest::GalleryStep&, std::string* why) {
    // A message input takes no newline: its return sends the text, which leaves the input.
    auto* input = dynamic_cast<platform::TextView*>(platform::Keyboard::shared().input());
    if (!input || input->text().empty()) {
      *why = "no message input holds text";
      return false;
    }
    driver_.pressReturn();
    driver_.settle();
    if (!input->text().empty()) *why = "the text stayed in the input";
    return input->text().empty();
  }

  bool stepAlert(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    if (!waitFor([&] { return driver_.topAlert() != nullptr; })) {
      *why = "no alert";
      return false;
    }
    return tapped(driver_.clickAlertButton(a), why);
  }

  bool stepSheet(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    if (!waitFor([&] { return driver_.topActionSheet() != nullptr; })) {
      *why = "no action sheet";
      return false;
    }
    return tapped(driver_.clickActionSheetButton(a), why);
  }

  bool stepJoin(const std::string& a, const kivotest::GalleryStep&, std::string*) {
    // Starts the join only: the room shows loading until the service answers (wait for what it shows).
    delegate_->joinChannel(std::atoi(a.c_str()));
    driver_.settle();
    return true;
  }

  bool stepPerson(const std::string& a, const kivotest::GalleryStep&, std::string*) {
    delegate_->showFriendOrStrangerInfoByUid(static_cast<uint32_t>(std::strtoul(a.c_str(), nullptr, 10)));
    driver_.settle();
    return true;
  }

  bool stepCall(const std::string& a, const kivotest::GalleryStep&, std::string*) {
    delegate_->call(static_cast<uint32_t>(std::strtoul(a.c_str(), nullptr, 10)));
    driver_.settle();
    return true;
  }

  bool stepRing(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    if (!far_) {
      *why = "no second client (peer)";
      return false;
    }
    far_->ring(static_cast<uint32_t>(std::strtoul(a.c_str(), nullptr, 10)));
    if (!waitFor([&] { return far_->ringing(); })) {
      *why = "the service gave the second client no call line";
      return false;
    }
    return true;
  }

  bool stepAskjoin(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    if (!far_) {
      *why = "no second client (peer)";
      return false;
    }
    if (!far_->askToJoin(static_cast<uint32_t>(std::strtoul(a.c_str(), nullptr, 10)))) {
      *why = "the second client's request was not sent";
      return false;
    }
    return true;
  }

  bool stepGuide(const std::string&, const kivotest::GalleryStep&, std::string* why) {
    // Every state has a fresh app home: each room it enters is a first visit, which shows the guide.
    if (!waitFor([&] { return driver_.findByAccessibilityLabel("ChannelGuide") != nullptr; })) {
      *why = "no first-visit guide";
      return false;
    }
    return tapped(driver_.tap(driver_.findByAccessibilityLabel("ChannelGuide")), why);
  }

  bool stepRun(const std::string& a, const kivotest::GalleryStep&, std::string*) {
    const double seconds = std::atof(a.c_str());
    // In short steps with a look at the peers between them, as the phone's time passes.
    for (double done = 0; done < seconds; done += 0.5) {
      platform::RunLoop::main().runForSeconds(std::min(0.5, seconds - done));
      platform::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(5));
    }
    driver_.settle();
    return true;
  }

  bool stepIdle(const std::string& a, const kivotest::GalleryStep&, std::string*) {
    const auto seconds = std::chrono::milliseconds(static_cast<int64_t>(std::atof(a.c_str()) * 1000));
    const auto end = Clock::now() + seconds;
    while (Clock::now() < end) {
      platform::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(50));
      platform::RunLoop::main().runForSeconds(0.05);
    }
    driver_.settle();
    return true;
  }

  bool stepHold(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    if (a != "landscape" && a != "portrait") {
      *why = "wants landscape or portrait";
      return false;
    }
    // Gravity along the phone's x axis when held sideways, along -y when upright.
    platform::MotionManager::setAccelerometerAvailable(true);
    platform::MotionManager::setAcceleration(a == "landscape" ? platform::Acceleration{1, 0, 0}
                                                              : platform::Acceleration{0, -1, 0});
    for (int i = 0; i < 10; ++i) platform::RunLoop::main().runForSeconds(0.1);
    driver_.settle();
    return true;
  }

  bool stepOffline(const std::string&, const kivotest::GalleryStep&, std::string*) {
    platform::Reachability::setNetwork(platform::Reachability::Network::None);
    driver_.settle();
    return true;
  }

  bool stepLandscape(const std::string& a, const kivotest::GalleryStep&, std::string* why) {
    if (a != "left" && a != "right") {
      *why = "wants left or right";
      return false;
    }
    turn_ = a;
    return true;
  }

  bool stepDump(const std::string&, const kivotest::GalleryStep& step, std::string*) {
    std::ofstream views(output_ + "/" + state_.id + ".views", std::ios::app);
    views << "line " << step.line << ":\n" << driver_.describe() << "\n";
    return true;
  }

  // Opens a screen that nothing in the application opens, made as the one that would own it makes it:
  // the gift picker by the room on top (its own open, as its hidden gift button would ask), the room's and
  // the payment confirmation's deduction alerts from the entertainment model's notice, the phone
  // verification and the recommended lives pushed on the application's navigation.
  bool stepPresent(const std::string& name, const kivotest::GalleryStep&, std::string* why) {
    if (name == "gift") {
      auto* room = dynamic_cast<ChannelViewController*>(delegate_->topViewController());
      if (!room) {
        *why = "no channel room on top";
        return false;
      }
      // The picker lays out the gifts the room offers when it opens: a person reaches it once the room's
      // gift list has come (with the channel's gift configuration), as the button to open it shows then.
      // A room that offers none never gets one: after the step's wait its picker opens empty.
      const auto ent = AppModel::sharedObject().entModel();
      waitFor([&] { return ent && ent->giftTypeArray() && !ent->giftTypeArray()->empty(); });
      room->giftButtonPressed();
      driver_.settle();
      return true;
    }
    // A coin deduction the service asks the user to confirm, as the entertainment model announces the
    // service's request (kivo-peers never sends one by itself): one the room asks about, or one whose data
    // the payment confirmation fetches from its confirmation address for its own alert.
    if (name == "consume" || name == "payment") {
      if (!dynamic_cast<ChannelViewController*>(delegate_->topViewController())) {
        *why = "no channel room on top";
        return false;
      }
      platform::Value::Dictionary info;
      if (name == "consume") {
        auto consume = std::make_shared<ConsumeInfo>();
        consume->setOrderId("gallery-order-1");
        consume->setUid(AppModel::sharedObject().myUid());
        consume->setAmount(100);
        consume->setNotifyText("本次将扣除100Kv币，是否继续？");
        info[kConsumeInfoKey] = platform::Value(std::static_pointer_cast<platform::Object>(consume));
        platform::NotificationCenter::defaultCenter().post(kConsumeConfirmNotification, nullptr,
                                                           platform::Value(std::move(info)));
      } else {
        // kivo-peers serves the confirmation endpoint on its one HTTP peer, which the configuration names
        // as the education pages' host.
        const platform::Value host = platform::Configuration::sharedObject().section("education")["host"];
        if (!host.isString()) {
          *why = "the configuration names no loopback HTTP peer";
          return false;
        }
        info[kKvBConfirmUrlKey] = platform::Value(host.asString() + "/paycfm/data?key=gallery-order-2");
        platform::NotificationCenter::defaultCenter().post(kKvBConfirmNotification, nullptr,
                                                           platform::Value(std::move(info)));
      }
      driver_.settle();
      return true;
    }
    std::shared_ptr<platform::ViewController> screen;
    if (name == "authentication") screen = std::make_shared<KNAuthenticationViewController>();
    else if (name == "recommend") screen = std::make_shared<RecommendChannelViewController>();
    if (!screen) {
      *why = "wants gift, consume, payment, authentication or recommend";
      return false;
    }
    delegate_->pushViewController(screen, true);
    driver_.settle();
    return true;
  }

  // The screen as drawn; a screen that turns its interface sideways is written turned back, as a person
  // holding the phone sideways reads it (left: a quarter turn counter-clockwise).
  bool writePicture(const std::string& path) {
    auto image = platform::renderScreen();
    if (!image) return false;
    if (!turn_.empty() && image->format() != platform::Image::Format::Gray8) {
      const int w = image->pixelWidth(), h = image->pixelHeight();
      const platform::Bytes& from = image->pixels();
      platform::Bytes to(from.size());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Turned left, the source column x becomes the row w-1-x; turned right, the row x read backwards.
          const int nx = turn_ == "left" ? y : h - 1 - y;
          const int ny = turn_ == "left" ? w - 1 - x : x;
          std::memcpy(&to[(static_cast<size_t>(ny) * h + nx) * 4], &from[(static_cast<size_t>(y) * w + x) * 4], 4);
        }
      image = platform::Image::imageWithPixels(image->format(), h, w, std::move(to), image->scale());
      if (!image) return false;
    }
    auto png = image->pngRepresentation();
    if (!png) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    return bool(out);
  }

  bool tapped(bool ok, std::string* why) {
    driver_.settle();
    if (!ok) *why = driver_.lastError();
    return ok;
  }

  // A verb of the list's steps: its name, what follows it on the line, whether it waits for the launched
  // application, what it does (acts on the phone or its service, checks what the screen shows, or neither:
  // sets up the phone, lets time pass) and its handler (given the argument and the step).
  enum class Argument { none, text };
  enum class Needs { nothing, launch };
  enum class Role { acts, checks, passes };
  struct Verb {
    const char* name;
    Argument argument;
    Needs needs;
    Role role;
    bool (StateRun::*run)(const std::string& argument, const kivotest::GalleryStep& step, std::string* why);
  };
  static const std::vector<Verb> kVerbs;

  const kivotest::GalleryState& state_;
  pid_t peers_;
  std::string output_;
  std::string link_;
  std::string turn_;
  bool frozen_ = false;
  bool launched_ = false;
  std::shared_ptr<Kivo2AppDelegate> delegate_;
  std::unique_ptr<FarSide> far_;
  // The toasts on the screen as the last step that acts began, and that step.
  kivotest::Toasts toastsBefore_;
  const kivotest::GalleryStep* lastAction_ = nullptr;
  kivotest::ScreenDriver driver_;
  std::map<std::string, int> posted_;
};

// Every verb a step may use, what it does and its handler (above).
const std::vector<StateRun::Verb> StateRun::kVerbs = {
    // the application is launched with this link (before "launch")
    {"link", Argument::text, Needs::nothing, Role::passes, &StateRun::stepLink},
    // the phone holds a SIM of this carrier (its name, e.g. 中国移动)
    {"sim", Argument::text, Needs::nothing, Role::passes, &StateRun::stepSim},
    // the photo picker answers with this picture (a file of testing/kivo-peers/pictures)
    {"photo", Argument::text, Needs::nothing, Role::passes, &StateRun::stepPhoto},
    // a second client signs in as the account (before "launch"), for the far side of calls
    {"peer", Argument::text, Needs::nothing, Role::passes, &StateRun::stepPeer},
    // the service stops answering (its processes are stopped) until the picture
    {"freeze", Argument::none, Needs::nothing, Role::acts, &StateRun::stepFreeze},
    // launches the application and waits for its guest sign-in
    {"launch", Argument::none, Needs::nothing, Role::acts, &StateRun::stepLaunch},
    // sends the text message the application composed (the phone's composer)
    {"sms", Argument::none, Needs::nothing, Role::acts, &StateRun::stepSms},
    // signs in as the account (its name is its password) and waits for the answer
    {"signin", Argument::text, Needs::launch, Role::acts, &StateRun::stepSignin},
    // waits until a text on the screen contains the argument
    {"wait", Argument::text, Needs::launch, Role::checks, &StateRun::stepWait},
    // waits until no text on the screen contains the argument
    {"gone", Argument::text, Needs::launch, Role::checks, &StateRun::stepGone},
    // waits until a text on the screen is exactly the argument (a count, a number)
    {"shown", Argument::text, Needs::launch, Role::checks, &StateRun::stepShown},
    // waits until "N text": N texts on the screen are exactly the text (a count on each row of a list)
    {"times", Argument::text, Needs::launch, Role::checks, &StateRun::stepTimes},
    // waits until the screen's video shows a picture drawn since the step began, for the screen as it is
    // (every visible video area has one)
    {"picture", Argument::none, Needs::launch, Role::checks, &StateRun::stepPicture},
    // waits until a view with this accessibility label is visible (a mark that has no text)
    {"seen", Argument::text, Needs::launch, Role::checks, &StateRun::stepSeen},
    // waits until every visible picture the screen fetches has come: no spinner turns, no address picture or
    // portrait shows the default that stands for it meanwhile
    {"loaded", Argument::none, Needs::launch, Role::checks, &StateRun::stepLoaded},
    // waits until the room's speaker panel shows its user speaking (his voice has come): the speaking frame
    {"speaking", Argument::none, Needs::launch, Role::checks, &StateRun::stepSpeaking},
    // the stage's speaker falls silent and speaks again (the service is told); waits until the speaker queue's
    // row of him shows his speaking microphone
    {"pause", Argument::none, Needs::launch, Role::acts, &StateRun::stepPause},
    // waits until a spinner turns and every other visible picture the screen fetches has come: a loading
    // state, whose spinner is what it shows
    {"loading", Argument::none, Needs::launch, Role::checks, &StateRun::stepLoading},
    // taps the topmost view showing exactly this text
    {"tap", Argument::text, Needs::launch, Role::acts, &StateRun::stepTap},
    // taps the place of this text, whatever view lies on it
    {"touch", Argument::text, Needs::launch, Role::acts, &StateRun::stepTouch},
    // taps the link or button of the web page shown with this text
    {"page", Argument::text, Needs::launch, Role::acts, &StateRun::stepPage},
    // taps the view with this accessibility label
    {"tapin", Argument::text, Needs::launch, Role::acts, &StateRun::stepTapin},
    // taps the screen at "x y" (points)
    {"tapat", Argument::text, Needs::launch, Role::acts, &StateRun::stepTapat},
    // drags "x y dx dy" (points)
    {"drag", Argument::text, Needs::launch, Role::acts, &StateRun::stepDrag},
    // types into the input being edited (tap its field first)
    {"type", Argument::text, Needs::launch, Role::acts, &StateRun::stepType},
    // presses the keyboard's delete key this many times in the input being edited
    {"delete", Argument::text, Needs::launch, Role::acts, &StateRun::stepDelete},
    // presses the keyboard's return key
    {"return", Argument::none, Needs::launch, Role::acts, &StateRun::stepReturn},
    // presses return in a message input that sends its text on it (the text leaves)
    {"send", Argument::none, Needs::launch, Role::acts, &StateRun::stepSend},
    // taps the button of the alert shown
    {"alert", Argument::text, Needs::launch, Role::acts, &StateRun::stepAlert},
    // taps the button of the action sheet shown
    {"sheet", Argument::text, Needs::launch, Role::acts, &StateRun::stepSheet},
    // starts joining the channel (its number); the room opens loading
    {"join", Argument::text, Needs::launch, Role::acts, &StateRun::stepJoin},
    // opens the homepage of the user (uid), as a link to them does
    {"person", Argument::text, Needs::launch, Role::acts, &StateRun::stepPerson},
    // calls the user (uid), as a conversation's telephone button does
    {"call", Argument::text, Needs::launch, Role::acts, &StateRun::stepCall},
    // the second client calls the user (uid)
    {"ring", Argument::text, Needs::launch, Role::acts, &StateRun::stepRing},
    // the second client asks to join the group (its id, not its number)
    {"askjoin", Argument::text, Needs::launch, Role::acts, &StateRun::stepAskjoin},
    // waits for the room's first-visit guide and taps it away
    {"guide", Argument::none, Needs::launch, Role::acts, &StateRun::stepGuide},
    // lets this many seconds of the phone's clock pass at once (time-outs come at once); the state's clock
    // starts that much behind the real time, so that it reads the real time when pictured
    {"run", Argument::text, Needs::launch, Role::passes, &StateRun::stepRun},
    // lets this many seconds of the phone's clock pass at once, ahead of the real time and the service's
    // clocks (what the service did reads that much older); the index says its status bar reads ahead
    {"later", Argument::text, Needs::launch, Role::passes, &StateRun::stepRun},
    // lets this many seconds of real time pass, the phone's clock with it (video)
    {"idle", Argument::text, Needs::launch, Role::passes, &StateRun::stepIdle},
    // the phone is held "landscape" or "portrait" (its accelerometer says so)
    {"hold", Argument::text, Needs::launch, Role::acts, &StateRun::stepHold},
    // the phone loses its network
    {"offline", Argument::none, Needs::launch, Role::acts, &StateRun::stepOffline},
    // the screen turns its interface sideways: its picture is turned "left" or "right"
    {"landscape", Argument::text, Needs::launch, Role::passes, &StateRun::stepLandscape},
    // opens a screen that no road of the application opens: "gift" (the room's gift picker), "consume" and "payment"
    // (a deduction to confirm, in the room), "authentication" (the phone verification), "recommend" (the recommended
    // lives)
    {"present", Argument::text, Needs::launch, Role::acts, &StateRun::stepPresent},
    // writes the visible views to <state>.views (for writing the steps)
    {"dump", Argument::none, Needs::launch, Role::passes, &StateRun::stepDump},
};

std::vector<kivotest::GalleryVerb> StateRun::listVerbs() {
  std::vector<kivotest::GalleryVerb> out;
  for (const Verb& v : kVerbs)
    out.push_back({v.name, v.argument == Argument::text, v.role == Role::checks, std::string(v.name) == "later"});
  return out;
}

double StateRun::seconds(const kivotest::GalleryState& state, const std::string& verb) {
  double seconds = 0;
  for (const auto& step : state.steps)
    if (step.verb == verb) seconds += std::max(0.0, std::atof(step.argument.c_str()));
  return seconds;
}

// The process of one state: the application's own start-up (as its main does), on the manual clock that the
// screen driver times its touches on, set to the real time of day so that the peers' times read right (less
// what the state's "run" steps will move it on at once, so that it reads the real time when pictured).
int runState(const kivotest::GalleryList& list, const std::string& id, const std::string& config, pid_t peers,
             const std::string& output) {
  const kivotest::GalleryState* state = list.state(id);
  if (!state) {
    fprintf(stderr, "kivo-gallery: no state %s\n", id.c_str());
    return 2;
  }
  // The phone as it comes, in its own language: the environment chooses none.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
  const std::string home = kivotest::makeTempDir("kivo-gallery-" + id);
  platform::Paths::setHome(home);
  ::setenv("KIVO_HOME", home.c_str(), 1);
  ::setenv("KIVO_CONFIG", config.c_str(), 1);
  auto clock = std::make_shared<platform::ManualClock>();
  clock->setNow(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() -
                StateRun::seconds(*state, "run"));
  platform::Clock::install(clock);
  signal(SIGPIPE, SIG_IGN);
  LogExt::prepareForLogging();
  setUpSchemas();
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  auto smsCenter = platform::SmsCenter::install(platform::SmsCenter::configuredAddress());
  // The application's own quit must not end the state before its picture.
  platform::Application::setExitHook([](int) {});
  int status = StateRun(*state, peers, output).run();
  platform::Logger::flush();
  // A missed state keeps the application's log beside its error, for whoever mends the steps.
  if (status != 0) {
    std::error_code ec;
    std::filesystem::copy_file(LogExt::loggingFilePath(), output + "/" + id + ".log",
                               std::filesystem::copy_options::overwrite_existing, ec);
  }
  kivotest::removeTree(home);
  // The screens, the service client and the media threads end with the process.
  std::fflush(nullptr);
  _exit(status);
}

// ---------------------------------------------------------------- the gallery

// Set by an interrupt (Ctrl-C, SIGTERM): the state running is ended and the gallery cleans up and stops.
volatile sig_atomic_t gInterrupted = 0;

void onInterrupt(int) { gInterrupted = 1; }

class Child {
 public:
  // Starts argv with standard error added to errPath and its standard output on a pipe (read by lines), or
  // added to errPath too; with tempDir, the child's temporary files go there. The child is killed when the
  // gallery ends, however it ends (a frozen service, a test's time-out), so that no server or state
  // outlives it.
  bool start(const std::vector<std::string>& argv, const std::string& errPath, bool readOutput,
             const std::string& tempDir = std::string()) {
    int out[2] = {-1, -1};
    if (readOutput && pipe2(out, O_CLOEXEC) != 0) return false;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    // The gallery's own process starts no threads, so the child may run what it likes before exec.
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      if (!tempDir.empty()) ::setenv("TMPDIR", tempDir.c_str(), 1);
      const int in = open("/dev/null", O_RDONLY);
      const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (in < 0 || err < 0) _exit(127);
      dup2(in, 0);
      dup2(readOutput ? out[1] : err, 1);
      dup2(err, 2);
      execv(args[0], args.data());
      _exit(127);
    }
    if (readOutput) close(out[1]);
    if (pid_ < 0) {
      if (readOutput) close(out[0]);
      return false;
    }
    if (readOutput) out_ = fdopen(out[0], "r");
    return true;
  }
  // The rest of the first line starting with prefix; "" when the output ends first.
  std::string waitLine(const std::string& prefix) {
    char* line = nullptr;
    size_t size = 0;
    std::string found;
    while (out_ && getline(&line, &size, out_) > 0) {
      std::string text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      if (text.rfind(prefix, 0) == 0) {
        found = text.substr(prefix.size());
        break;
      }
    }
    free(line);
    return found;
  }
  // Waits for the end (killing it after `seconds`); its exit status, -1 when killed or not started.
  int wait(int seconds) {
    if (pid_ <= 0) return -1;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (Clock::now() >= end || gInterrupted) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        status = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    if (out_) fclose(out_);
    out_ = nullptr;
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  void stop(int seconds) {
    terminate();
    wait(seconds);
  }
  // Asks it to end (waking it first if it was stopped) without waiting.
  void terminate() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGTERM);
  }
  // Whether it has ended (and is reaped); true when it never started.
  bool hasEnded() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    if (out_) fclose(out_);
    out_ = nullptr;
    return true;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

int runGallery(const kivotest::GalleryList& list, const std::string& listPath, const std::vector<std::string>& ids,
               const std::string& output) {
  namespace fs = std::filesystem;
  const std::string pictures = output + "/gallery";
  std::error_code ec;
  fs::create_directories(pictures, ec);
  for (const auto& id : ids)
    for (const char* ext : {".png", ".txt", ".error", ".log", ".views"}) fs::remove(pictures + "/" + id + ext, ec);
  const std::string work = kivotest::makeTempDir("kivo-gallery");
  const std::string config = work + "/client-config.json";
  struct sigaction interrupt = {};
  interrupt.sa_handler = onInterrupt;
  sigemptyset(&interrupt.sa_mask);
  sigaction(SIGINT, &interrupt, nullptr);
  sigaction(SIGTERM, &interrupt, nullptr);

  // Each state has a service of its own, as it has a phone of its own: what one state did there (the group
  // messages its sign-in fetched, a request it sent) is not found by the next. A finished state's service
  // stops while the next state runs.
  std::vector<std::unique_ptr<Child>> stopping;
  const auto reapStopped = [&stopping] {
    stopping.erase(std::remove_if(stopping.begin(), stopping.end(), [](const auto& c) { return c->hasEnded(); }),
                   stopping.end());
  };
  const auto startService = [&](const std::string& id) -> std::unique_ptr<Child> {
    auto service = std::make_unique<Child>();
    const std::string peersLog = work + "/" + id + ".kivo-peers.log";
    if (service->start({KIVO_PEERS_EXECUTABLE, "--free-ports", "--write-config", config, "--log", peersLog}, peersLog,
                       true) &&
        !service->waitLine(kConfigLine).empty())
      return service;
    service->stop(10);
    return nullptr;
  };
  const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
  std::map<std::string, kivotest::GalleryResult> results;
  const auto started = Clock::now();
  for (const auto& id : ids) {
    if (gInterrupted) break;
    const auto begun = Clock::now();
    // The state's temporary files (its app home among them) go into a folder of its own, removed once its
    // process is gone, however it ended: killed at its time limit, or quitting while the application's own
    // threads still write into its home.
    const std::string temp = work + "/" + id + ".tmp";
    fs::create_directories(temp, ec);
    reapStopped();
    std::unique_ptr<Child> peers = startService(id);
    if (gInterrupted) {
      if (peers) stopping.push_back(std::move(peers));
      break;
    }
    int status = -1;
    bool spawned = false;
    if (peers) {
      Child state;
      spawned = state.start({self, "--state", id, "--config", config, "--peers", std::to_string(peers->pid()),
                             listPath, pictures},
                            work + "/" + id + ".log", false, temp);
      status = spawned ? state.wait(kStateSeconds) : -1;
      peers->terminate();  // a frozen service too
      stopping.push_back(std::move(peers));
    }
    kivotest::removeTree(temp);
    if (gInterrupted) break;
    kivotest::GalleryResult& r = results[id];
    r.reached = status == 0;
    r.hasPicture = fs::exists(pictures + "/" + id + ".png");
    r.texts = linesOf(readFile(pictures + "/" + id + ".txt"));
    if (!r.reached) {
      const auto error = linesOf(readFile(pictures + "/" + id + ".error"));
      r.why = !error.empty() ? error.front()
              : !spawned && status == -1 ? "kivo-peers did not start (log: " + work + "/" + id + ".kivo-peers.log)"
              : status == -1 ? "the state's process did not end by itself (log: " + work + "/" + id + ".log)"
                             : "the state's process ended with " + std::to_string(status) + " (" +
                                   readFile(work + "/" + id + ".log").substr(0, 400) + ")";
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
    fprintf(stdout, "gallery: %-32s %s (%.1f s)%s%s\n", id.c_str(), r.reached ? "ok" : "MISSED", seconds,
            r.reached ? "" : ": ", r.why.c_str());
    std::fflush(stdout);
  }
  for (auto& service : stopping) service->stop(15);
  stopping.clear();
  if (gInterrupted) {
    fprintf(stdout, "gallery: interrupted\n");
    kivotest::removeTree(work);
    return 130;
  }
  // The states not run this time keep the pictures of an earlier run on the page.
  std::map<std::string, kivotest::GalleryResult> shown = results;
  for (const auto& id : list.stateIds()) {
    if (shown.count(id) || !fs::exists(pictures + "/" + id + ".png")) continue;
    kivotest::GalleryResult& r = shown[id];
    const auto error = linesOf(readFile(pictures + "/" + id + ".error"));
    r.reached = error.empty();
    r.why = error.empty() ? "" : error.front();
    r.hasPicture = true;
    r.texts = linesOf(readFile(pictures + "/" + id + ".txt"));
  }
  // The screen tests write their pictures into folders beside the gallery's (Suite.Test/name.png).
  std::vector<kivotest::TestPictures> tests;
  for (const auto& entry : fs::directory_iterator(output, ec)) {
    if (!entry.is_directory() || entry.path().filename() == "gallery") continue;
    kivotest::TestPictures test{entry.path().filename().string(), {}};
    for (const auto& file : fs::directory_iterator(entry.path(), ec))
      if (file.path().extension() == ".png") test.files.push_back(file.path().filename().string());
    if (test.files.empty()) continue;
    std::sort(test.files.begin(), test.files.end());
    tests.push_back(std::move(test));
  }
  std::sort(tests.begin(), tests.end(), [](const auto& a, const auto& b) { return a.folder < b.folder; });
  writeFile(output + "/index.html", kivotest::galleryIndexHtml(list, shown, "gallery", tests));
  size_t reached = 0;
  for (const auto& [id, r] : results) reached += r.reached;
  fprintf(stdout, "gallery: %zu of %zu states in %.0f s; index: %s/index.html\n", reached, results.size(),
          std::chrono::duration<double>(Clock::now() - started).count(), output.c_str());
  if (reached == results.size()) kivotest::removeTree(work);
  else fprintf(stdout, "gallery: the processes' logs are in %s\n", work.c_str());
  return reached == results.size() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string only, stateId, config;
  pid_t peers = -1;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--only" && i + 1 < argc) only = argv[++i];
    else if (arg == "--state" && i + 1 < argc) stateId = argv[++i];
    else if (arg == "--config" && i + 1 < argc) config = argv[++i];
    else if (arg == "--peers" && i + 1 < argc) peers = static_cast<pid_t>(std::atoi(argv[++i]));
    else if (!arg.empty() && arg[0] != '-') positional.push_back(arg);
    else {
      usage();
      return 2;
    }
  }
  if (positional.size() != 2) {
    usage();
    return 2;
  }
  kivotest::GalleryList list(StateRun::listVerbs());
  std::string error;
  if (!list.load(positional[0], &error)) {
    fprintf(stderr, "kivo-gallery: %s: %s\n", positional[0].c_str(), error.c_str());
    return 2;
  }
  if (!stateId.empty()) return runState(list, stateId, config, peers, positional[1]);

  std::vector<std::string> ids = list.stateIds();
  if (!only.empty()) {
    ids.clear();
    for (const auto& id : splitList(only, ','))
      if (list.state(id)) ids.push_back(id);
      else {
        fprintf(stderr, "kivo-gallery: no state %s in %s\n", id.c_str(), positional[0].c_str());
        return 2;
      }
  }
  const std::string listPath = std::filesystem::absolute(positional[0]).string();
  return runGallery(list, listPath, ids, std::filesystem::absolute(positional[1]).string());
}
