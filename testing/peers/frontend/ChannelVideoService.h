#pragma once
// The loopback channel service's video side: video information and streams of a sub-channel, live starts and
// stops, video rooms, application versions and templates, for the channel video and live broadcast tests.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kivo_cs.pb.h"

namespace kivotest {

class FrontendPeer;

// A video proxy as the video notices name it: address in network order (first octet lowest) and ports.
struct PeerVideoProxy {
  uint32_t ipv4 = 0;
  std::vector<uint32_t> tcpPorts;
  std::vector<uint32_t> udpPorts;
};

// The video of one application in a sub-channel, as a video-information notice (204) carries it.
struct PeerVideoApp {
  uint32_t appId = 0;
  std::optional<uint64_t> userGroupId;  // none: left out
  std::optional<bool> newProtocol;      // none: no video configuration
  uint32_t videoGroupId = 0;
  std::vector<PeerVideoProxy> proxies;
  uint32_t timestamp = 0;
};

// The answer to the next live start (288); a field left empty is left out of the answer.
struct PeerLiveStart {
  std::optional<int> result = 0;
  std::optional<uint32_t> sid, subsid;
  std::optional<std::string> programId;
  std::optional<uint32_t> maxViewerCount;
  std::optional<uint32_t> appId;
  std::optional<uint32_t> liveRoomType;
  bool unanswered = false;  // the start gets no answer at all
};

struct PeerPropsGift {
  uint32_t giftType = 0;
  uint32_t count = 0;
  uint32_t fromUid = 0;
  uint32_t toUid = 0;
  std::string fromNick;
  std::string toNick;
};

// The video, live, application, props and education services of the loopback front end's channel service,
// written from the server's side.
//
// Video: setVideoApp keeps an application's video per sub-channel; a client's GetSessionVideoInfo (349) is
// answered with that application's SessionVideoInfoChanged (204, type 0) for the asker's sub-channel (none
// kept: no answer). pushVideoInfo (204), pushVideoStreams (203), pushVideoConfig (205) and
// pushQueuePosition (283) push to the client's connection.
// Live: VideoStartReq (287) is answered with VideoStartAck (288) from queueLiveStarts, else from setLiveStart
// (by default: started, nothing else); an answer marked unanswered sends nothing. A broadcaster whose start
// was answered with result 0 gets SessionVideoInfoChanged (204, type 0) of the application kept for his
// live's sub-channel (the answer's, else his own) and app id (the answer's, else the number before "_" of
// the programme id), once, as soon as he is in that sub-channel (at once, or after his join or move there).
// VideoStopReq (289) gets VideoStopAck (290). UpdateVideoDescriptionReq
// (306) is answered (307) with the next of queueDescriptionResults, else 0. QueryVideoRoomReq (308) and
// BindVideoRoomReq (310) are answered (309, 311) with setVideoRoom's result and bound room (a binding with
// result 0 binds the asked room). pushPunish (284).
// Applications: AppInfoReq (324) is answered (325) with setAppVersion's version for that type (result 1
// when none is set); SessionTemplateReq (332) is answered (333) with setTemplate's type for that sub-channel
// (the sub-channel alone when none is set). AppSubscribeReq (221) is only recorded by the peer.
// Props (132, 133) and education notices (318 to 321) are pushed on demand.
//
// Handlers run on the peer's thread; every operation here is safe from the test's thread.
class ChannelVideoService {
 public:
  // placeOf: the channel and sub-channel a connection is in ({0, 0} when none).
  ChannelVideoService(FrontendPeer& peer, std::function<std::pair<uint32_t, uint32_t>(uint64_t)> placeOf);
  ~ChannelVideoService();

  void setVideoApp(uint32_t subsid, PeerVideoApp app);
  // type: -1 remove, 0 replace, 1 add. These two go to the given connection instead, when one is given.
  bool pushVideoInfo(int type, const PeerVideoApp& app, std::optional<uint64_t> session = std::nullopt);
  // (stream id, app id) pairs.
  bool pushVideoStreams(std::optional<uint32_t> subsid, const std::vector<std::pair<uint64_t, uint32_t>>& streams,
                        std::optional<uint64_t> session = std::nullopt);
  bool pushVideoConfig(uint32_t appId, std::optional<bool> newProtocol, std::optional<uint32_t> videoGroupId);
  bool pushQueuePosition(std::optional<uint32_t> position, std::optional<bool> isFull);

  // The sub-channel of the live a connection has started in channel `sid` and not yet been told the video
  // of (where the channel service puts him when he joins that channel).
  std::optional<uint32_t> liveSubChannel(uint64_t session, uint32_t sid) const;
  void setLiveStart(PeerLiveStart answer);
  void queueLiveStarts(std::vector<PeerLiveStart> answers);
  void queueDescriptionResults(std::vector<int> results);
  void setVideoRoom(int result, uint32_t sid);
  uint32_t boundVideoRoom() const;
  bool pushPunish(std::optional<uint32_t> type, std::optional<std::string> message, bool mustStop);

  void setAppVersion(int appType, uint32_t version);
  void setTemplate(uint32_t subsid, int templateType);

  // type: none leaves the field out (paid by default).
  bool pushPropsGifts(std::optional<int> type, const std::vector<PeerPropsGift>& gifts);
  bool pushPropsConfig(std::optional<std::string> v4, std::optional<std::string> normal,
                       std::optional<std::string> special, std::optional<std::string> free);
  // One education notice of envelope type 318 to 321.
  bool pushEducation(int type);

 private:
  struct State;
  std::shared_ptr<State> state_;
  FrontendPeer& peer_;
};

}  // namespace kivotest
