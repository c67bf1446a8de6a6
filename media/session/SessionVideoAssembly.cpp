// Video frame assembly of the session packet parser: packets linked into frames by frame index, frames
// combined once all their packets are there, and whole frames pushed into the stream cache from the first
// key frame on.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/base/PooledBuffer.h"
#include "media/cache/StreamCache.h"
#include "media/cache/StreamCacheHelpers.h"
#include "media/device/AudioFormat.h"
#include "media/protocol/VideoStream.h"
#include "media/session/SessionDataStore.h"
#include "media/session/SessionNetPacketParse.h"
#include "media/session/SessionResult.h"

using Header = SessionNetPacketParse::VideoStreamHeader;
using Node = Header::Node;

namespace {

constexpr int32_t M = kSessionParseLogModule;
constexpr uint32_t kBigJumpBack = 2000;
constexpr uint32_t kSeiTrailerBytes = 44;
constexpr uint32_t kSeiMinimumPayload = 60;

// Only the low byte counts; the stream timestamp argument of the lookup is not used here and is
// passed as 0.
uint32_t FrameTypeOf(uint32_t typeByte) { return GetVideoFrameTypeFromVideoPacketType(uint8_t(typeByte), 0); }

// Reads four bytes, so the caller checks the length first. The top byte is widened before the
// shift, since shifting it as an int could reach the sign bit.
uint32_t ReadLe32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// The pointer belongs to the packet and is good only while the packet is held.
const uint8_t* PayloadOf(const ProtocolVideo* p) { return reinterpret_cast<const uint8_t*>(p->Data()); }

// The previous values of the key frame diagnostics line, shared by every header (only logged).
struct KeyFrameDiagnostics {
  uint32_t index = 0, ts = 0, pushed = 0, tick = 0, duplicates = 0, discards = 0, bDrops = 0;
};
KeyFrameDiagnostics g_lastKeyFrameLine;

}  // namespace

// The owner is kept as a bare pointer and used without a null test when frames are combined and
// pushed, so it must outlive the header.
Header::VideoStreamHeader(uint32_t appId, uint64_t streamId, uint32_t kind, SessionNetPacketParse* owner)
    : owner_(owner), appId_(appId), streamId_(streamId), kind_(kind) {
  traces_.reserve(kMaxVideoResendTraces);
  MediaLog(kMediaLogInfo, M, "snpp %X streamheader %X constructed appid %d streamid %lld\n", LogHex(owner),
           LogHex(this), appId, static_cast<long long>(streamId));
}

Header::~VideoStreamHeader() {
  MediaLog(kMediaLogInfo, M, "snpp %X streamheader %X destr\n", LogHex(owner_), LogHex(this));
  // The nodes hold packets as bare pointers, so clearing the chain alone would not release them.
  for (VideoFrameNode& node : chain_) ReleaseFragments(node);
  chain_.clear();
  chainCount_ = 0;
}

// Gives back the packets and leaves the node in the chain with its flags. On a pushed node the
// list is already empty, and only the count is cleared.
void Header::ReleaseFragments(VideoFrameNode& node) {
  for (ProtocolVideo* p : node.packets) ReleaseProtocol(p);
  node.packets.clear();
  node.packetCount = 0;
}

// Returns to waiting for a first key frame. lastFrameIdx_ is not touched because HandleStreamData
// calls this only while it is -1, and the detected codec is kept.
void Header::ResetToStart() {
  lastKeyFrameIdx_ = -1;
  resendFloor_ = -1;
  highestSeq_ = -1;
  firstSeq_ = -1;
  traces_.clear();
  lastKeyFrameTs_ = 0;
  lastBDropTs_ = 0;
  frameRate_ = 0;
  keyFrameResendAttempts_ = 0;
  lastKeyFrameResendTick_ = 0;
  for (VideoFrameNode& node : chain_) ReleaseFragments(node);
  chain_.clear();
  chainCount_ = 0;
  resendRequests_.clear();
  serverRecvSeqs_.clear();
}

