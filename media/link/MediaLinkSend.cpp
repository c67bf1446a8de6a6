// Everything a media link puts on the wire: the send paths of its users, and its own key exchange, logins,
// leaves, pings, peer ping3 and round-trip reports. After the key exchange every TCP byte passes rc4Send;
// UDP is never ciphered.
#include <atomic>
#include <cstring>
#include <vector>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/base/PooledBuffer.h"
#include "media/link/MediaLink.h"
#include "media/protocol/MediaProxyLink.h"
#include "media/protocol/PeerNode.h"
#include "media/protocol/VideoProxyLink.h"

using MediaLibrary::AsyncSocket;

namespace {

constexpr const char* kPath = "media/link/MediaLinkSend";
constexpr int32_t kLinkModule = 1002;

// Shared by every link of the process.
std::atomic<uint32_t> g_ping3Sequence{1};

}  // namespace

// Matches full uris, as MakeUri builds them, not the bare message numbers. SendToMediaProxy uses
// it as its filter, so a control message missing from this list is logged and dropped there.
bool IsMediaProxyP2PControlUri(ProtocolUri uri) {
  switch (uri) {
    case MakeUri(10443):
    case MakeUri(10445):
    case MakeUri(10446):
    case MakeUri(10449):
    case MakeUri(10450):
    case MakeUri(10451):
    case MakeUri(10500):
      return true;
    default:
      return false;
  }
}

// Common path of the socket sends: serialise into a temporary buffer, cipher if needed, hand to
// the socket. Returns 0 on success, kMediaLinkSendNothing when nothing reached the socket,
// otherwise the socket's error. The message stays the caller's. It takes no lock itself;
// SendProtocol and SendToMediaProxy call it holding lock_.
int32_t MediaLink::SendProtocolHelper(AsyncSocket* socket, ProtocolBase* message) {
  LibAssert(socket != nullptr && message != nullptr, kPath, "SendProtocolHelper", "argu null");
  if (!socket || !message) return kMediaLinkSendNothing;
  const uint32_t size = message->GetBufferSize();
  const bool tcp = socket == tcpSocket_;
  MediaLog(kMediaLogTrace, kLinkModule, "mlink appid %d send proto uri %d, length %d, istcp %d\n", int(iAppId),
           int(message->GetUri() >> 8), int(size), tcp);
  // Nothing to write is a failed send, never a success.
  if (size == 0) return kMediaLinkSendNothing;
  auto* buffer = static_cast<uint8_t*>(AllocBuffer(size, false, 0));
  if (!buffer) return kMediaLinkSendNothing;
  // GetBufferSize only bounds the allocation; the count Serialize returns is what goes out. With
  // size 100, a result of 80 sends 80 bytes, while 0 or 101 is refused before the cipher is
  // touched.
  const uint32_t written = message->Serialize(buffer, size);
  if (written == 0 || written > size) {
    FreeBuffer(buffer);
    return kMediaLinkSendNothing;
  }
  // RC4 is a stream cipher: Crypt works in place and moves the keystream on by this many bytes.
  // Messages must therefore reach the socket in the order they were ciphered, or the proxy can't
  // decipher anything after the mix-up. While rc4Send_ is null, TCP bytes go out in clear, as the
  // key exchange needs.
  if (tcp && rc4Send_) rc4Send_->Crypt(buffer, written);
  const int32_t err = socket->SendData(buffer, int32_t(written));
  FreeBuffer(buffer);
  // The counters rise whatever SendData returned. The two message counts cover UDP alone, while
  // bytesSent_ covers both transports.
  if (socket == udpSocket_) {
    ++sentProtocolCnt_;
    ++udpSentCount_;
  }
  bytesSent_ += written;
  return err;
}

// Takes over the message and releases it even when there is no socket, so callers can build it
// right in the call. The send result is dropped and the link state stays as it is.
void MediaLink::SendOwnMessage(AsyncSocket* socket, ProtocolBase* message) {
  if (socket && message) SendProtocolHelper(socket, message);
  ReleaseProtocol(message);
}

