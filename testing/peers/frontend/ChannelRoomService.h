#pragma once
// What a client meets while it sits in a loopback channel: the speaker queue of each sub-channel and its
// countdown, chorus, text chat, flowers, VIP and noble lists, cards and photos; every envelope sent is recorded.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kivo_cs.pb.h"

namespace kivotest {

class FrontendPeer;

// The speaker queue of one sub-channel as the server keeps it.
struct PeerMicQueue {
  bool muted = false;            // held: the countdown stands
  bool disabled = false;         // joining closed
  uint32_t elapsed = 0;          // seconds the first user has held the microphone
  uint32_t total = 0;            // seconds he may hold it
  std::vector<uint32_t> uids;    // queue order, the first holds the microphone
  std::vector<uint32_t> chorus;  // users sharing the first user's microphone
};

struct PeerVip {
  uint32_t uid = 0;
  uint32_t grade = 0;
  uint32_t type = 0;
};

// A noble notice as sent: the lists may differ in length on purpose.
struct PeerNobles {
  std::vector<uint32_t> uids;
  std::vector<uint32_t> grades;
  std::vector<std::string> nicks;
  std::vector<uint32_t> removed;
};

struct PeerFlowerGift {
  uint32_t fromUid = 0;
  uint32_t count = 0;
  uint32_t number = 0;
};

// One envelope the room service sent, and to which connection.
struct RoomSent {
  uint64_t session = 0;
  KvProtos::KvProto proto;
};

// The room service of the loopback front end's channel service, written from the server's side: what a
// client meets while it sits in a channel.
//
// Who gets a push: every connection in the top channel that holds the push's sub-channel (the client
// filters by its own sub-channel); pushes without a sub-channel, or for a channel nobody is in, go to the
// connection the client is using (FrontendPeer::latestKeyedSession). Every push answers whether it reached
// at least one connection, and every envelope the service sends is recorded (sent(), sentOfType()); what
// clients send is recorded by the peer (FrontendPeer::receivedOfType).
//
// Speaker queue, per sub-channel (setQueue / queue):
// - a client's SessionMicqueueJoin (160) appends its uids unless the queue is closed, and a
//   SessionMicqueueLeave (159) removes them; each applied request is pushed back to the channel as the same
//   type (setApplyQueueRequests(false): recorded only);
// - SessionMicqueueReq (174) is answered with SessionMicqueueAck (175) for the asker's sub-channel;
// - pushQueue* apply the change to the server's queue and push its notice (157 to 169, 175);
// - advanceQueue is the countdown: the first user's time runs (not while held); when it is up he times out
//   (167) and the next one gets the microphone with the same total (166).
// Chorus: pushChorusInvite (337), pushChorusList (339, applied); a client's answer (338) is recorded, and an
// acceptance adds the answering user to the chorus and pushes the addition (339).
// Text: a TextChatPublish (73) is relayed as TextChatNotify (74, the same UTF-16LE bytes, the sender's uid)
// to every connection in that sub-channel that subscribes to channel pushes, the sender included (the
// client drops its own echo; setEchoText(false) leaves it out). SubscribeSessionPushReq (128) is answered
// with 129 (queueSubscribeResults scripts the result), UpdateIgnorePushReq (213) with 214 echoing the push
// type and flag. pushText injects a line from another user.
// Flowers: pushFlowerConfig (222), pushFlowerSync (225), pushFlowerChannelConfig (226), pushFlowerGifts
// (224), pushCardMicqueue (227). A client's FlowerGiftReq (223) is recorded and tallied for its receiver,
// who is announced with CardMicqueueNotify (227, his running total) and FlowerGiftNotify (224).
// VIP and nobles: pushVipList (305), pushNobles (131); the channel's applications: pushAppAdded (219),
// pushAppRemoved (220).
// Cards and photos: SessionCardReq (330) is answered with SessionCardAck (331) holding the cards set with
// setSessionCard for the asked uids; pushSingerCard (240). A TransmitDataSend (279) of transmit type 1
// whose social envelope is a SingerPhotoReq (47) is recorded and answered with a TransmitDataNotify (280)
// of type 1 holding a SingerPhotoAck (48) with the photos set with setSingerPhotos for the asked uids
// (uids without photos are left out); pushTransmit sends any transmitted data.
//
// A connection's uid comes from setUidLookup (kivo-peers asks the account service), else from the uids
// of its own queue requests, else it is 0.
//
// Handlers run on the peer's thread; every operation here is safe from the test's thread.
class ChannelRoomService {
 public:
  // What the channel service knows about the connections.
  struct Directory {
    // The channel and sub-channel a connection is in ({0, 0} when none).
    std::function<std::pair<uint32_t, uint32_t>(uint64_t session)> placeOf;
    // The connections in the top channel whose tree holds `sid`.
    std::function<std::vector<uint64_t>(uint32_t sid)> sessionsInChannelOf;
  };