// Takes one packet through codec check, resend trace, stale test and linking, and pushes its frame
// once that is whole. The message stays the caller's, as the chain keeps clones. A packet judged
// stale still reaches the chain reduction and resend handling at the end; one dropped for its
// codec does not.
void Header::HandleStreamData(ProtocolVideo* message) {
  LibAssert(message != nullptr, __FILE__, "HandleStreamData", "null");
  if (message == nullptr) return;
  const uint32_t t = FrameTypeOf(message->FrameType());
  MediaLog(kMediaLogTrace, M,
           "snpp handle videopacket idx %d type %d seq %d pcnt %d datalen %d ts %d playtime %d, isFastPushed %d\n",
           message->FrameIdx(), t, message->Sequence(), message->FrameNum(), message->DataLength(),
           message->Timestamp(), message->PlayTime(), message->isFastPushedPacket());
  // A packet that is a whole frame can be examined at once. A frame in several packets is examined
  // further down, after it has been combined.
  if (codec_ == 0 && message->FrameNum() < 2) {
    codec_ = DetectVideoCodec(message);
    MediaLog(kMediaLogInfo, M, "snpp determine video codec first %d, frametype %d\n", codec_, t);
  }
  // Codec 0 means not known yet and must pass, or a stream that begins with fragmented frames
  // could never be identified.
  if (codec_ != 0 && codec_ != kNetCodecH264) {
    MediaLog(kMediaLogTrace, M, "snpp discard by unknown codec, frameidx %d, frametype %d, codec %d\n",
             message->FrameIdx(), t, codec_);
    return;
  }
  const uint32_t i = message->FrameIdx();
  // With key frame 5000, index 2999 gives 4999 and resets the header, while 3000 gives 5000 and is
  // only discarded as stale below. The test applies only until a frame floor has been set.
  if (lastFrameIdx_ == -1 && lastKeyFrameIdx_ != -1 && i + kBigJumpBack < static_cast<uint32_t>(lastKeyFrameIdx_)) {
    MediaLog(kMediaLogInfo, M, "Frame index big jump back, clean the video header !\n");
    ResetToStart();
  }
  // Placed before the stale tests, so the trace also hears of packets that are then discarded.
  UpdateResendTrace(message);
  // Frames up to and including lastFrameIdx_ are finished with. The test for -1 has to come first:
  // cast to unsigned it would be the largest index, and every packet would be discarded.
  if (lastFrameIdx_ != -1 && i <= static_cast<uint32_t>(lastFrameIdx_)) {
    MediaLog(kMediaLogTrace, M, "snpp %X discard frameidx %d type %d seqnum %d lastFrameIdx %d streamid %lld\n",
             LogHex(this), i, t, message->Sequence(), lastFrameIdx_, static_cast<long long>(streamId_));
    discardCount_ += 1;
  } else if (lastFrameIdx_ == -1 && lastKeyFrameIdx_ != -1 && i < static_cast<uint32_t>(lastKeyFrameIdx_)) {
    MediaLog(kMediaLogTrace, M,
             "snpp %X discard 2 frameidx %d type %d seqnum %d lastKeyFrameIdx %d streamid %lld\n", LogHex(this), i,
             t, message->Sequence(), lastKeyFrameIdx_, static_cast<long long>(streamId_));
    discardCount_ += 1;
  } else {
    Node node = chain_.end();
    // Negative means nothing was linked and node is not set; 0 means the frame still lacks
    // packets; 1 means it is whole.
    const int32_t r = LinkPacketIntoChain(message, &node);
    if (r >= 0) {
      LibAssert(node != chain_.end(), __FILE__, "HandleStreamData", "head");
      const uint32_t nodeType = FrameTypeOf(node->type);
      // One packet of the first key frame is enough to fix the starting point. Frames before it
      // are dropped at once, since pushing begins with a key frame.
      if (nodeType == kVideoFrameKey && lastKeyFrameIdx_ == -1) {
        MediaLog(kMediaLogInfo, M, "snpp %X first IFrame packet recieved idx %d seq %d pcnt %d\n", LogHex(this),
                 node->index, node->firstSeq, message->FrameNum());
        LibAssert(lastFrameIdx_ == -1 && keyFramesPushed_ == 0, __FILE__, "HandleStreamData", "lastidx");
        lastKeyFrameIdx_ = static_cast<int32_t>(node->index);
        ReleaseFramesBefore(node);
      }
      if (r == 1) {
        // Combining has left a single packet that holds the whole frame, so the front packet is
        // enough. If the codec is still unknown, the frame stays in the chain unpushed.
        if (codec_ == 0) {
          codec_ = node->packets.empty() ? 0 : DetectVideoCodec(node->packets.front());
          MediaLog(kMediaLogInfo, M, "snpp %X determine codec from whole frame codec %d idx %d type %d\n",
                   LogHex(this), codec_, node->index, nodeType);
        }
        if (codec_ == kNetCodecH264) PushChainToStreamCache(node);
      }
    }
  }
  ReduceChain();
  ProcessResendTraces();
}

// Finds or makes the node of the packet's frame; the chain stays sorted by index, with one node
// for each index. With frames 10, 12 and 15, a packet of 12 joins its node, one of 13 gets a new
// node before 15, and one of 9 goes to the front. The search runs from the back, so a packet of
// the newest frame is placed in one step.
int32_t Header::LinkPacketIntoChain(ProtocolVideo* message, Node* out) {
  const uint32_t i = message->FrameIdx();
  const uint32_t s = message->Sequence();
  const uint32_t now = PlatTickCountMs();
  // From the newest node back to the first whose index is at most i.
  Node at = chain_.end();
  for (auto rit = chain_.rbegin(); rit != chain_.rend(); ++rit) {
    if (rit->index <= i) {
      // base() points one past the element the reverse iterator stands for, hence the step back.
      at = std::prev(rit.base());
      break;
    }
  }
  Node insertBefore;
  if (at == chain_.end()) {
    MediaLog(kMediaLogPlatformError, M,
             "snpp linkpacket add after head, frameidx %d, seqnum %d, stampc %d, frameTotalCnt %d\n", i, s,
             message->Timestamp(), chainCount_);
    insertBefore = chain_.begin();
  } else if (at->index == i) {
    return AddPacketToFrame(at, message, now, out);
  } else {
    insertBefore = std::next(at);
  }
  // Cloned before the node is made, so a failed clone leaves the chain as it was.
  ProtocolVideo* clone = static_cast<ProtocolVideo*>(message->Clone());
  if (clone == nullptr) return -1;
  VideoFrameNode fresh;
  // A frame of one packet starts out whole, with flags 0, which is also what the push loop looks
  // for.
  fresh.flags = message->FrameNum() >= 2 ? VideoFrameNode::kFragmented : 0;
  fresh.type = message->FrameType() & 0xFF;
  fresh.index = i;
  fresh.tick = now;
  fresh.firstSeq = s;
  fresh.packetCount = 1;
  fresh.packets.push_back(clone);
  Node node = chain_.insert(insertBefore, std::move(fresh));
  chainCount_ += 1;
  *out = node;
  return (node->flags & VideoFrameNode::kFragmented) == 0 ? 1 : 0;
}