// True only when the socket took the message. The caller keeps the message in either case and may
// send it again.
bool MediaLink::SendProtocol(int32_t kind, ProtocolBase* message) {
  if (!message || !IsLinkReady(kind)) return false;
  bool report = false;
  {
    platform::MutexLock guard(lock_);
    // IsLinkReady ran before the lock was taken, so the socket may have gone since and is checked
    // again here.
    AsyncSocket* socket = kind == MediaLibrary::kSocketTypeTcp ? tcpSocket_ : udpSocket_;
    if (!socket) return false;
    const int32_t err = SendProtocolHelper(socket, message);
    if (err == 0) return true;
    MediaLog(kMediaLogError, kLinkModule, "mlink appid %d send protocol sock err %d\n", int(iAppId), int(err));
    // A message that cannot be marshalled says nothing about the connection.
    if (err == kMediaLinkSendNothing) return false;
    if (kind == MediaLibrary::kSocketTypeTcp) {
      // Must be read before SwitchState overwrites the state. States above kLinkStateTCPLogining
      // (4) imply a finished TCP login, the UDP states included: a failure in state 8 is reported
      // to the owner, one in state 4 is not.
      report = state_.load() > kLinkStateTCPLogining;
      SwitchState(kLinkStateTCPWaitRetry);
    } else {
      // A UDP failure takes the link back only to the start of its UDP stage, and the owner gets
      // no event.
      SwitchState(kLinkStateUDPStart);
    }
  }
  // Posted after the guarded block has ended, because the owner's handler may call back into the
  // link, which takes lock_.
  if (report) {
    MediaLinkMsgParam param;
    param.socketType = MediaLibrary::kSocketTypeTcp;
    param.isLogin = false;
    PostEvent(kMediaLinkMsgLoginChanged, param);
  }
  return false;
}

// Sends one datagram in clear from the link's UDP socket to any address, such as a peer's. Unlike
// in SendProtocol, a socket error leaves the link state alone.
bool MediaLink::SendProtocolDirect(ProtocolBase* message, uint32_t address, uint16_t port) {
  if (!message) return false;
  const uint32_t size = message->GetBufferSize();
  if (size == 0 || !IsLinkReady(MediaLibrary::kSocketTypeUdp)) return false;
  platform::MutexLock guard(lock_);
  if (!udpSocket_) return false;
  auto* buffer = static_cast<uint8_t*>(AllocBuffer(size, false, 0));
  if (!buffer) return false;
  const uint32_t written = message->Serialize(buffer, size);
  // Stays at this value if serialising fails, so the check below returns before the counters move.
  // A datagram that was tried counts even if the socket reports another error.
  int32_t err = kMediaLinkSendNothing;
  if (written != 0 && written <= size) err = udpSocket_->SendDataTo(buffer, int32_t(written), address, port, false);
  FreeBuffer(buffer);
  if (err != 0)
    MediaLog(kMediaLogError, kLinkModule, "mlink appid %d send protocol sock err %d\n", int(iAppId), int(err));
  if (err == kMediaLinkSendNothing) return false;
  ++sentProtocolCnt_;
  ++udpSentCount_;
  bytesSent_ += written;
  return err == 0;
}

// Prefers TCP and uses UDP only when there is no TCP socket. The caller keeps the message and
// learns nothing of the result. The log line prints the raw uri, so message 841 shows as 215298
// (841 * 256 + 2).
void MediaLink::SendToMediaProxy(ProtocolBase* message) {
  if (!message) return;
  if (!IsMediaProxyP2PControlUri(message->GetUri())) {
    MediaLog(kMediaLogError, 100, "ignore protocol sent to video proxy, uri: %d", int(message->GetUri()));
    return;
  }
  platform::MutexLock guard(lock_);
  if (tcpSocket_)
    SendProtocolHelper(tcpSocket_, message);
  else if (udpSocket_)
    SendProtocolHelper(udpSocket_, message);
}

