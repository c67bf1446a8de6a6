/*
 * Runs the platform's voice-processing audio unit and the shared audio session for as long as
 * references are held. The first addReference saves and sets the session properties, then creates
 * and starts the unit; the last releaseReference stops it and puts the properties back. Captured
 * sound is pulled by the input callback into the ring, while play-out goes through the render
 * callback given to the constructor. Interruptions reach a static listener, which finds the
 * wrapper through a process-wide pointer.
 */
#include "media/audioengine/AudioUnitWrapper.h"

#include <cstring>
#include <string>

#include "media/audioengine/KivoAudioClient.h"
#include "media/audioengine/VoiceFrame.h"
#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"
#include "platform/audio/AudioSessionService.h"

namespace audiosdk {

using namespace platform::audio;

namespace {

// Guards the current wrapper. Lock order everywhere: this mutex first, then a wrapper's own. The
// interruption's media event is sent under it, so that the wrapper (and its client) outlive the call; the
// client's message callback hands the event on to the main queue and takes no lock of the engine.
platform::Mutex& processMutex() {
  static platform::Mutex m;
  return m;
}
// Set by the first reference before the unit exists, and cleared by the last release or the
// destructor. It stays set after a failed start, which is why on_interrupt also asks isInCall.
AudioUnitWrapper* gCurrent = nullptr;

uint32_t nowMs() { return kivomobile::MachClock::instance()->tick(); }

std::string statusText(OSStatus s) {
  // Below 2^24 the top byte is zero and would end the text at once, so such codes print as
  // INVALID. A larger code is unpacked from the top byte down: 0x66696C65 gives "file".
  if (uint32_t(s) < 16777217u) return "INVALID";
  char t[5] = {char(uint32_t(s) >> 24), char(uint32_t(s) >> 16), char(uint32_t(s) >> 8), char(s), 0};
  return t;
}

// Both directions use this format, one 2-byte sample per frame. The capture callback's conversions
// between frames and bytes rest on that size, so they have to change together.
StreamDescription streamFormat() {
  StreamDescription f;
  f.sampleRate = 16000;
  f.formatID = kFormatLinearPCM;
  f.formatFlags = kFormatFlagIsSignedInteger | kFormatFlagIsPacked;
  f.bytesPerPacket = 2;
  f.framesPerPacket = 1;
  f.bytesPerFrame = 2;
  f.channelsPerFrame = 1;
  f.bitsPerChannel = 16;
  return f;
}

}  // namespace

// The unit calls this when input is ready but passes no samples, so the callback pulls them itself
// with render on element 1. A failed render is logged and its block dropped, and the unit still
// gets 0.
OSStatus sAuCaptureCallback(void* context, uint32_t* flags, const AudioTimeStamp* ts, uint32_t /*bus*/,
                            uint32_t frames, AudioBufferList* data) {
  // One buffer serves all calls, so two capture callbacks must not overlap.
  static uint8_t scratch[4096];
  auto* ctx = static_cast<CaptureContext*>(context);
  if (data != nullptr || !ctx || !ctx->unit || !ctx->ring) return 0;
  // A burst larger than the scratch buffer is cut to what it holds.
  const uint32_t bytes = std::min<uint32_t>(frames * 2, sizeof scratch);
  AudioBufferList list;
  list.numberBuffers = 1;
  list.buffers[0].numberChannels = 1;
  list.buffers[0].dataByteSize = bytes;
  list.buffers[0].data = scratch;
  // The frame count comes from the capped size, not from frames: 3000 frames would need 6000
  // bytes, so 2048 frames are rendered into the 4096 available.
  OSStatus err = ctx->unit->render(flags, ts, 1, bytes / 2, &list);
  if (err != 0) {
    KIVO_RT_LOG('E', "AudioUnitRender failed %ld\n", long(err));
    return 0;
  }
  int written = 0;
  // Without waiting for space, the audio thread is not held up by a slow reader. Write takes a
  // block whole or not at all, so a drop counts all its bytes; it happens when the ring is full or
  // smaller than the block.
  ctx->ring->Write(scratch, int(bytes), &written, false);
  if (written < int(bytes))
    KIVO_RT_LOG('D', "[recorder]: buffer full, drop %d bytes, write_size: %d\n", int(bytes) - written, int(bytes));
  return 0;
}

AudioUnitWrapper::AudioUnitWrapper(RenderCallbackStruct render, CAudioRingBuffer* captureRing,
                                   IMediaEventSender* sender)
    : sender_(sender), render_(render) {
  capture_.ring = captureRing;
}

AudioUnitWrapper::~AudioUnitWrapper() {
  // An interruption is handled under this mutex, so taking it here lets a running handler finish
  // before the wrapper goes away.
  platform::MutexLock global(processMutex());
  if (gCurrent == this) gCurrent = nullptr;
  if (mAudioUnit) {
    KIVO_RT_LOG('E', "[audiounit]audio unit not free in destructor.");
    destroyAudioUnit();
  }
}

bool AudioUnitWrapper::initializeAudioSession() {
  KIVO_RT_LOG('D', "AudioSessionInitialize.");
  OSStatus s = AudioSessionService::sharedObject().initialize(&AudioUnitWrapper::on_interrupt, nullptr);
  // The session is shared by the process and setupAudioSession initializes it too, so finding it
  // already initialized counts as success.
  if (s != 0 && s != kSessionStatusAlreadyInitialized) {
    KIVO_RT_LOG('E', "AudioSessionInitialize failed:%ld", long(s));
    return false;
  }
  KIVO_RT_LOG('I', ">>>> AudioSessionInitialize <<<<");
  return true;
}

int AudioUnitWrapper::referenceCount() {
  platform::MutexLock lock(mutex_);
  return refCount_;
}

bool AudioUnitWrapper::isInCall() {
  platform::MutexLock lock(mutex_);
  return refCount_ > 0;
}

// A false result leaves the count at zero, so the caller then holds no reference and owes no
// release.
bool AudioUnitWrapper::addReference() {
  if (takeReference()) return true;
  // Told after both locks are released.
  if (sender_) sender_->sendMediaEvent(9);
  return false;
}

bool AudioUnitWrapper::takeReference() {
  // The process-wide mutex first, as the interruption listener takes it, then the wrapper's own.
  platform::MutexLock global(processMutex());
  platform::MutexLock lock(mutex_);
  // Later references just count; the session and the unit are touched by the first one alone.
  if (refCount_ > 0) {
    ++refCount_;
    return true;
  }
  // Setup reports no result: its failures are logged, and whether the call can start is decided by
  // the unit and the session activation below.
  setupAudioSession();
  gCurrent = this;
  mAudioUnit = createAudioUnit();
  // The session has not been activated at this point, so there is nothing to deactivate.
  if (!mAudioUnit) {
    KIVO_RT_LOG('E', "[audio-unit]create audio unit fail, notify <kMediaAudioInitializeFailed>");
    return false;
  }
  // The failure may come from the activation or from the unit's start after it, so both are undone
  // here.
  if (!startAudioSession()) {
    destroyAudioUnit();
    deactivateAudioSession();
    KIVO_RT_LOG('E', "[audio-unit]start audio session fail, notify <kMediaAudioInitializeFailed>");
    return false;
  }
  // The count is set last, so isInCall turns true once the unit is running.
  refCount_ = 1;
  return true;
}

void AudioUnitWrapper::releaseReference() {
  platform::MutexLock global(processMutex());
  platform::MutexLock lock(mutex_);
  if (refCount_ <= 0) return;  // nothing held: a stray release changes nothing
  // With two references the first release goes from 2 to 1 and returns; the second reaches 0 and
  // tears down.
  if (--refCount_ != 0) return;
  if (gCurrent == this) gCurrent = nullptr;
  // The start is reversed: the unit stops while the session is still active, then the session is
  // deactivated, and the saved properties go back last.
  destroyAudioUnit();
  deactivateAudioSession();
  restoreAudioState();
}

void AudioUnitWrapper::setupAudioSession() {
  const uint32_t start = nowMs();
  auto& session = AudioSessionService::sharedObject();
  OSStatus s = session.initialize(&AudioUnitWrapper::on_interrupt, nullptr);
  if (s != 0 && s != kSessionStatusAlreadyInitialized) {
    KIVO_RT_LOG('E', "[audiosession]AudioSessionInitialize failed:%ld", long(s));
    return;
  }
  // The save has to come before the first property is set, or restoreAudioState would put back the
  // call's own values.
  saveAudioState();
  KIVO_RT_LOG('D', "[audiosession]set audio category: kAudioSessionProperty_AudioCategory.");
  // A refused category ends the setup. The three settings after it are independent of each other,
  // and a failure there is just logged.
  if ((s = session.setProperty(kSessionPropertyCategory, kCategoryPlayAndRecord)) != 0) {
    KIVO_RT_LOG('E', "[audiosession]set audio category 'PlayAndRecord' failed:%ld", long(s));
    return;
  }
  KIVO_RT_LOG('D', "[audiosession]set allow mixing: 1.");
  if ((s = session.setProperty(kSessionPropertyOverrideCategoryMixWithOthers, uint32_t(1))) != 0)
    KIVO_RT_LOG('E', "[audiosession]set allow mixing failed:%ld", long(s));
  KIVO_RT_LOG('D', "[audiosession]set should duck: 1.");
  if ((s = session.setProperty(kSessionPropertyOtherMixableAudioShouldDuck, uint32_t(1))) != 0)
    KIVO_RT_LOG('E', "[audiosession]set should duck failed:%ld", long(s));
  KIVO_RT_LOG('D', "[audiosession]set enable bluetooth: 1.");
  if ((s = session.setProperty(kSessionPropertyEnableBluetoothInput, uint32_t(1))) != 0)
    KIVO_RT_LOG('E', "[audiosession]set enable bluetooth input failed:%ld", long(s));
  // Unsigned subtraction keeps the duration right when the tick wraps: from 4294967290 to 10 it
  // gives 16.
  KIVO_RT_LOG('D', "[audiosession]initialize done, %d ms past.", int(nowMs() - start));
}

void AudioUnitWrapper::saveAudioState() {
  auto& session = AudioSessionService::sharedObject();
  struct {
    uint32_t id;
    uint32_t* value;
  } reads[] = {{kSessionPropertyCategory, &props_.audio_category},
               {kSessionPropertyOverrideCategoryMixWithOthers, &props_.allow_mixing},
               {kSessionPropertyOtherMixableAudioShouldDuck, &props_.should_duck},
               {kSessionPropertyEnableBluetoothInput, &props_.bluetooth}};
  // A property that cannot be read keeps the value its field already had, and the remaining ones
  // are still read.
  for (auto& r : reads) {
    OSStatus s = session.getProperty(r.id, r.value);
    if (s != 0) KIVO_RT_LOG('E', "AudioSessionGetProperty failed:%ld, %s", long(s), statusText(s).c_str());
  }
  KIVO_RT_LOG('D', "### saving current audio state ###");
  // The category is a four-character code, so it goes through statusText; the other three are
  // plain numbers.
  KIVO_RT_LOG('D', "audio_category=%s", statusText(OSStatus(props_.audio_category)).c_str());
  KIVO_RT_LOG('D', "allow_mixing  =%ld", long(props_.allow_mixing));
  KIVO_RT_LOG('D', "should_duck   =%ld", long(props_.should_duck));
  KIVO_RT_LOG('D', "bluetooth     =%ld", long(props_.bluetooth));
  KIVO_RT_LOG('D', "### ### ### ### ### ### ### ## ###");
}

void AudioUnitWrapper::restoreAudioState() {
  KIVO_RT_LOG('D', "### restore current audio state ###");
  KIVO_RT_LOG('D', "audio_category=%s", statusText(OSStatus(props_.audio_category)).c_str());
  KIVO_RT_LOG('D', "allow_mixing  =%ld", long(props_.allow_mixing));
  KIVO_RT_LOG('D', "should_duck   =%ld", long(props_.should_duck));
  KIVO_RT_LOG('D', "bluetooth     =%ld", long(props_.bluetooth));
  KIVO_RT_LOG('D', "### ### ### ### ### ### ### ## ###");
  auto& session = AudioSessionService::sharedObject();
  OSStatus s;
  // Each property is written whatever happened to the one before, so one refusal does not keep the
  // others from being restored.
  if ((s = session.setProperty(kSessionPropertyCategory, props_.audio_category)) != 0)
    KIVO_RT_LOG('E', "set kAudioSessionProperty_AudioCategory failed:%ld, %s", long(s), statusText(s).c_str());
  if ((s = session.setProperty(kSessionPropertyOverrideCategoryMixWithOthers, props_.allow_mixing)) != 0)
    KIVO_RT_LOG('E', "set kAudioSessionProperty_OverrideCategoryMixWithOthers failed:%ld, %s", long(s),
                statusText(s).c_str());
  if ((s = session.setProperty(kSessionPropertyOtherMixableAudioShouldDuck, props_.should_duck)) != 0)
    KIVO_RT_LOG('E', "set kAudioSessionProperty_OtherMixableAudioShouldDuck failed:%ld, %s", long(s),
                statusText(s).c_str());
  if ((s = session.setProperty(kSessionPropertyEnableBluetoothInput, props_.bluetooth)) != 0)
    KIVO_RT_LOG('E', "set kAudioSessionProperty_OverrideCategoryEnableBluetoothInput failed:%ld, %s", long(s),
                statusText(s).c_str());
}

// Returns a unit that is configured and initialized but not yet started. On failure it returns
// null, with the instance disposed and capture_.unit cleared again.
AudioUnit* AudioUnitWrapper::createAudioUnit() {
  ComponentDescription d;
  d.type = kUnitTypeOutput;
  d.subType = kSubTypeVoiceProcessingIO;
  d.manufacturer = kManufacturerPlatform;
  AudioUnit* unit = nullptr;
  AudioComponent c = findNextComponent(nullptr, d);
  // When no component matches, no call has produced a status, so this one is used for the log
  // line.
  OSStatus s = c ? newComponentInstance(c, &unit) : kStatusInvalidProperty;
  if (s != 0 || !unit) {
    KIVO_RT_LOG('E', "[audiounit]AudioComponentInstanceNew failed:%ld", long(s));
    return nullptr;
  }
  const StreamDescription format = streamFormat();
  const uint32_t one = 1;
  // The input callback gets the address of capture_ as its context and needs the unit in it to
  // render. The wrapper must therefore stay at its address while the unit exists.
  capture_.unit = unit;
  RenderCallbackStruct input{&sAuCaptureCallback, &capture_};
  // Element 0 is the output side and element 1 the input side. The formats go on the scopes facing
  // the application: input scope of element 0 for play-out, output scope of element 1 for capture.
  // Input has to be enabled explicitly. Each text carries one %ld for the status.
  struct Step {
    uint32_t id, scope, element;
    const void* data;
    uint32_t size;
    const char* text;
  } steps[] = {
      {kPropertySetRenderCallback, kScopeInput, 0, &render_, sizeof render_,
       "[audiounit]render:AudioUnitSetProperty(kAudioUnitProperty_SetRenderCallback) failed:%ld"},
      {kPropertyStreamFormat, kScopeInput, 0, &format, sizeof format,
       "[audiounit]render:AudioUnitSetProperty(kAudioUnitProperty_StreamFormat) failed:%ld"},
      {kPropertyEnableIO, kScopeInput, 1, &one, sizeof one,
       "[audiounit]AudioUnitSetProperty(kAudioOutputUnitProperty_EnableIO) failed:%ld"},
      {kPropertySetInputCallback, kScopeGlobal, 1, &input, sizeof input,
       "[audiounit]AudioUnitSetProperty(kAudioOutputUnitProperty_SetInputCallback) failed:%ld"},
      {kPropertyStreamFormat, kScopeOutput, 1, &format, sizeof format,
       "[audiounit]capture:AudioUnitSetProperty(kAudioUnitProperty_StreamFormat) failed:%ld"},
  };
  // The properties are applied in table order before initialize, and the first refusal gives up
  // the whole unit.
  for (const Step& st : steps) {
    s = unit->setProperty(st.id, st.scope, st.element, st.data, st.size);
    if (s != 0) {
      KIVO_RT_LOG('E', st.text, long(s));
      KIVO_RT_LOG('E', "[audiounit]destroy audio unit due to initialize failed.");
      disposeComponentInstance(unit);
      capture_.unit = nullptr;
      return nullptr;
    }
  }
  s = unit->initialize();
  if (s != 0) {
    KIVO_RT_LOG('E', "[audiounit]AudioUnitInitialize failed:%ld, %s", long(s), statusText(s).c_str());
    KIVO_RT_LOG('E', "[audiounit]destroy audio unit due to initialize failed.");
    disposeComponentInstance(unit);
    capture_.unit = nullptr;
    return nullptr;
  }
  KIVO_RT_LOG('I', "[audiounit]audio unit create succeed: %p", static_cast<void*>(unit));
  return unit;
}

// Activates the session before starting the unit, and needs mAudioUnit to be set already. It
// cleans up nothing on failure; takeReference does that.
bool AudioUnitWrapper::startAudioSession() {
  engineAssert(mAudioUnit != nullptr, "mAudioUnit != NULL");
  const uint32_t start = nowMs();
  KIVO_RT_LOG('D', "[audiounit]begin audio session set active.");
  OSStatus s = AudioSessionService::sharedObject().setActive(true);
  KIVO_RT_LOG('I', "[audiounit]audio session set active, ret:%ld", long(s));
  if (s != 0) return false;
  KIVO_RT_LOG('D', "[audiounit]begin audio output unit start.");
  s = mAudioUnit->outputStart();
  KIVO_RT_LOG('I', "[audiounit]audio unit start, ret:%ld, %d ms past.", long(s), int(nowMs() - start));
  return s == 0;
}

// Does nothing without a unit, and neither takes a lock nor changes the reference count, so
// callers hold the process-wide mutex.
void AudioUnitWrapper::destroyAudioUnit() {
  if (!mAudioUnit) return;
  const uint32_t start = nowMs();
  // A failed stop is logged and the teardown goes on.
  OSStatus s = mAudioUnit->outputStop();
  KIVO_RT_LOG('I', "[audiounit]audio unit stop, ret:%ld", long(s));
  if (mAudioUnit->uninitialize() != 0) {
    KIVO_RT_LOG('E', "[audiounit]AudioUnitUninitialize failed: %p", static_cast<void*>(mAudioUnit));
  } else if (disposeComponentInstance(mAudioUnit) != 0) {
    KIVO_RT_LOG('E', "[audiounit]AudioComponentInstanceDispose failed: %p", static_cast<void*>(mAudioUnit));
  } else {
    KIVO_RT_LOG('I', "[audiounit]audio unit released successfully:%p, cost time:%d ms",
                static_cast<void*>(mAudioUnit), int(nowMs() - start));
  }
  // Both pointers are cleared whatever the steps above returned, so a second call does nothing and
  // an input callback that sees the null unit returns early.
  mAudioUnit = nullptr;
  capture_.unit = nullptr;
}

void AudioUnitWrapper::deactivateAudioSession() {
  const uint32_t start = nowMs();
  OSStatus s = AudioSessionService::sharedObject().setActive(false);
  KIVO_RT_LOG('I', "[audiounit]audio session set in-active, ret:%ld, cost time: %d ms", long(s),
              int(nowMs() - start));
}

// The listener is registered without a context, so userData serves the log alone and the wrapper
// comes from gCurrent.
void AudioUnitWrapper::on_interrupt(void* userData, uint32_t state) {
  platform::MutexLock global(processMutex());
  if (!gCurrent) {
    KIVO_RT_LOG('D', "[AudioSession]on_interrupt(%p, %ld) ignored due to not in call.", userData, long(state));
    return;
  }
  KIVO_RT_LOG('D', "[AudioSession]on_interrupt(%p, %ld) triggered.", userData, long(state));
  // isInCall takes and releases the wrapper's own mutex inside the process-wide one, which keeps
  // the lock order. The handler then runs under the process-wide mutex alone.
  if (gCurrent->isInCall()) gCurrent->handleInterruption(state);
}

// State 1, the beginning, is passed on as media event 8. State 0, the end, is logged, and other
// values are ignored. The unit and the reference count stay as they are.
void AudioUnitWrapper::handleInterruption(uint32_t state) {
  if (state == 1) {
    KIVO_RT_LOG('I', "[audiosession]handling interrupt: kAudioSessionBeginInterruption");
    if (sender_) sender_->sendMediaEvent(8);
  } else if (state == 0) {
    KIVO_RT_LOG('I', "[audiosession]handling interrupt: kAudioSessionEndInterruption");
  }
}

void AudioUnitWrapper::switchToSpeaker(bool on) {
  platform::MutexLock lock(mutex_);
  // The route is changed just while a reference is held. The choice is not stored, so a request
  // refused here is not applied when a call starts later.
  if (refCount_ < 1) {
    KIVO_RT_LOG('E', "[audiounit]switch to speaker failed, no audio session yet.");
    return;
  }
  KIVO_RT_LOG('D', on ? "[AudioSessionSetProperty]OverrideAudioRoute=(speaker)"
                      : "[AudioSessionSetProperty]OverrideAudioRoute=(none)");
  // Zero lifts the override and leaves the route to the session.
  OSStatus s = AudioSessionService::sharedObject().setProperty(kSessionPropertyOverrideAudioRoute,
                                                               on ? kRouteOverrideSpeaker : uint32_t(0));
  if (s != 0) KIVO_RT_LOG('E', "[audiounit]switch to speaker(%d) failed, status:%ld", int(on), long(s));
}

}  // namespace audiosdk