// Adds a packet to a frame that is still being collected. If the full frame cannot be combined,
// its node is erased, so the iterator passed in is dead after a -1 from that path; the out value
// is left unset.
int32_t Header::AddPacketToFrame(Node at, ProtocolVideo* message, uint32_t now, Node* out) {
  const uint32_t i = message->FrameIdx();
  const uint32_t s = message->Sequence();
  VideoFrameNode& node = *at;
  // Whole and pushed frames stay in the chain partly for this: a late copy of one of their packets
  // is recognised here and not taken for a new frame.
  if ((node.flags & VideoFrameNode::kFragmented) == 0) {
    MediaLog(kMediaLogTrace, M, "snpp insert to pushed/whole frame idx %d, pushed %d\n", i,
             (node.flags & VideoFrameNode::kPushed) != 0);
    duplicateCount_ += 1;
    return -1;
  }
  LibAssert(!node.packets.empty() && node.firstSeq == node.packets.front()->Sequence(), __FILE__,
            "LinkPacketIntoChain", "fragmentfirst");
  if (node.packets.empty()) return -1;
  ProtocolVideo* first = node.packets.front();
  // The packets of a frame must agree on their number, because that number decides when the frame
  // is full.
  if (message->FrameNum() != first->FrameNum()) {
    MediaLog(kMediaLogPlatformError, M, "snpp %X wrong packetcnt frameidx %d pcnt %d vs %d\n", LogHex(this), i,
             message->FrameNum(), first->FrameNum());
    return -1;
  }
  if (s == first->Sequence()) {
    duplicateCount_ += 1;
    return -1;
  }
  ProtocolVideo* clone = static_cast<ProtocolVideo*>(message->Clone());
  if (clone == nullptr) return -1;
  if (s > first->Sequence()) {
    // In sequence order; a sequence already there is a duplicate.
    auto pit = node.packets.end();
    // Walks back to the last packet with a lower sequence. With 100 and 104 present, 102 goes
    // between them, while a second 104 is found as a duplicate and its clone released. The first
    // packet is lower than s, so the walk stops there at the latest.
    while (pit != node.packets.begin()) {
      auto prev = std::prev(pit);
      if ((*prev)->Sequence() == s) {
        duplicateCount_ += 1;
        ReleaseProtocol(clone);
        return -1;
      }
      if ((*prev)->Sequence() < s) break;
      pit = prev;
    }
    node.packets.insert(pit, clone);
  } else {
    // The new packet is the earliest so far, and firstSeq has to follow it: it must equal the
    // front packet's sequence.
    node.packets.push_front(clone);
    node.firstSeq = s;
  }
  node.packetCount += 1;
  node.tick = now;
  // Duplicates never raise the count, so reaching the frame's number means that many different
  // sequences are there. Whether they form one unbroken run is left to the combining.
  if (node.packetCount >= message->FrameNum()) {
    const int32_t r = CombinePacketsChain(at);
    if (r != 0) {
      MediaLog(kMediaLogPlatformError, M, "snpp %X combine packets err %d appid %d idx %d type %d fragmentcnt %d\n",
               LogHex(this), r, appId_, node.index, node.type, node.packetCount);
      // The whole frame is given up. A later packet with this index starts a new node from
      // nothing.
      ReleaseFragments(node);
      chain_.erase(at);
      chainCount_ -= 1;
      return -1;
    }
    LibAssert((node.flags & VideoFrameNode::kFragmented) == 0, __FILE__, "LinkPacketIntoChain", "combine");
  }
  *out = at;
  return (node.flags & VideoFrameNode::kFragmented) == 0 ? 1 : 0;
}