// Sends the public half of the RSA pair, modulus and exponent. The proxy's answer carries the RC4
// key encrypted with it, which InstallKeys recovers with the private half.
void MediaLink::SendExchangeKey(AsyncSocket* socket) {
  MediaLog(kMediaLogInfo, kLinkModule, "Send Exchange key");
  MediaLibrary::RSAHelper* rsa = GetRSAHelper();
  if (!rsa) return;
  const int32_t nSize = rsa->GetNSize();
  const int32_t eSize = rsa->GetESize();
  if (nSize <= 0 || eSize <= 0) return;
  auto* modulus = static_cast<uint8_t*>(AllocBuffer(uint32_t(nSize), false, 0));
  auto* exponent = static_cast<uint8_t*>(AllocBuffer(uint32_t(eSize), false, 0));
  if (modulus && exponent && rsa->GetN(modulus, uint32_t(nSize)) > 0 && rsa->GetE(exponent, uint32_t(eSize)) > 0)
    SendOwnMessage(socket, NewProtocolExchangeKey(modulus, uint32_t(nSize), exponent, uint32_t(eSize)));
  // Freed only after SendOwnMessage has serialised and released the message, so the message can't
  // outlive the bytes it was built from.
  FreeBuffer(modulus);
  FreeBuffer(exponent);
}

// Returns true only when both ciphers exist. An answer of another type, an empty key or a failed
// decryption returns false and leaves the earlier ciphers in place.
bool MediaLink::InstallKeys(const ProtocolBase* answer) {
  const auto* res = dynamic_cast<const ProtocolExchangeKeyProxyRes*>(answer);
  if (!res || res->KeyLength() == 0 || !res->Key()) return false;
  MediaLibrary::RSAHelper* rsa = GetRSAHelper();
  if (!rsa) return false;
  constexpr uint32_t kKeyBufferSize = 1024;
  auto* key = static_cast<uint8_t*>(AllocBuffer(kKeyBufferSize, false, 0));
  if (!key) return false;
  const int32_t n = rsa->Decrypt(reinterpret_cast<const uint8_t*>(res->Key()), res->KeyLength(), key, kKeyBufferSize);
  bool installed = false;
  if (n > 0) {
    ReleaseRC4Helper(rc4Recv_);
    ReleaseRC4Helper(rc4Send_);
    // Both directions share one key but need a cipher each, since their keystreams advance
    // separately: after 100 bytes sent and 40 received they stand at 100 and 40.
    rc4Recv_ = CreateRC4Helper(key, uint32_t(n));
    rc4Send_ = CreateRC4Helper(key, uint32_t(n));
    installed = rc4Recv_ && rc4Send_;
  }
  // Wipes the plain key before the buffer is given back. A plain memset here could be optimised
  // away.
  explicit_bzero(key, kKeyBufferSize);
  FreeBuffer(key);
  return installed;
}

// Application id 0 gets the media proxy login; other ids get the video login of their protocol
// version. With a version other than 1 or 2 the message stays null and nothing is sent.
void MediaLink::SendLogin(AsyncSocket* socket) {
  MediaLog(kMediaLogInfo, kLinkModule, "MediaLink::SendLogin, iAppId: %d", int(iAppId));
  uint32_t localAddress = 0;
  uint16_t localPort = 0;
  // Only a video login over UDP announces the local address and port; over TCP both stay 0. Of the
  // video logins, just version 2 carries them.
  if (iAppId != 0 && socket && socket == udpSocket_) {
    MediaLog(kMediaLogInfo, 100, "MediaLink::SendLogin, udp login video proxy.");
    localAddress = localIp_;
    localPort = localP2PPort_;
  }
  ProtocolBase* message = nullptr;
  if (iAppId == 0) {
    message = NewProtocolLoginMediaProxy2(uid_, sid_, 0, joinedTime_, cookie_, cookieLen);
  } else if (videoProtocolVersion_ == 1) {
    message = NewProtocolLoginVideoProxy(uid_, sid_, ssid_, iAppId, joinedTime_, cookie_, cookieLen);
  } else if (videoProtocolVersion_ == 2) {
    const int32_t kind = PlatGetContext().iPlatformOS;
    const uint8_t platformType = kind == 1 ? 2 : kind == 0 ? 3 : 0;
    MediaLinkSessionStore* store = GetMediaLinkSessionStore();
    const uint32_t storeValue = store ? store->GetPluginValue(iAppId) : 0;
    message = NewProtocolLoginVideoProxy2(uid_, iAppId, ssid_, joinedTime_, cookie_, cookieLen, localAddress,
                                          localPort, storeValue, platformType, 0);
    MediaLog(kMediaLogInfo, 100, "MediaLink::SendLogin Platform type: %u", unsigned(platformType));
  }
  SendOwnMessage(socket, message);
}

