// Writes the seed corpora of the fuzz targets: `kivo_fuzz_seeds <corpus folder>` fills
// <corpus folder>/<target>/ with files named by the SHA-1 of their content. The seeds are the golden bytes
// the tests use (media packets, ticket blobs from the fake ticket server, archives, frames, images), each
// with the control bytes its target reads first.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kivo_cs.pb.h"
#include "kivo_soc.pb.h"
#include "media/codec/AacCodec.h"
#include "media/codec/AmrWbCodec.h"
#include "media/codec/SpeexCodec.h"
#include "media/runtime/PacketHeader.h"
#include "media/runtime/SharedRecords.h"
#include "media/runtime/SoxPacket.h"
#include "media/videoengine/P2pHolePuncher.h"
#include "media/videoengine/PeerStat.h"
#include "media/videoengine/VideoProxyMessages.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/ImageCodecs.h"
#include "service/account/ticket/Der.h"
#include "service/link/ProtoSocket.h"
#include "service/statistics/PembaStatEvent.h"
#include "testing/fakes/ticket/FakeTicketServer.h"
#include "testing/support/media/protocol/GoldenPackets.h"
#include "utils/codec/HashUtils.h"
#include "utils/codec/ZipUtils.h"

namespace {

using platform::Bytes;
using platform::Value;

// Set once by main before the first generator runs; write() builds each target's folder under it.
std::filesystem::path root;

// The name comes from the content, so writing the same bytes twice to one target leaves one file,
// and a second run reproduces the same names. Empty bytes also produce a file, which is where
// failed archives and images end up.
void write(const std::string& target, const Bytes& bytes) {
  const std::filesystem::path dir = root / target;
  std::filesystem::create_directories(dir);
  std::ofstream out(dir / hexString(dataForSHA1(bytes)), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes prefixed(uint8_t control, const Bytes& rest) {
  // Braces make a one-byte vector holding the control value; parentheses would make one of that
  // many zero bytes.
  Bytes out{control};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// Copies as many bytes as the std::string holds, embedded zero bytes included. A literal passed
// directly is cut at its first zero byte during the conversion, so text with zeros needs a string
// built with an explicit length.
Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The media link's receive parsing: streams of media proxy packets read in pieces over TCP (control bit 0
// clear) and datagrams of a few packets each (bit 0 set).
void mediaLink() {
  const auto golden = protocoltest::GoldenPackets();
  Bytes stream;
  for (size_t i = 0; i < golden.size(); ++i) {
    stream.insert(stream.end(), golden[i].packet.begin(), golden[i].packet.end());
    // The stream is not cleared here, so datagrams grow within a batch of ten: after i = 2, 5 and
    // 8 they hold 3, 6 and 9 packets, and at i = 11, after the clear, only 2. The shift binds
    // tighter than the OR, so the control byte is 1.
    if (i % 3 == 2) write("media_link", prefixed(uint8_t(1 | 0 << 1), stream));
    // The second condition closes the last batch even when it has fewer than ten packets, so the
    // tail of the golden list is not lost.
    if (i % 10 == 9 || i + 1 == golden.size()) {
      // Bits 3 and 4 vary with the batch: i = 9 gives 9 % 4 = 1 and control 2 | 8 = 10, i = 19
      // gives 3 and control 26. Bit 0 stays clear, which keeps this a TCP stream.
      write("media_link", prefixed(uint8_t(2 | (i % 4) << 3), stream));
      write("media_link", prefixed(4, stream));
      // Cleared only between whole packets, so the next stream again starts at a packet boundary.
      stream.clear();
    }
  }
}

// Media proxy packets, one by one and as streams of several that arrive in pieces.
void mediaProtocol() {
  const auto golden = protocoltest::GoldenPackets();
  Bytes stream;
  for (size_t i = 0; i < golden.size(); ++i) {
    write("media_protocol", prefixed(0, golden[i].packet));
    stream.insert(stream.end(), golden[i].packet.begin(), golden[i].packet.end());
    // Twelve packets make a stream here, and the last one may be shorter. At i = 11 the control
    // byte is 1 | (3 << 2) = 13, at i = 23 it is 1 | (7 << 2) = 29.
    if (i % 12 == 11 || i + 1 == golden.size()) {
      write("media_protocol", prefixed(uint8_t(1 | (i % 8) << 2), stream));
      write("media_protocol", prefixed(2, stream));
      stream.clear();
    }
  }
}

// Callers name the Sender, because it picks the wire format, while Record is deduced. The uri is
// passed apart from the record, so one record type can go out under several uris, as the video
// ping does. The bytes are copied out before the sender goes out of scope.
template <class Sender, class Record>
Bytes packetOf(uint32_t uri, const Record& record) {
  Sender s(uri, record);
  s.finish();
  return Bytes(s.packetData(), s.packetData() + s.packetLength());
}

class SoxBody : public sox::Marshallable {
 public:
  // The order of these pushes is the wire layout, so a reader has to take the fields in the same
  // order. Scalars come first, then maps, a set and a vector, each with at least one element.
  void marshal(sox::Pack& p) const override {
    p << std::string("channel") << true;
    p.push_varstr32(std::string("xyz"));
    sox::marshal_container(p, std::map<uint16_t, uint32_t>{{1, 10}, {2, 20}});
    sox::marshal_container(p, std::map<uint32_t, std::string>{{7, "seven"}});
    sox::marshal_container(p, std::set<uint64_t>{5, 6});
    sox::marshal_container(p, std::vector<uint16_t>{1, 2, 3});
  }
  // Left empty because nothing here unpacks a SoxBody.
  void unmarshal(const sox::Unpack&) override {}
};

class MeasureList : public kivomobile::sox::Marshallable {
 public:
  // The string follows the two-element list, so a reader that miscounts the elements also misreads
  // the string.
  void marshal(kivomobile::sox::Pack& p) const override {
    kivomobile::sox::marshal_container(p, std::vector<kivomobile::protocol::session::MeasureValueType>{
                                              {1, 2}, {3, 4}});
    p << std::string("rtt");
  }
  void unmarshal(const kivomobile::sox::Unpack&) override {}
};

// The call engines' records and the media library's body of every field kind.
void mediaMarshal() {
  using Strict = kivomobile::core::Sender;
  std::vector<std::pair<uint8_t, Bytes>> packets;
  PeerP2pCloseCmd close;
  PMediaTransmissionData wrap;
  wrap.sid = 1;
  wrap.uid = 2;
  wrap.extra = 0xFFFFFFFF;
  // Only the address is stored, so close has to outlive the packing below. The same command is
  // then packed once more on its own.
  wrap.payload = &close;
  // Packets made with kivomobile::core::Sender get controls that are multiples of 3, a different
  // one for each record; the single core::Sender packet, made by another class despite the similar
  // name, gets 1.
  packets.push_back({0, packetOf<Strict>(PMediaTransmissionData::uri, wrap)});
  packets.push_back({3, packetOf<Strict>(PeerP2pCloseCmd::uri, close)});
  PP2PPunchReq req;
  req.localIp = 0x0100007F;
  req.localPort = 4000;
  packets.push_back({6, packetOf<Strict>(PP2PPunchReq::uri, req)});
  PP2PPunchReqForward forward;
  forward.otherPort = 5000;
  packets.push_back({9, packetOf<Strict>(PP2PPunchReqForward::uri, forward)});
  PTryPunch punch;
  punch.seq = 9;
  packets.push_back({12, packetOf<Strict>(PTryPunch::uri, punch)});
  packets.push_back({15, packetOf<Strict>(PTryPunchAck::uri, PTryPunchAck())});
  packets.push_back({18, packetOf<Strict>(0xA102, MeasureList())});
  packets.push_back({1, packetOf<core::Sender>(0x2002, SoxBody())});
  for (const auto& [control, packet] : packets) {
    write("media_marshal", prefixed(control, packet));
    // The second copy of each packet goes under control 2, whatever its first control was.
    write("media_marshal", prefixed(2, packet));
  }
}

Bytes frameOf(const KvProtos::KvProto& proto) { return protoframe::encodeFrame(proto); }

// Front-end frames (plain and compressed) and the envelopes inside them.
void linkFrames() {
  std::vector<KvProtos::KvProto> protos;
  KvProtos::KvProto beat;
  beat.set_type(KvProtos::KvProto::HEART_BEAT_REQ);
  beat.mutable_heart_beat_req()->set_number(7);
  beat.mutable_heart_beat_req()->set_blob("challenge");
  protos.push_back(beat);
  KvProtos::KvProto ack;
  ack.set_type(KvProtos::KvProto::EXCHANGE_KEY_ACK);
  ack.mutable_exchange_key_ack()->set_result(KvProtos::ExchangeKeyAck::RESULT_SUCCESS);
  ack.mutable_exchange_key_ack()->set_encrypted_key(std::string(64, '\x5A'));
  protos.push_back(ack);
  KvSocProtos::KvSoc soc;
  soc.set_type(KvSocProtos::KvSoc::SOC_FANS_COUNT_REQ);
  // Called for its side effect: protobuf marks the submessage as present though no field in it is
  // set. Without the call the type would announce a request that the message does not contain.
  soc.mutable_fans_count_req();
  // Three payloads for the same notify: short text, a serialized inner envelope, and a long run of
  // one character that compresses well.
  for (const std::string& data : {std::string("hello"), soc.SerializeAsString(), std::string(600, 'a')}) {
    KvProtos::KvProto notify;
    notify.set_type(KvProtos::KvProto::TRANSMIT_DATA_NOTIFY);
    notify.mutable_transmit_data_notify()->set_type(static_cast<KvProtos::TransmitType>(1));
    notify.mutable_transmit_data_notify()->set_data(data);
    notify.mutable_transmit_data_notify()->set_number(3);
    protos.push_back(notify);
  }
  Bytes all;
  for (const auto& proto : protos) {
    const Bytes frame = frameOf(proto);
    // The frame goes out without a control byte, while the bare message body goes to the envelopes
    // target behind control 0.
    write("link_frame", frame);
    all.insert(all.end(), frame.begin(), frame.end());
    const std::string body = proto.SerializeAsString();
    write("envelopes", prefixed(0, textBytes(body)));
  }
  // All five frames back to back, so that a reader has to find each frame's end before it can
  // start the next.
  write("link_frame", all);
  // Control 1 marks the inner KvSoc message; the KvProto bodies above use 0.
  write("envelopes", prefixed(1, textBytes(soc.SerializeAsString())));
  // Compressed data as the helpers receive it.
  const Bytes plain = textBytes(std::string(300, 'k') + "compressed body");
  write("codec", prefixed(0, ZipUtils::gzipData(plain, false)));
  write("codec", prefixed(0, ZipUtils::gzipData(plain, true)));
  write("codec", prefixed(1, plain));
  write("codec", prefixed(2, Bytes{0, 1, 2, 0xFF, 0xFE}));
  write("codec", prefixed(3, textBytes("AAEC//4=")));
  // The hex escape ends at 'v', which is no hex digit, so the text starts with the single byte
  // 0x10.
  write("codec", prefixed(4, textBytes("\x10vipface-key-0123abcdefgh01234567")));
}

// Ticket blobs from the fake ticket server, the messages inside them, and an encrypted part's plain DER.
void tickets() {
  const std::string user = "alice";
  const std::string digest = "5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8";
  Bytes key;
  // Sixteen distinct bytes from 0x30 up to 0x30 + 15 * 7 = 0x99, none of which overflows. The fake
  // server and the hand-built encrypted part below share this key.
  for (int i = 0; i < 16; ++i) key.push_back(uint8_t(0x30 + i * 7));
  kivotest::FakeTicketServer server(user, digest, kivotest::FakeTicketKey{17, key});
  kivotest::FakeTicketTimes times;
  times.authtime = 1700000000;
  times.endtime = times.authtime + 36000;
  kivotest::FakeReplyOptions options;
  options.service = "krbtgt";
  options.times = times;
  const Bytes rep = server.asRep(options);
  // The options are changed in place, so the first reply has to be built before this line. Both
  // replies carry the same times and differ in the service asked for.
  options.service = "payplf";
  const Bytes rep2 = server.asRep(options);
  const Bytes error = kivotest::FakeTicketServer::krbError(24);
  // The two blobs differ in their second part: a bare ticket here, a whole second reply in the
  // next one.
  const Bytes blob1 = kivotest::FakeTicketServer::blob(1, {rep, server.ticket("5060", times)});
  const Bytes blob2 = kivotest::FakeTicketServer::blob(2, {rep, rep2});
  write("account_ticket", prefixed(0, blob1));
  write("account_ticket", prefixed(0, blob2));
  write("account_ticket", prefixed(1, rep));
  write("account_ticket", prefixed(2, error));
  write("account_ticket", prefixed(3, server.ticket("5060", times)));
  // The second blob and the first reply are written again under controls 5 and 6, so the same
  // bytes serve more than one control value.
  write("account_ticket", prefixed(5, blob2));
  write("account_ticket", prefixed(6, rep));
  // EncASRepPart: [APPLICATION 25] SEQUENCE of key, last-req, nonce, flags, times, srealm, sname, caddr.
  using namespace uauth_der;
  // Wraps an already encoded value in context tag n, the explicit tagging Kerberos uses for its
  // sequence fields.
  auto field = [](unsigned n, const Bytes& inner) { return uauth_der_wrap(context(n), inner); };
  const Bytes sname = uauth_der_sequence(
      {field(0, uauth_der_integer(2)),
       field(1, uauth_der_sequence({uauth_der_general_string("krbtgt"), uauth_der_general_string("KV.COM")}))});
  // Tags 3 and 8 are left out, as Kerberos makes those fields optional, so a reader has to go by
  // tag and not by position. The last-req list is empty, and the start time in field 6 repeats the
  // authentication time in field 5.
  const Bytes encPart = uauth_der_wrap(
      application(25),
      uauth_der_sequence({field(0, uauth_der_sequence({field(0, uauth_der_integer(17)),
                                                        field(1, uauth_der_octets(key))})),
                          field(1, uauth_der_sequence({})), field(2, uauth_der_integer(12345)),
                          field(4, uauth_der_flags(0x40E00000)), field(5, *uauth_der_time(times.authtime)),
                          field(6, *uauth_der_time(times.authtime)), field(7, *uauth_der_time(times.endtime)),
                          field(9, uauth_der_general_string("KV.COM")), field(10, sname),
                          field(11, uauth_der_sequence({uauth_der_sequence(
                                        {field(0, uauth_der_integer(2)),
                                         field(1, uauth_der_octets(Bytes{127, 0, 0, 1}))})}))}));
  write("account_ticket", prefixed(4, encPart));
}

// An application object for the archives, with one field for each encode call of the coder. Its
// optional link lets the archives hold one object inside another.
class SeedObject : public platform::Object, public platform::Coding {
 public:
  // The object reports this string as its class, not its C++ type name.
  std::string className() const override { return "TestContact"; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override {
    coder.encodeObject(Value("张三"), "name");
    coder.encodeInt(7, "uid");
    coder.encodeBool(true, "updatedToServer");
    coder.encodeInt64(1371700000123LL, "stamp");
    coder.encodeDouble(0.25, "score");
    coder.encodeFloat(1.5f, "rate");
    coder.encodeBytes(Bytes{0, 0xFF, 7}, "photo");
    // An unset link leaves the key out of the archive altogether instead of storing a null under
    // it.
    if (next) coder.encodeObject(Value(next), "next");
  }
  // Owning pointer, so links must not form a cycle: the objects would never be freed. Here second
  // points to first and first points nowhere.
  std::shared_ptr<platform::Object> next;
};

// Drops the last four bytes, so a 20-byte archive yields its first 16. A missing or shorter
// archive gives a message on stderr and empty bytes, which the caller still writes as a seed.
Bytes withoutCrc(const std::optional<Bytes>& archive) {
  // The size check also keeps end() - 4 from reaching before the start of the data.
  if (!archive || archive->size() < 4) {
    std::fprintf(stderr, "an archive could not be written\n");
    return {};
  }
  return Bytes(archive->begin(), archive->end() - 4);
}

// Archives of every kind of value, of shared and nested objects, and of statistics events.
void archives() {
  using platform::KeyedArchiver;
  write("keyed_archive", withoutCrc(KeyedArchiver::archivedDataWithRootObject(Value(1))));
  Value::Dictionary all{{"int", Value(-5)},       {"double", Value(2.5)},       {"bool", Value(false)},
                        {"text", Value("kivo")},  {"bytes", Value(Bytes{1, 2})}, {"null", Value::null()},
                        {"list", Value(Value::Array{Value(1), Value("two")})}};
  write("keyed_archive", withoutCrc(KeyedArchiver::archivedDataWithRootObject(Value(all))));
  auto inner = std::make_shared<platform::MutableArray>(Value::Array{Value(1), Value(2)});
  // Both keys hold the same inner array, not two equal ones, so the archiver meets one object by
  // two paths.
  auto outer = std::make_shared<platform::MutableDictionary>(
      Value::Dictionary{{"a", Value(std::shared_ptr<platform::Object>(inner))},
                        {"b", Value(std::shared_ptr<platform::Object>(inner))}});
  write("keyed_archive",
        withoutCrc(KeyedArchiver::archivedDataWithRootObject(Value(std::shared_ptr<platform::Object>(outer)))));
  auto first = std::make_shared<SeedObject>();
  auto second = std::make_shared<SeedObject>();
  second->next = first;
  // The list puts second before first, so first is met through the link and then again as a list
  // element of its own.
  write("keyed_archive", withoutCrc(KeyedArchiver::archivedDataWithRootObject(
                             Value(Value::Array{Value(std::shared_ptr<platform::Object>(second)),
                                                Value(std::shared_ptr<platform::Object>(first))}))));

  auto event = std::make_shared<PembaStatEvent>();
  event->setObject(Value("startup"), "act");
  event->setObject(Value(3), "count");
  // Two adds under one key, with values of different types.
  event->addObject(Value("a"), "list");
  event->addObject(Value(2), "list");
  event->setObject(Value(std::shared_ptr<platform::Object>(PembaStatEventArrayValue::initWithArray(
                       Value::Array{Value(1), Value("f")}, Value::Array{Value(2)}))),
                   "arr");
  const Value one{std::shared_ptr<platform::Object>(event)};
  write("statistics_events", withoutCrc(KeyedArchiver::archivedDataWithRootObject(one)));
  auto queue = std::make_shared<platform::MutableArray>(Value::Array{one, one});
  write("statistics_events",
        withoutCrc(KeyedArchiver::archivedDataWithRootObject(Value(std::shared_ptr<platform::Object>(queue)))));
}

void jsonTexts() {
  for (const char* text : {R"({"CFBundleVersion":"1.2.3","list":[1,2.5,true,null,"x"],"n":-7})",
                           R"({"$bytes":"AAEC"})", R"([{"a":{"b":[{}]}}, 18446744073709551615, 1e308])",
                           R"("\u00e9\ud83d\ude00")", R"({"frontend":{"host":"127.0.0.1","ports":[18000]}})"}) {
    write("value_json", prefixed(0, textBytes(text)));
    write("value_json", prefixed(1, textBytes(text)));
  }
}

// Small images of every pixel format, and a JPEG with an EXIF orientation.
void images() {
  namespace codecs = platform::imagecodecs;
  using Format = platform::Image::Format;
  // One byte per pixel for grey (24) and four for colour (96). The one colour buffer feeds both
  // the Rgb24 and the Argb32 encoders.
  Bytes grey(6 * 4), colour(6 * 4 * 4);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 9);
  // Wraps on purpose of the cast to a byte: i = 52 gives 260, stored as 4. The grey ramp stays
  // below 256, its last value being 23 * 9 = 207.
  for (size_t i = 0; i < colour.size(); ++i) colour[i] = uint8_t(i * 5);
  // A failed encode becomes an empty seed and does not stop the run. Several failures share one
  // file, since empty content has one name.
  write("graphics_image", codecs::encodePng(Format::Gray8, 6, 4, grey).value_or(Bytes{}));
  write("graphics_image", codecs::encodePng(Format::Rgb24, 6, 4, colour).value_or(Bytes{}));
  write("graphics_image", codecs::encodePng(Format::Argb32, 6, 4, colour).value_or(Bytes{}));
  write("graphics_image", codecs::encodeJpeg(Format::Gray8, 6, 4, grey, 80).value_or(Bytes{}));
  const Bytes jpeg = codecs::encodeJpeg(Format::Rgb24, 6, 4, colour, 80).value_or(Bytes{});
  write("graphics_image", jpeg);
  // The encoder may have failed and left jpeg empty; the iterator arithmetic below needs at least
  // the two bytes of the start marker.
  if (jpeg.size() > 2) {
    // APP1 "Exif": little-endian TIFF header, one entry 0x0112 (orientation) = 6.
    const Bytes exif{0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0, 1, 0,
                     0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    // A JPEG has to begin with its two-byte start marker, so the Exif segment goes right after it
    // and the rest of the image follows unchanged.
    Bytes turned(jpeg.begin(), jpeg.begin() + 2);
    // The segment is 36 bytes and its length field says 0x0022 = 34, which counts all but the two
    // marker bytes. Adding or removing bytes means changing that field too.
    turned.insert(turned.end(), exif.begin(), exif.end());
    turned.insert(turned.end(), jpeg.begin() + 2, jpeg.end());
    write("graphics_image", turned);
  }
}

void texts() {
  write("markup_tags", prefixed(0, textBytes("look [zqimg]http://a/b.png[/zqimg] and [zqimg]x[/zqimg]")));
  // The second tag opens inside the first, so pairing an opening tag with the nearest closing one
  // gives a different result from matching by depth.
  write("markup_tags", prefixed(1, textBytes("[x]一[x]二[/x][/x] tail [x]3[/x]")));
  // The length 32 is needed because of the zero bytes: without it the string would end after the
  // first "<a>". It has to be recounted whenever the literal changes.
  write("markup_tags", prefixed(2, textBytes(std::string("<a>\0</a>\0<a>1</a><a><a>2</a></a>", 32))));
  write("markup_tags", prefixed(0, textBytes("1.2.3")));

  // Writes each UTF-16 unit low byte first, whatever the host's byte order: 0x5F20 becomes 0x20,
  // 0x5F.
  auto utf16 = [](const std::u16string& text) {
    Bytes out;
    for (char16_t c : text) {
      out.push_back(uint8_t(c));
      out.push_back(uint8_t(c >> 8));
    }
    return out;
  };
  const std::vector<std::pair<std::u16string, std::pair<uint8_t, uint8_t>>> cases = {
      {u"张三丰\0李四\0Wang Xiao\0zs", {0, 2}},
      {u"张三丰\0李四\0Wang Xiao\0" u"9426", {0, 4}},
      {u"JohnSmith\0John Smith 2\0js", {1, 7}},
      {u"a1b2c3\0x y z\0" u"a1", {2, 3}},
      {u"重庆 银行\0行长\0" u"cq", {0x81, 2}},
  };
  for (const auto& [text, control] : cases) {
    // This target gets two control bytes, so the seed is built by hand; prefixed() adds only one.
    Bytes b{control.first, control.second};
    const Bytes units = utf16(text);
    b.insert(b.end(), units.begin(), units.end());
    write("pinyin_matcher", b);
  }
}

// Coded audio frames for the decoders: a tone through each encoder, one frame per call, each frame behind
// its two-byte length, after the control byte that picks the decoder (the order of the decoder table).
void audioFrames() {
  auto format = [](uint32_t code, uint32_t rate, uint32_t channels, uint32_t samplesPerFrame, uint32_t profile,
                   uint32_t mode, uint32_t bytesPerFrame) {
    // The braces zero the fields not set below. The profile argument travels in reserved1, and
    // samples are always 16 bits wide.
    MediaLibrary::AudioStreamFormat f{};
    f.formatCode = code;
    f.sampleRate = rate;
    f.channels = channels;
    f.bitsPerSample = 16;
    f.samplesPerFrame = samplesPerFrame;
    f.reserved1 = profile;
    f.codecMode = mode;
    f.bytesPerFrame = bytesPerFrame;
    return f;
  };
  struct Seed {
    uint8_t control;
    std::unique_ptr<CAudioCodec> encoder;
    MediaLibrary::AudioStreamFormat format;
  };
  // A plain array, because the unique_ptr makes Seed move-only and a std::vector could not be
  // filled from a braced list of them.
  Seed seeds[] = {
      {0, std::make_unique<CSpeexEncoder>(), format(1, 8000, 1, 160, 0, 8, 38)},
      {2, std::make_unique<CSpeexEncoder>(), format(1, 16000, 1, 320, 1, 10, 0)},
      {4, std::make_unique<CAmrwbEncoder>(), format(2, 16000, 1, 320, 0, 8, 0)},
      {5, std::make_unique<CAacEncoder>(), format(16, 44100, 2, 1024, kAacObjectLowComplexity, 2, 0)},
  };
  for (auto& seed : seeds) {
    // An encoder that will not open yields no file at all for its control value, not a seed with
    // no frames.
    if (!seed.encoder->Open(seed.format)) continue;
    // Counts samples across all channels: 1024 * 2 = 2048 for the stereo AAC entry, 160 for the
    // first Speex one.
    const uint32_t samples = seed.format.samplesPerFrame * seed.format.channels;
    Bytes out{seed.control};
    std::vector<uint8_t> coded(1 << 16);
    for (int frame = 0; frame < 6; ++frame) {
      std::vector<int16_t> pcm(samples);
      // The index runs on across frames, so the wave does not restart at each one. Values lie
      // between -8000 and 7920: index 0 gives -8000, index 1 gives (37 - 100) * 80 = -5040. The
      // arithmetic is unsigned and wraps below zero; the cast to int16_t brings the negative value
      // back.
      for (uint32_t i = 0; i < samples; ++i)
        pcm[i] = static_cast<int16_t>(((frame * samples + i) * 37 % 200 - 100) * 80);
      // Passes the buffer's capacity in and takes the coded size out, so it has to be set again
      // for every frame.
      int length = static_cast<int>(coded.size());
      // The input size is in bytes, two per sample.
      seed.encoder->Process(reinterpret_cast<const uint8_t*>(pcm.data()), static_cast<int>(pcm.size() * 2),
                            coded.data(), &length);
      // An encoder may hold back output for a frame. Such a frame is skipped entirely, because a
      // written length of zero is how the concealment frame below is marked.
      if (length <= 0) continue;
      // Low byte first: a frame of 300 bytes gets the length bytes 0x2C, 0x01.
      out.push_back(static_cast<uint8_t>(length & 0xFF));
      out.push_back(static_cast<uint8_t>(length >> 8));
      out.insert(out.end(), coded.begin(), coded.begin() + length);
    }
    out.push_back(0);  // and a concealment frame
    out.push_back(0);
    write("audio_decoder", out);
    seed.encoder->Close();
  }
  // The PCM decoder takes its frames as they are.
  write("audio_decoder", Bytes{8, 64, 0, 1, 2, 3, 4});
}

// The video engine's received packets: proxy answers, peer pings, relay envelopes with a report, a close
// command and a forward, and the punching messages.
void videoEngine() {
  using Strict = kivomobile::core::Sender;
  auto bytesOf = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  std::vector<std::pair<uint8_t, Bytes>> packets;
  kivomobile::protocol::login::PExchangeKeyRes key;
  key.encSessionKey = std::string(64, '\x3C');
  packets.push_back({0, packetOf<Strict>(key.uri, key)});
  kivomobile::protocol::session::PLoginMediaProxyRes login;
  login.value1 = 1;
  packets.push_back({0, packetOf<Strict>(login.uri, login)});
  kivomobile::protocol::session::PMediaProxyPingRes ping;
  ping.stamp = 10000;
  packets.push_back({0, packetOf<Strict>(ping.uri, ping)});
  // The same ping body as above under a second uri, so the two packets carry equal fields.
  packets.push_back({0, packetOf<Strict>(ping.kCheckResUri, ping)});
  kivomobile::protocol::session::PP2pPing3 peerPing;
  peerPing.measures = {{0, 30}, {0, 70}, {0, 6000}};
  packets.push_back({0, packetOf<Strict>(peerPing.uri, peerPing)});
  kivomobile::kivop::LoginMediaProxy loginRequest{1, 2, 0, "cookie", 3, 4};
  std::string out;
  // This request is packed by its own function into a string, not through a Sender.
  kivomobile::kivop::packLoginMediaProxy(loginRequest, out);
  packets.push_back({0, bytesOf(out)});

  videosdk::PeerStat report;
  report.rto = 300;
  report.playPktCodeRate = 80000;
  report.recvPktCodeRate = 90000;
  report.avgDecodeTime = 20;
  // Holds the address of report, and the envelope in turn holds the address of command, so both
  // must stay alive until the envelope is packed.
  const videosdk::PayloadPeerCmd<videosdk::PeerStat> command(1, &report);
  PMediaTransmissionData envelope;
  envelope.extra = 0xFFFFFFFF;
  envelope.payload = &command;
  const Bytes relayedReport = packetOf<Strict>(PMediaTransmissionData::uri, envelope);
  packets.push_back({1, relayedReport});
  // Control 2 gets the relayed packet without its first 26 bytes. The offset depends on how the
  // sender and the envelope lay out their bytes, so a change to either has to be carried over
  // here.
  packets.push_back({2, Bytes(relayedReport.begin() + 26, relayedReport.end())});
  PeerP2pCloseCmd close;
  // The envelope is reused with only its payload swapped; extra keeps its earlier value.
  envelope.payload = &close;
  packets.push_back({1, packetOf<Strict>(PMediaTransmissionData::uri, envelope)});
  PP2PPunchReqForward forward;
  forward.localIp = 0x0100007F;
  forward.localPort = 6000;
  forward.otherIp = 0x0200007F;
  forward.otherPort = 6001;
  const Bytes forwardPacket = packetOf<Strict>(PP2PPunchReqForward::uri, forward);
  // The third envelope carries bytes that are already packed, so the pointer to close is cleared
  // and rawData filled. The same forward packet is also added on its own under control 3.
  envelope.payload = nullptr;
  envelope.rawData.assign(forwardPacket.begin(), forwardPacket.end());
  packets.push_back({1, packetOf<Strict>(PMediaTransmissionData::uri, envelope)});

  packets.push_back({3, forwardPacket});
  PTryPunch punch;
  punch.uid = 9;
  punch.seq = 4;
  packets.push_back({3, packetOf<Strict>(PTryPunch::uri, punch)});
  packets.push_back({3, packetOf<Strict>(PTryPunchAck::uri, PTryPunchAck())});
  videosdk::PPeerKeepAlive beat;
  beat.stamp = 1234;
  packets.push_back({3, packetOf<Strict>(beat.uri, beat)});
  videosdk::PPeerKeepAliveAck beatAck;
  beatAck.rtt = 50;
  packets.push_back({3, packetOf<Strict>(beatAck.uri, beatAck)});
  packets.push_back({3, Bytes{0x10, 0x00, 0x82, 0x80, 'v', 'i', 'd', 'e', 'o'}});
  for (const auto& [control, packet] : packets) {
    write("video_engine", prefixed(control, packet));
    // Every packet is written a second time under control 4, including the ones meant for the
    // other paths.
    write("video_engine", prefixed(4, packet));
  }
}

}  // namespace

// Takes exactly one argument and returns 2 otherwise. The root folder is set and the media library
// started before any generator runs, as the first two ask for the golden packets straight away.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  root = argv[1];
  protocoltest::StartLibrary();
  protocoltest::SetRecording(false);
  mediaProtocol();
  mediaLink();
  mediaMarshal();
  linkFrames();
  tickets();
  archives();
  jsonTexts();
  images();
  texts();
  audioFrames();
  videoEngine();
  return 0;
}