// Replaces a frame's packets with one packet holding all their data. Sequences within a frame rise
// by 2: three packets from 100 must be 100, 102 and 104. With 100, 102 and 106 the count stops at
// 2, does not match 3, and the frame is refused.
int32_t Header::CombinePacketsChain(Node node) {
  LibAssert(node != chain_.end(), __FILE__, "CombinePacketsChain", "end");
  LibAssert((node->flags & VideoFrameNode::kFragmented) != 0 && node->packets.size() > 1, __FILE__,
            "CombinePacketsChain", "fragment");
  if (node == chain_.end() || node->packets.empty()) return kSessionNoFrameBuffer;
  ProtocolVideo* first = node->packets.front();
  uint32_t count = 1;
  uint32_t seq = first->Sequence();
  uint64_t total = first->DataLength();
  for (auto it = std::next(node->packets.begin()); it != node->packets.end(); ++it) {
    if ((*it)->Sequence() != seq + 2) {
      MediaLog(kMediaLogPlatformError, M, "snpp combine wrong, frameidx %d, seqnum %d vs %d, pcnt %d vs %d\n",
               (*it)->FrameIdx(), (*it)->Sequence(), seq + 2, count, (*it)->FrameNum());
      break;
    }
    count += 1;
    seq += 2;
    total += (*it)->DataLength();
  }
  MediaLog(kMediaLogTrace, M, "snpp combine frameIdx %d, frameType %d, seqNum %d, packetCnt %d\n", node->index,
           node->type, seq, count);
  if (count != first->FrameNum()) {
    MediaLog(kMediaLogPlatformError, M, "snpp combine wrong framenum packetcnt %d, framenum %d\n", count,
             first->FrameNum());
    return kSessionNoCacheSlot;
  }
  LibAssert(count == node->packetCount, __FILE__, "CombinePacketsChain", "cnt");
  // The sum is kept in 64 bits, so it cannot wrap before this limit is tested; only then is it
  // narrowed for the allocation.
  if (total > 0xFFFFFFFFu - 64) return kSessionNoFrameBuffer;
  auto* buffer = static_cast<uint8_t*>(AllocBuffer(static_cast<uint32_t>(total), false));
  if (buffer == nullptr) return kSessionNoFrameBuffer;
  uint64_t filled = 0;
  for (ProtocolVideo* p : node->packets) {
    if (p->DataLength() != 0) std::memcpy(buffer + filled, p->Data(), p->DataLength());
    filled += p->DataLength();
  }
  LibAssert(filled == total, __FILE__, "CombinePacketsChain", "fillcnt");
  // Messages with the second uri get their group id built here, session id in the high half and
  // app id in the low: 1 and 3 give 0x100000003.
  const uint64_t userGroupId = first->GetUri() == ProtocolVideo::kUri2
                                   ? (uint64_t(owner_->GetSid()) << 32 | appId_)
                                   : first->UserGroupId();
  ProtocolVideo* whole = NewProtocolVideo(first->GetUri(), first->Uid(), first->AppId(), userGroupId,
                                          first->StreamId(), first->Sequence(), first->FrameType(),
                                          first->FrameIdx(), first->FrameNum(), first->PlayTime(),
                                          first->Timestamp(), first->RecvStatus(), first->Ext(), buffer,
                                          static_cast<uint32_t>(total));
  // Freed whether or not the new packet was made, so nothing may use this buffer from here on.
  FreeBuffer(buffer);
  if (whole == nullptr) return kSessionNoFrameBuffer;
  // The fragments go only after the new packet exists; on any earlier failure the node still holds
  // them, and the caller releases them.
  ReleaseFragments(*node);
  node->packets.push_back(whole);
  // Stays the number of packets received, not 1, because ReduceChain works out the frame's end
  // sequence from it.
  node->packetCount = count;
  node->flags &= ~VideoFrameNode::kFragmented;
  return 0;
}

void Header::PushChainToStreamCache(Node node) {
  LibAssert(node != chain_.end(), __FILE__, "PushChainToStreamCache", "head");
  if (node == chain_.end()) return;
  const uint32_t now = PlatTickCountMs();
  const uint32_t t = FrameTypeOf(node->type);
  MediaLog(kMediaLogTrace, M, "snpp pushvideo frameidx %d, frametype %d, listcnt %d\n", node->index, t, chainCount_);
  // The first frame pushed is a key frame; it takes the whole frames already after it along. Later frames are
  // pushed one by one as they become whole.
  bool startPush = false;
  if (keyFramesPushed_ == 0) {
    // Nothing is pushed before a key frame. The frame stays in the chain and may be pushed along
    // with the key frame later if it comes after it.
    if (t != kVideoFrameKey) {
      HoldUntilFirstKeyFrame(node, t, now);
      return;
    }
    MediaLog(kMediaLogInfo, M, "snpp %X push first iframe keyidx %d idx %d chaincnt %d\n", LogHex(this),
             lastKeyFrameIdx_, node->index, chainCount_);
    lastKeyFrameIdx_ = static_cast<int32_t>(node->index);
    ReleaseFramesBefore(node);
    RemoveResendTrace(node->firstSeq);
    startPush = true;
  }
  StreamCache* cache = owner_->GetStreamCache();
  while (node != chain_.end()) {
    LibAssert((node->flags & VideoFrameNode::kFragmented) == 0 && node->packets.size() == 1, __FILE__,
              "PushChainToStreamCache", "fragment");
    if (node->packets.empty()) break;
    PushFrame(node, cache, now);
    if (!startPush) break;
    // Flags of 0 mean whole and not yet pushed. With 10, 11 and 13 whole and 12 incomplete, a
    // start at 10 pushes 10, 11 and 13; frame 12 follows by itself when it is full. The cache can
    // therefore get frames out of index order.
    node = std::find_if(std::next(node), chain_.end(), [](const VideoFrameNode& n) { return n.flags == 0; });
  }
}

