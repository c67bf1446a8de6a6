/*
 * Keeps the bookkeeping of animations whose end state the views have already taken. A begin or a
 * block pushes an entry on a stack, views report each changed property to the top entry, and the
 * commit pops it and hands it to start(), which records it and schedules its start and end calls
 * on the main loop. Each animated pair of view and property has one owning animation, and a new
 * one on the same pair ends the old first. finish() is the single way out for a running animation,
 * whether its time has come or it was cut short.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/ui/View.h"

namespace platform {

namespace {

// An animation still being described, between its begin and its commit. Entries nest, and setters
// and property changes go to the last one only.
struct Open {
  AnimationRecord record;
  Animations::Completion completion;
  AnimationDelegate* delegate = nullptr;
  void* context = nullptr;
};

// A committed animation whose end has not been handled. Its timer is 0 when it ends on the next
// turn instead of after a delay.
struct Running {
  Animations::Completion completion;
  AnimationDelegate* delegate = nullptr;
  void* context = nullptr;
  std::shared_ptr<Transition> transition;
  RunLoop::Id timer = 0;
  // The pairs this animation took in the owners map. The view pointers are compared and never
  // followed, as a view may be gone.
  std::vector<std::pair<const View*, std::string>> keys;
};

// Ids grow and are not reused until the whole state is reset, so a late timer cannot end a newer
// animation by mistake. An id in owners belongs to an entry in running, except briefly inside
// start().
struct AnimationState {
  std::vector<Open> open;
  std::vector<AnimationRecord> records;
  std::map<uint64_t, Running> running;
  std::map<std::pair<const View*, std::string>, uint64_t> owners;
  uint64_t nextId = 1;
  bool enabled = true;
  int withoutDepth = 0;
};

AnimationState& state() { return SharedObject<AnimationState>::get("platform.Animations"); }

// The delegates alive: an animation ends after its delay and duration, often after the screen that asked
// for it has gone. Never freed, as delegates may outlive the process's static state.
std::set<const AnimationDelegate*>& liveDelegates() {
  // Delegates may be constructed or destroyed at any time, so this set is kept apart from the
  // resettable state.
  static auto* all = new std::set<const AnimationDelegate*>;
  return *all;
}

// Searches from the newest record, since the one asked for is usually recent. Answers null once
// the records were cleared. The pointer holds only until the records next change.
AnimationRecord* recordOf(uint64_t id) {
  auto& recs = state().records;
  for (auto it = recs.rbegin(); it != recs.rend(); ++it)
    if (it->id == id) return &*it;
  return nullptr;
}

// Runs the completion of a running animation: at once from its timer, or on the next turn when ended early.
void finish(uint64_t id, bool finished) {
  auto& st = state();
  auto it = st.running.find(id);
  // A second call for the same id ends here, so an animation is ended at most once.
  if (it == st.running.end()) return;
  Running run = std::move(it->second);
  // The entry leaves the map before any callback runs, so a completion may start or end animations
  // without meeting this one half ended.
  st.running.erase(it);
  for (auto& key : run.keys) {
    auto o = st.owners.find(key);
    // A pair is given up only while this animation still owns it.
    if (o != st.owners.end() && o->second == id) st.owners.erase(o);
  }
  // Stays empty when the records were cleared during the animation. The delegate is then told an
  // empty name, but the calls still go out.
  std::string name;
  if (AnimationRecord* rec = recordOf(id)) {
    rec->completed = true;
    rec->finished = finished;
    name = rec->name;
  }
  // Holds a copy of the entry, which keeps the completion and the transition alive until the call.
  // The delegate's liveness is tested when the call runs, because it may die between the posting
  // and the turn, or inside the completion just above.
  auto call = [run, name, finished]() {
    if (run.completion) run.completion(finished);
    if (run.delegate && AnimationDelegate::isAlive(run.delegate))
      run.delegate->animationDidStop(name, finished, run.context);
    if (run.transition && run.transition->delegate) run.transition->delegate->animationDidStop(*run.transition, finished);
  };
  // An early end comes from inside a property change or a view's removal, so its calls wait for
  // the next turn rather than run in the middle of that work. Its timer is cancelled, as nothing
  // is left for it to do.
  if (finished) {
    call();
  } else {
    RunLoop::main().cancel(run.timer);
    RunLoop::main().post(call);
  }
}

void interruptOwnerOf(const std::pair<const View*, std::string>& key) {
  auto& st = state();
  auto o = st.owners.find(key);
  if (o != st.owners.end()) finish(o->second, false);
}

void start(Open open, std::shared_ptr<Transition> transition) {
  auto& st = state();
  AnimationRecord rec = std::move(open.record);
  rec.id = st.nextId++;
  const uint64_t id = rec.id;
  // Without a recorded change or a positive duration nothing is animated, and the delay is ignored
  // too. A block of 5 seconds that changes no property completes on the next turn.
  const bool animates = st.enabled && !rec.changes.empty() && rec.duration > 0;
  if (!st.enabled) {
    // Switched off: the changes are made, nothing is recorded, the completion runs on the next turn.
    Animations::Completion completion = open.completion;
    AnimationDelegate* delegate = open.delegate;
    void* context = open.context;
    std::string name = rec.name;
    RunLoop::main().post([completion, delegate, context, name] {
      if (delegate && AnimationDelegate::isAlive(delegate)) delegate->animationWillStart(name, context);
      if (completion) completion(true);
      if (delegate && AnimationDelegate::isAlive(delegate)) delegate->animationDidStop(name, true, context);
    });
    return;
  }
  Running run;
  run.completion = std::move(open.completion);
  run.delegate = open.delegate;
  run.context = open.context;
  run.transition = transition;
  if (animates) {
    for (auto& change : rec.changes) {
      std::pair<const View*, std::string> key{change.view, change.property};
      // Must come before this animation takes the pair, or the old owner could no longer be found.
      // The old animation ends as a whole: if it changed alpha and frame, animating alpha alone
      // again ends both with finished false.
      interruptOwnerOf(key);
      run.keys.push_back(key);
    }
  }
  // Copied out now, because the record and the entry are moved away before the callbacks that need
  // these values are made.
  const double delay = rec.delay;
  const std::string name = rec.name;
  AnimationDelegate* delegate = run.delegate;
  void* context = run.context;
  st.records.push_back(std::move(rec));
  for (auto& key : run.keys) st.owners[key] = id;
  // The record has to be stored by now, as its duration is read back through its id. A delay of
  // 0.2 and a duration of 0.3 give 0.5.
  const double total = animates ? delay + recordOf(id)->duration : 0;
  auto onStart = [delegate, context, name, transition] {
    if (delegate && AnimationDelegate::isAlive(delegate)) delegate->animationWillStart(name, context);
    if (transition && transition->delegate) transition->delegate->animationDidStart(*transition);
  };
  if (delay > 0 && animates) {
    RunLoop::main().postTransitionEndAfter(delay, onStart);
  } else {
    // Posted ahead of the end call below, so that even an animation with no duration tells its
    // start first.
    RunLoop::main().post(onStart);
  }
  if (total > 0) {
    run.timer = RunLoop::main().postTransitionEndAfter(total, [id] { finish(id, true); });
  } else {
    run.timer = 0;
  }
  // The entry must be in the map before its end is handled, or finish() would find nothing and the
  // completion would be lost.
  st.running.emplace(id, std::move(run));
  if (total <= 0) RunLoop::main().post([id] { finish(id, true); });
}

// The curve sits in bits 16 to 19: ease out is 2 << 16 and gives 2. The mask drops the flip, curl
// and dissolve options, which start at bit 20.
AnimationCurve curveOfOptions(uint32_t options) { return static_cast<AnimationCurve>((options >> 16) & 0xF); }

}  // namespace

bool AnimationRecord::changed(const View* view, const std::string& property) const {
  for (auto& c : changes)
    if (c.view == view && c.property == property) return true;
  return false;
}

void Animations::animateWithDuration(double duration, const Block& changes, Completion completion) {
  animateWithDuration(duration, 0, 0, changes, std::move(completion));
}

void Animations::animateWithDuration(double duration, double delay, uint32_t options, const Block& changes,
                                     Completion completion) {
  if (!checkMainThread("Animations::animateWithDuration")) return;
  Open open;
  open.record.duration = duration;
  open.record.delay = delay;
  open.record.options = options;
  open.record.curve = curveOfOptions(options);
  open.completion = std::move(completion);
  // Open while the block runs, so the views' reports land in it. A nested call pushes and pops its
  // own entry inside the block, which leaves this one on top again afterwards.
  state().open.push_back(std::move(open));
  if (changes) changes();
  Open done = std::move(state().open.back());
  state().open.pop_back();
  start(std::move(done), nullptr);
}

// The entry stays open, collecting changes, until a commit pops it, so each begin needs its
// commit.
void Animations::beginAnimations(const std::string& name, void* context) {
  Open open;
  open.record.name = name;
  open.record.duration = 0.2;  // the platform's default for this form
  open.context = context;
  state().open.push_back(std::move(open));
}

// Like the setters after it, acts on the innermost open animation and does nothing when none is
// open.
void Animations::setAnimationDuration(double duration) {
  if (!state().open.empty()) state().open.back().record.duration = duration;
}
void Animations::setAnimationDelay(double delay) {
  if (!state().open.empty()) state().open.back().record.delay = delay;
}
void Animations::setAnimationCurve(AnimationCurve curve) {
  if (!state().open.empty()) state().open.back().record.curve = curve;
}
void Animations::setAnimationBeginsFromCurrentState(bool fromCurrent) {
  if (state().open.empty()) return;
  auto& o = state().open.back().record.options;
  o = fromCurrent ? (o | AnimationOptionBeginFromCurrentState) : (o & ~AnimationOptionBeginFromCurrentState);
}
void Animations::setAnimationDelegate(AnimationDelegate* delegate) {
  if (!state().open.empty()) state().open.back().delegate = delegate;
}

void Animations::commitAnimations() {
  auto& st = state();
  // A commit without a begin is ignored.
  if (st.open.empty()) return;
  Open done = std::move(st.open.back());
  st.open.pop_back();
  start(std::move(done), nullptr);
}

void Animations::setAnimationsEnabled(bool enabled) { state().enabled = enabled; }
bool Animations::areAnimationsEnabled() { return state().enabled; }

// The changes still take effect but are not noted in the open animation. A depth count rather than
// a flag keeps this so after an inner call returns.
void Animations::performWithoutAnimation(const Block& changes) {
  state().withoutDepth++;
  if (changes) changes();
  state().withoutDepth--;
}

const std::vector<AnimationRecord>& Animations::records() { return state().records; }
void Animations::clearRecords() { state().records.clear(); }
size_t Animations::runningCount() { return state().running.size(); }

// True from the commit until the end is handled, and only for animations that own a pair. One with
// no duration never counts.
bool Animations::isAnimating(const View* view) {
  for (auto& [key, id] : state().owners)
    if (key.first == view) return true;
  return false;
}

void Animations::noteChange(View& view, const char* property) {
  // A plain property change must not create the shared state, for instance after a reset.
  if (!SharedObject<AnimationState>::exists()) return;
  auto& st = state();
  if (st.open.empty() || st.withoutDepth > 0) return;
  auto& rec = st.open.back().record;
  // A property set twice in one block is noted once, so it takes one pair and one entry in the
  // record.
  if (rec.changed(&view, property)) return;
  rec.changes.push_back(AnimatedChange{&view, view.className(), property});
}

void Animations::endAnimationsOfView(View& view) {
  if (!SharedObject<AnimationState>::exists()) return;
  // Collected first, because finish() erases from the map being walked. An animation of two
  // properties is listed twice, and its second finish() does nothing.
  std::vector<uint64_t> ids;
  for (auto& [key, id] : state().owners)
    if (key.first == &view) ids.push_back(id);
  for (uint64_t id : ids) finish(id, false);
}

void Animations::runTransition(View& view, const std::shared_ptr<Transition>& transition, const std::string& key) {
  if (!transition) return;
  Open open;
  open.record.name = key;
  open.record.duration = transition->duration;
  open.record.curve = transition->timing;
  open.record.isTransition = true;
  // The prefix keeps a transition's key apart from property names: one keyed "alpha" does not end
  // an alpha animation. Adding a transition under the same key to the same view ends the earlier
  // one.
  open.record.changes.push_back(AnimatedChange{&view, view.className(), "transition:" + key});
  start(std::move(open), transition);
}

void Animations::resetSharedObject() { SharedObject<AnimationState>::reset(); }

AnimationDelegate::AnimationDelegate() { liveDelegates().insert(this); }
// A copy is an object of its own at another address, so it registers itself as well.
AnimationDelegate::AnimationDelegate(const AnimationDelegate&) { liveDelegates().insert(this); }
AnimationDelegate::~AnimationDelegate() {
  liveDelegates().erase(this);
  // A delegate may die after the shared state was reset, and must not bring it back. Otherwise
  // open and running animations forget the delegate but go on, and their completions still run.
  if (!SharedObject<AnimationState>::exists()) return;
  auto& st = state();
  for (auto& o : st.open)
    if (o.delegate == this) o.delegate = nullptr;
  for (auto& [id, run] : st.running)
    if (run.delegate == this) run.delegate = nullptr;
}
bool AnimationDelegate::isAlive(const AnimationDelegate* delegate) { return liveDelegates().count(delegate) != 0; }

}  // namespace platform