// The flag says which login is being left, not how the message travels: it goes over TCP either
// way. Without a TCP socket nothing is sent and the session data stays untouched.
void MediaLink::SendLeave(bool udp) {
  if (!tcpSocket_) return;
  ProtocolBase* message = nullptr;
  if (iAppId == 0) {
    message = NewProtocolLeaveMediaProxy(uid_, sid_, joinedTime_, udp);
  } else {
    message = NewProtocolLeaveVideoProxy(videoProtocolVersion_, uid_, iAppId, ssid_, joinedTime_, udp);
    if (MediaLinkSessionStore* store = GetMediaLinkSessionStore()) {
      store->SetVideoLoginTime(0);
      store->ClearForegroundTick();
    }
  }
  SendOwnMessage(tcpSocket_, message);
  MediaLog(kMediaLogInfo, 100, "send media leave %u %s", unsigned(iAppId), udp ? "udp" : "tcp");
}

// The tick in the ping is what the proxy echoes in its answer, and the round-trip time is measured
// from it.
void MediaLink::SendPing(AsyncSocket* socket) {
  const uint32_t now = PlatTickCountMs();
  MediaLog(kMediaLogInfo, kLinkModule, "mlink appid %d, sendping now %d, istcp %d\n", int(iAppId), int(now),
           socket != nullptr && socket == tcpSocket_);
  MediaLinkSessionStore* store = GetMediaLinkSessionStore();
  const MediaLinkPingRecord record = store ? store->GetPeerPingInfo(iAppId) : MediaLinkPingRecord{};
  ProtocolBase* message = nullptr;
  if (iAppId == 0) {
    message = NewProtocolMediaProxyPing(uid_, sid_, joinedTime_, now);
  } else if (videoProtocolVersion_ == 1) {
    message = NewProtocolVideoProxyPing(uid_, ssid_, iAppId, joinedTime_, now);
  } else if (videoProtocolVersion_ == 2) {
    // The ping carries the stored number plus one, while the store is handed the number itself:
    // with 41 on record, 42 is sent and 41 stored. The second value is cut to 16 bits, so 65537
    // would go out as 1.
    message = NewProtocolVideoProxyPing2(uid_, iAppId, ssid_, joinedTime_, now, record.first + 1,
                                         uint16_t(record.second), record.flag);
    if (store) store->SetPluginPingValue(iAppId, record.first);
  }
  SendOwnMessage(socket, message);
}

void MediaLink::SendPing3() {
  MediaLog(kMediaLogDebug, kLinkModule, "mlink appid %d sendping3 uid %u, sid %u, rtt %d\n", int(iAppId),
           unsigned(uid_), unsigned(sid_), int(serverRtt_));
  // The sequence is shared by all links, so one link's numbers can have gaps: two links sending in
  // turn get 1, 3 and 2, 4. A number is used up even when there is no UDP socket.
  const uint32_t sequence = g_ping3Sequence.fetch_add(1);
  SendOwnMessage(udpSocket_, NewProtocolP2PPing3(uid_, sid_, sequence, serverRtt_));
}

// Reports samples from 1 to 600000 ms (ten minutes) and drops the rest, so 0 and 600001 send
// nothing. The one sample fills both time fields of the message.
void MediaLink::ReportVideoRtt(AsyncSocket* socket, uint32_t rtt) {
  if (rtt == 0 || rtt > 600000) return;
  SendOwnMessage(socket, NewProtocolVideoProxyRealRtt3(uid_, iAppId, ssid_, rtt, rtt));
}