// Called for a whole frame while no key frame has been pushed. If no key frame index is known, the
// frame's own data may name one to ask for. If one is known but has not become whole, it is asked
// for again from five frames on: for key frame 100, frame 104 does not ask and 105 does.
void Header::HoldUntilFirstKeyFrame(Node node, uint32_t t, uint32_t now) {
  if ((t == 3 || t == 1) && lastKeyFrameIdx_ == -1 && lastFrameIdx_ == -1 && !node->packets.empty()) {
    AskForKeyFrameNamedBySei(*node, t, now);
  } else if (lastKeyFrameIdx_ != -1 && node->index >= uint32_t(lastKeyFrameIdx_) + 5 &&
             keyFrameResendAttempts_ < 2) {
    RequestKeyFrameResend();
  }
  MediaLog(kMediaLogDebug, M, "snpp %X skip push idx %d type %d seq %d lastidx %d lastIFrameidx %d chaincnt %d\n",
           LogHex(this), node->index, t, node->firstSeq, lastFrameIdx_, lastKeyFrameIdx_, chainCount_);
}

void Header::AskForKeyFrameNamedBySei(const VideoFrameNode& node, uint32_t t, uint32_t now) {
  ProtocolVideo* p = node.packets.front();
  int32_t k = 0, n = 0, q = 0;
  const bool ok = ParseSei(PayloadOf(p), p->DataLength(), &k, &n, &q);
  MediaLog(kMediaLogPlatformError, M,
           "snpp %X parse sei ret %d idx %d packcnt %d seq %d from pidx %d type %d seqNum %d\n", LogHex(this), ok, k,
           n, q, node.index, t, p->Sequence());
  const uint32_t ku = uint32_t(k), nu = uint32_t(n), qu = uint32_t(q);
  // The key frame must lie before this frame by at most 80 and have 1 to 20 packets. Negative
  // values of the first two become huge as unsigned numbers and fail the same tests.
  if (!ok || ku >= node.index || node.index > ku + 80 || nu < 1 || nu > 20 || qu == 0) return;
  // From here the named frame counts as the known key frame: packets of older frames are discarded
  // as stale, and this method is not entered again while the index is set.
  lastKeyFrameIdx_ = k;
  resendFloor_ = q;
  if (firstSeq_ == -1 || qu < uint32_t(firstSeq_)) firstSeq_ = q;
  // Packets of a frame are 2 apart in sequence, so q = 200 with n = 3 asks for 200, 202 and 204.
  // The trace inserted below is given 200 and 206.
  for (uint32_t j = 0; j < nu; ++j) {
    ResendTrace once{qu + 2 * j, 0, 1000, 0, 0, 0};
    SendResendRequest(now, 0, once);
  }
  InsertResendTrace(qu, qu + 2 * nu, 1);
}

// Hands one whole frame on and keeps its emptied node in the chain, marked as pushed. The node is
// marked and counted even if the cache refused the frame, so it is not offered a second time.
void Header::PushFrame(Node node, StreamCache* cache, uint32_t now) {
  const uint32_t t = FrameTypeOf(node->type);
  ProtocolVideo* p = node->packets.front();
  CacheNetFrame frame;
  frame.netCodec = codec_;
  frame.type = node->type;
  frame.ts = GetFrameTimestamp(PayloadOf(p), t, p->DataLength());
  frame.duration = 0;
  frame.index = node->index;
  frame.refIndex = 0xFFFFFFFFu;
  frame.tick = node->tick;
  frame.uid = p->Uid();
  if (node->type == 2 && frameRate_ > 16 && frameRate_ < 60)
    CountHighRateBFrameDrop(*node, frame.ts, p);
  else
    CopyIntoStreamCache(cache, p, t, frame);
  // The first key frame that did not come by fast push ends that phase, once for this header. The
  // packet is still read here, so this has to come before its release.
  if (!fastPushDone_ && t == kVideoFrameKey && !p->isFastPushedPacket()) {
    fastPushDone_ = true;
    SessionDataStore::Instance()->SetFastPushDone(p->StreamId(), true);
    MediaLog(kMediaLogInfo, 100,
             "fast pushed framed completed, remove all resend trace before the sencond IFrame seqNumBegin %d",
             node->firstSeq);
    RemoveResendTrace(node->firstSeq);
  }
  // The packet is gone after this line. The steps below use only the node's numbers and the values
  // already copied into frame.
  ReleaseProtocol(p);
  node->packets.clear();
  node->flags |= VideoFrameNode::kPushed;
  if (t == kVideoFrameKey) NoteKeyFramePushed(*node, frame.ts);
  framesPushed_ += 1;
  LogPushedFrame(*node, t, frame, now);
}

