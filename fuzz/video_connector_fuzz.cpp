// The video connection's receive path over a stream of datagrams and TCP reads: every packet is framed by
// its length word or compact header, refused when malformed, and dispatched by uri or compact type to the
// connection's own messages, the sender (acknowledgements, peer pings), the receiver (video data) and the
// relay handler (peer information, the direct path's close). The first byte of each record is its length
// (0: the rest of the input), the next selects UDP (even) or TCP (odd). A packet may not crash the loop or
// escape as an unpack error.
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "media/runtime/SelectorEPoll.h"
#include "media/runtime/SharedRecords.h"
#include "media/runtime/TcpSocket.h"
#include "media/runtime/UdpSocket.h"
#include "media/videoengine/MediaTransmissionHandler.h"
#include "media/videoengine/VideoConnector.h"
#include "media/videoengine/VideoId.h"
#include "media/videoengine/VideoReceiverImpl.h"
#include "media/videoengine/VideoSender.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  kivomobile_network::SelectorEPoll selector;
  videosdk::VideoId videoId;
  videoId.update(5, 7);
  videosdk::VideoConnector connector(&selector, &videoId);
  videosdk::VideoSender sender(&connector, &videoId);
  sender.createSendWindow();
  videosdk::VideoReceiverImpl receiver(&connector, nullptr, &connector, &videoId);
  receiver.resendController().stop();
  videosdk::MediaTransmissionHandler relay;
  relay.registerWrapDataHandler(int(videosdk::PeerExchangeInfo::uri), &receiver);
  relay.registerWrapDataHandler(int(PeerP2pCloseCmd::uri), &connector);
  connector.addUriHandler(int(PMediaTransmissionData::uri), &relay);
  kivomobile_network::UdpSocket udp(nullptr);
  kivomobile_network::TcpSocket tcp(nullptr);
  udp.handler = tcp.handler = &connector;
  int records = 0;
  while (in.left() > 0 && records++ < 1024) {
    const uint8_t n = in.byte();
    const bool overTcp = in.byte() & 1;
    std::vector<uint8_t> bytes = in.bytes(n == 0 ? in.left() : n);
    if (bytes.empty()) continue;
    const int answer = connector.onSocketData(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()),
                                              overTcp ? static_cast<kivomobile_network::SocketBase*>(&tcp) : &udp);
    if (answer > int(bytes.size())) __builtin_trap();
  }
  return 0;
}