  // Registers the room handlers with the peer.
  ChannelRoomService(FrontendPeer& peer, Directory directory);
  ~ChannelRoomService();

  void setUidLookup(std::function<uint32_t(uint64_t session)> lookup);

  // Speaker queue.
  void setQueue(uint32_t subsid, PeerMicQueue queue);
  PeerMicQueue queue(uint32_t subsid) const;
  void setApplyQueueRequests(bool apply);
  bool pushQueueList(uint32_t subsid);                                           // 169, the whole state
  bool pushQueueAck(uint32_t subsid);                                            // 175, the whole state
  bool pushQueueDisable(uint32_t subsid, bool disabled, uint32_t adminUid = 0);  // 157
  bool pushQueueDrag(uint32_t subsid, uint32_t uid, uint32_t adminUid = 0);      // 158
  bool pushQueueLeave(uint32_t subsid, uint32_t uid);                            // 159
  bool pushQueueJoin(uint32_t subsid, uint32_t uid);                             // 160
  bool pushQueueKick(uint32_t subsid, uint32_t uid, uint32_t adminUid = 0);      // 161
  bool pushQueueKickAll(uint32_t subsid, uint32_t adminUid = 0);                 // 162
  bool pushQueueDoubleTime(uint32_t subsid, uint32_t uid, uint32_t remainTime, uint32_t adminUid = 0);  // 163
  bool pushQueueMute(uint32_t subsid, bool muted, uint32_t adminUid = 0);                               // 164
  bool pushQueueMove(uint32_t subsid, uint32_t uid, bool down);                                         // 165
  bool pushQueueTurn(uint32_t subsid, uint32_t uid, uint32_t totalTime);                                // 166
  bool pushQueueTimeout(uint32_t subsid, uint32_t uid);                                                 // 167
  bool pushQueueTop(uint32_t subsid, uint32_t uid);                                                     // 168
  void advanceQueue(uint32_t subsid, uint32_t seconds);

  // Chorus.
  bool pushChorusInvite(uint32_t subsid, uint32_t firstMicUid);
  // changeType: 1 replace, 2 add, 3 remove.
  bool pushChorusList(uint32_t subsid, int changeType, const std::vector<uint32_t>& uids);
  // The answers received: (uid, response) in order.
  std::vector<std::pair<uint32_t, int>> chorusResponses() const;

  // Text and push switches.
  void setEchoText(bool echo);
  bool pushText(uint32_t subsid, uint32_t uid, const std::string& utf8);
  bool pushTextBytes(uint32_t subsid, uint32_t uid, const std::string& utf16le);
  void queueSubscribeResults(std::vector<int> results);
  // The last subscription flag a connection asked for (true until it asks).
  bool isSubscribed(uint64_t session) const;
  // The last ignore flag a connection asked for, for channel pushes (false until it asks).
  bool ignoresChannelPush(uint64_t session) const;

  // Flowers.
  bool pushFlowerConfig(uint32_t readyCount, uint32_t growPeriod, uint32_t maxCount);
  bool pushFlowerSync(uint32_t readyCount, uint32_t remainTime);
  bool pushFlowerChannelConfig(uint32_t subsid, bool enabled);
  bool pushFlowerGifts(const std::vector<PeerFlowerGift>& gifts);
  bool pushCardMicqueue(uint32_t uid, uint32_t count);
  // Flowers received so far by a user from clients' gifts.
  uint32_t flowersReceived(uint32_t uid) const;

  // VIP and nobles; nobles apply in channels with the nobles' application (6).
  bool pushAppAdded(int appType);
  bool pushAppRemoved(int appType);
  bool pushVipList(uint32_t subsid, const std::vector<PeerVip>& vips);
  bool pushNobles(const PeerNobles& nobles);

  // Cards and photos.
  void setSessionCard(uint32_t uid, std::vector<std::string> imageUrls);
  bool pushSingerCard(uint32_t uid, const std::vector<std::string>& photoUrls);
  void setSingerPhotos(uint32_t uid, std::vector<std::string> photoUrls);
  // The uid lists of the singer-photo requests received, in order.
  std::vector<std::vector<uint32_t>> singerPhotoRequests() const;
  bool pushTransmit(int transmitType, const std::string& data);

  std::vector<RoomSent> sent() const;
  std::vector<RoomSent> sentOfType(int type) const;
  void clearSent();

 private:
  struct State;
  std::shared_ptr<State> state_;
  FrontendPeer& peer_;
};

}  // namespace kivotest