void Header::CountHighRateBFrameDrop(const VideoFrameNode& node, uint32_t ts, const ProtocolVideo* p) {
  // The caller lets through only rates above 16, which keeps the divisor above 0. At a rate of 25
  // the gap is 1000 / 9 = 111.
  const uint32_t minGap = 1000 / (frameRate_ - 16);
  const uint32_t gap = ts - lastBDropTs_;
  if (gap < minGap) return;
  bDropCount_ += 1;
  lastBDropTs_ = ts;
  MediaLog(kMediaLogDebug, M, "snpp %X discard Bframe due to highrate idx %d interval %d distance %d seqNum %d\n",
           LogHex(this), node.index, minGap, gap, p->Sequence());
}

// Gives the cache a copy of its own, as the packet is released right after. On success the copy
// belongs to the cache; if the push fails or there is no cache, it is freed here. If the copy
// cannot be allocated, the frame is skipped.
void Header::CopyIntoStreamCache(StreamCache* cache, const ProtocolVideo* p, uint32_t t, CacheNetFrame& frame) {
  auto* copy = static_cast<uint8_t*>(AllocBuffer(p->DataLength(), false));
  if (copy == nullptr) return;
  std::memcpy(copy, p->Data(), p->DataLength());
  frame.length = p->DataLength();
  frame.data = copy;
  frame.streamId = p->StreamId();
  int32_t k = 0, n = 0, q = 0;
  // For this frame type the data may name the key frame it refers to; otherwise refIndex keeps the
  // all-ones value set by PushFrame.
  if (t == 3 && ParseSei(copy, frame.length, &k, &n, &q)) frame.refIndex = uint32_t(k);
  const int32_t r = cache != nullptr ? cache->PushNetFrame(appId_, &frame) : -1;
  if (r != 0) {
    FreeBuffer(copy);
    MediaLog(kMediaLogDebug, M, "snpp %X push video failed ret %d appid %d index %d type %d seqNum %d\n",
             LogHex(this), r, appId_, frame.index, t, p->Sequence());
  }
}

void Header::NoteKeyFramePushed(const VideoFrameNode& node, uint32_t ts) {
  // The frame rate follows from the time and the frame count between two key frames.
  if (keyFramesPushed_ != 0 && lastKeyFrameTs_ != 0 && lastKeyFrameIdx_ != -1 &&
      uint32_t(lastKeyFrameIdx_) < node.index) {
    // Key frames 100 at 4000 and 150 at 6000 give 2000 / 50 = 40 for each frame, and a rate of
    // 1000 / 41 = 24. The added 1 keeps the division defined when both timestamps are equal.
    const uint64_t perFrame = (ts - lastKeyFrameTs_) / (node.index - uint32_t(lastKeyFrameIdx_));
    frameRate_ = static_cast<uint32_t>(1000 / (perFrame + 1));
  }
  // A key frame completed late, with a lower index than the last one, must not move the key frame
  // position back; it is still counted below.
  if (lastKeyFrameIdx_ != -1 && uint32_t(lastKeyFrameIdx_) <= node.index) {
    lastKeyFrameIdx_ = static_cast<int32_t>(node.index);
    lastKeyFrameTs_ = ts;
  }
  keyFramesPushed_ += 1;
}

// Reads only numbers from frame: its data pointer may already belong to the cache or have been
// freed.
void Header::LogPushedFrame(const VideoFrameNode& node, uint32_t t, const CacheNetFrame& frame, uint32_t now) {
  MediaLog(kMediaLogTrace, M,
           "snpp push frame idx %d type %d ts %d len %d, seq %d, pcnt %d lastidx %d lastseq %d chaincnt %d(%d - %d) "
           "tracecnt %d\n",
           node.index, t, frame.ts, frame.length, node.firstSeq, node.packetCount, lastFrameIdx_, resendFloor_,
           chainCount_, chain_.empty() ? 0 : chain_.front().index, chain_.empty() ? 0 : chain_.back().index,
           static_cast<int>(traces_.size()));
  if (t != kVideoFrameKey) return;
  KeyFrameDiagnostics& prev = g_lastKeyFrameLine;
  MediaLog(kMediaLogInfo, M, "snpp %X piframe idx %d size %d ts %d [%d,%d,%d][%d,%d][%d,%d][%d,%d][%d,%d]\n",
           LogHex(this), node.index, frame.length, frame.ts, chainCount_, framesPushed_, keyFramesPushed_,
           node.index - prev.index, frame.ts - prev.ts, framesPushed_ - prev.pushed, now - prev.tick,
           duplicateCount_ - prev.duplicates, discardCount_ - prev.discards, frameRate_, bDropCount_ - prev.bDrops);
  prev = {node.index, frame.ts, framesPushed_, now, duplicateCount_, discardCount_, bDropCount_};
}

// The node must be in this chain; passing end() would empty it. Iterators to the node and to those
// after it are used by the callers afterwards, so removal must leave them valid.
void Header::ReleaseFramesBefore(Node node) {
  uint32_t removed = 0, keyCount = 0, firstIndex = 0, lastIndex = 0;
  while (!chain_.empty() && chain_.begin() != node) {
    VideoFrameNode& front = chain_.front();
    if (removed == 0) firstIndex = front.index;
    lastIndex = front.index;
    if (front.type == 0) keyCount += 1;
    ReleaseFragments(front);
    chain_.pop_front();
    chainCount_ -= 1;
    removed += 1;
  }
  if (removed != 0)
    MediaLog(kMediaLogTrace, M, "snpp release frames cnt %d, idx %d to %d, icnt %d\n", removed, firstIndex,
             removed == 1 ? 0 : lastIndex, keyCount);
}

// Returns a key frame whether it is pushed, whole or still incomplete, since callers want a place
// to cut and not a frame to push.
Node Header::FindNewestKeyFrame() {
  for (auto rit = chain_.rbegin(); rit != chain_.rend(); ++rit)
    if (FrameTypeOf(rit->type) == kVideoFrameKey) return std::prev(rit.base());
  return chain_.end();
}

// Drops frames no longer needed and raises the floors for late packets and resends. With no play
// position it cuts to the newest key frame, once a floor exists; with one it cuts to that
// position. If neither made a cut and the chain is too long, a cut by length follows.
void Header::ReduceChain() {
  // Signed and 64 bits wide, so that -1 for "no position" stays apart from every 32-bit index.
  int64_t playIndex = -1;
  if (StreamCache* cache = owner_->GetStreamCache()) {
    const uint32_t begin = cache->OpenedStreamBeginIndex(appId_);
    if (begin != kNoValue) playIndex = begin;
  }
  Node cut = chain_.end();
  if (playIndex == -1) {
    if (lastFrameIdx_ != -1 && lastKeyFrameIdx_ != -1 && !chain_.empty()) {
      Node key = FindNewestKeyFrame();
      if (key != chain_.end()) {
        const uint32_t old = chainCount_;
        ReleaseFramesBefore(key);
        cut = key;
        // One below the key frame, because packets up to lastFrameIdx_ are discarded: with key
        // frame 40 the value is 39, and missing packets of 40 are still accepted.
        lastFrameIdx_ = static_cast<int32_t>(key->index) - 1;
        MediaLog(old != chainCount_ ? kMediaLogError : kMediaLogDebug, M,
                 "snpp %X reduce chain dueto no statis lastidx %d lastkey %d chaincnt %d to %d\n", LogHex(this),
                 lastFrameIdx_, lastKeyFrameIdx_, old, chainCount_);
      }
    }
  } else if (lastFrameIdx_ == -1 || lastFrameIdx_ < playIndex) {
    // If the chain holds no frame at or after the position, nothing is released, but the floor
    // below still moves up.
    auto it = std::find_if(chain_.begin(), chain_.end(),
                           [&](const VideoFrameNode& n) { return int64_t(n.index) >= playIndex; });
    if (it != chain_.end()) {
      ReleaseFramesBefore(it);
      cut = it;
    }
    lastFrameIdx_ = static_cast<int32_t>(playIndex);
  }
  if (cut == chain_.end() && chainCount_ > kMaxVideoChain) {
    Node key = FindNewestKeyFrame();
    if (key != chain_.end()) {
      const uint32_t old = chainCount_;
      ReleaseFramesBefore(key);
      cut = key;
      lastFrameIdx_ = static_cast<int32_t>(key->index) - 1;
      MediaLog(kMediaLogError, M, "snpp %X reduce chain dueto longchain lastidx %d lastkey %d chaincnt %d to %d\n",
               LogHex(this), lastFrameIdx_, lastKeyFrameIdx_, old, chainCount_);
    } else {
      // No key frame to cut back to: the oldest frames go, so a stream without key frames cannot grow the
      // chain without bound.
      Node keep = std::next(chain_.begin(), long(chainCount_ - kMaxVideoChain));
      const uint32_t old = chainCount_;
      ReleaseFramesBefore(keep);
      cut = keep;
      lastFrameIdx_ = static_cast<int32_t>(keep->index) - 1;
      MediaLog(kMediaLogError, M, "snpp %X reduce chain dueto longchain lastidx %d lastkey %d chaincnt %d to %d\n",
               LogHex(this), lastFrameIdx_, lastKeyFrameIdx_, old, chainCount_);
    }
  }
  if (cut != chain_.end()) {
    uint32_t floor = cut->firstSeq + 2 * cut->packetCount;
    // A whole frame needs no resends: from sequence 500 with 4 packets the floor is 508. If the
    // frame is incomplete, or playback is still before it, the floor is put 20 lower than its
    // first sequence, here 480. The max keeps small sequences from wrapping: 12 gives 0.
    if ((cut->flags & VideoFrameNode::kFragmented) != 0 || (playIndex != -1 && uint32_t(playIndex) < cut->index))
      floor = std::max<uint32_t>(cut->firstSeq, 20) - 20;
    // The floor only rises; -1 means that none has been set.
    if (resendFloor_ == -1 || uint32_t(resendFloor_) < floor) resendFloor_ = static_cast<int32_t>(floor);
  }
}

// Returns 0 for "cannot tell", and the caller then tries again with a later frame. A key frame's
// data starts with a block led by its 4-byte length; a length of 10 means 14 bytes are skipped
// before the test.
uint32_t Header::DetectVideoCodec(const ProtocolVideo* packet) {
  if (packet == nullptr) return 0;
  const uint8_t* data = PayloadOf(packet);
  uint32_t length = packet->DataLength();
  if (length <= 3) return 0;
  if (FrameTypeOf(packet->FrameType()) == kVideoFrameKey) {
    // Added in 64 bits: a stated length of 0xFFFFFFFF would wrap to 3 in 32 bits and pass the test
    // below.
    const uint64_t block = uint64_t(ReadLe32(data)) + 4;
    if (block >= length) return 0;  // the key frame block runs past the payload
    data += block;
    length -= static_cast<uint32_t>(block);
  }
  return length > 15 && (data[11] & 0x0F) == 7 ? kNetCodecH264 : 0;
}

uint32_t Header::GetFrameTimestamp(const uint8_t* data, uint32_t frameType, uint32_t length) {
  if (data == nullptr) return 0;
  uint64_t start = 0;
  if (frameType == kVideoFrameKey) {
    if (length < 4) return 0;
    start = uint64_t(ReadLe32(data)) + 4;
  }
  if (start + 8 > length) return 0;  // the frame data ends before its timestamp
  const uint8_t* f = data + start;
  // The top byte is stored last, after the other three in big-endian order: bytes 4 to 7 of 01 02
  // 03 00 give 0x00010203.
  return (uint32_t(f[7]) << 24) | (uint32_t(f[4]) << 16) | (uint32_t(f[5]) << 8) | f[6];
}

// Reads a short text from the payload's last 44 bytes: a '$', two marker bytes, a length byte,
// then numbers parted by ':'. The text "1200:3:560" has length 10 and gives key frame 1200, 3
// packets, first sequence 560. The outputs are written only on success.
bool Header::ParseSei(const uint8_t* data, uint32_t length, int32_t* keyIndex, int32_t* packetCount,
                      int32_t* sequence) {
  if (data == nullptr || length < kSeiMinimumPayload) return false;
  const uint8_t* tail = data + length - kSeiTrailerBytes;
  const uint8_t* end = data + length - 4;
  if (tail[3] != '$') return false;
  const uint8_t* p = nullptr;
  // The latest match leaves p 20 bytes into the trailer, well before end at 40, so the length byte
  // can be read without another test.
  for (uint32_t j = 4; j <= 18; ++j) {
    if (tail[j] == 0xF9 && tail[j + 1] == 0xF3) {
      p = tail + j + 2;
      break;
    }
  }
  if (p == nullptr) return false;
  // Read as a signed byte, so values above 127 turn negative and are refused with 0 below.
  const int32_t n = static_cast<int8_t>(*p);
  // The text's length is a byte of the payload: it must be positive and end inside the trailer.
  if (n <= 0 || end - p < n + 1) return false;
  const char* text = reinterpret_cast<const char*>(p + 1);
  int32_t fields[4] = {0, 0, 0, 0};
  int count = 0;
  int32_t at = 0;
  while (count < 4) {
    int32_t stop = at;
    while (stop < n && text[stop] != ':') ++stop;
    if (stop == at) return false;  // an empty field
    char digits[16] = {};
    // At most 15 characters are taken and the buffer starts zeroed, so strtol finds its terminator
    // even for an overlong field.
    std::memcpy(digits, text + at, std::min<size_t>(size_t(stop - at), sizeof digits - 1));
    fields[count++] = static_cast<int32_t>(std::strtol(digits, nullptr, 10));
    if (stop >= n) break;
    at = stop + 1;
    if (at >= n) return false;  // a trailing ':' leaves an empty field
  }
  // Three fields are required. A fourth is parsed if present but not returned.
  if (count < 3) return false;
  *keyIndex = fields[0];
  *packetCount = fields[1];
  *sequence = fields[2];
  return true;
}

// Copies the counters as they stand. The two frame indexes are -1 while no such frame is known,
// and a codec of 0 means none has been detected.
VideoAssemblyStats Header::Stats() const {
  VideoAssemblyStats s;
  s.chain_count = chainCount_;
  s.frames_pushed = framesPushed_;
  s.key_frames_pushed = keyFramesPushed_;
  s.duplicate_packets = duplicateCount_;
  s.discarded_packets = discardCount_;
  s.b_frames_dropped = bDropCount_;
  s.frame_rate = frameRate_;
  s.resend_traces = static_cast<uint32_t>(traces_.size());
  s.resend_requests_sent = requestsSent_;
  s.resent_packets_recognised = resentRecognised_;
  s.last_frame_index = lastFrameIdx_;
  s.last_key_frame_index = lastKeyFrameIdx_;
  s.codec = codec_;
  return s;
}
