// Writes the seed corpora of the call, phone-book and kept-messages fuzz targets (corpus/voip_messages/,
// corpus/call_answers/, corpus/contacts_archive/, corpus/im_kept_messages/) from messages built with the
// schema classes, sets archived by the contact classes and a reserve file written by its own class. Run: kivo_fuzz_call_seeds <fuzz folder>.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kivo_cs.pb.h"
#include "kivo_voip.pb.h"
#include "service/im/phonebook/PhoneBookContacts.h"
#include "service/storage/im/ImKeptMessagesFile.h"
#include "service/types/account/RemoteFile.h"
#include "service/types/im/ImMsgAttachment.h"

namespace {

namespace fs = std::filesystem;
using KvProtos::KvProto;

// Creates missing folders and replaces a file of the same name. Binary mode matters because
// serialized messages may contain newline bytes that must not be translated.
void write(const fs::path& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// One call identity for the messages that carry a header: the same uuid as the other call
// messages, from user 1001 to user 1002.
KvProtos::VoipHeader header() {
  KvProtos::VoipHeader h;
  h.set_uuid("voip-call-1");
  h.set_from_uid(1001);
  h.set_to_uid(1002);
  return h;
}

KvProtos::VoipCapabiliy capability() {
  KvProtos::VoipCapabiliy c;
  c.set_is_support_video(true);
  c.set_video_codec_list("h264");
  c.set_audio_codec_list("speex");
  c.set_device_type("phone");
  c.set_cpu_freq(1200);
  c.set_camera("front");
  return c;
}

void proxies(google::protobuf::RepeatedPtrField<KvProtos::ServerInfo>* list) {
  auto* s = list->Add();
  s->set_ipv4(0x0100007f);
  s->mutable_tcp_ports()->add_port(18100);
  s->mutable_tcp_ports()->add_port(18101);
  s->mutable_udp_ports()->add_port(18110);
  s->set_isp_type(KvProtos::ISP_TYPE_VALUE_1);
}

// A seed is one kind byte followed by the message, so the kind must fit in a byte; a bye, for
// example, starts with byte 11. The partial form of serializing does not insist on required
// fields, so a message that leaves some unset is still written.
std::string voip(int kind, const google::protobuf::MessageLite& m) {
  return std::string(1, char(kind)) + m.SerializePartialAsString();
}

// Sets only the type; the caller must fill in the body that belongs to that number, as nothing
// here ties the two together. The envelopes are later written with SerializeAsString, which,
// unlike the partial form used for voip messages, expects every required field to be set.
KvProto envelope(int type) {
  KvProto p;
  p.set_type(static_cast<KvProto::Type>(type));
  return p;
}

// The tag is derived from the phone number by the contact class itself. The name also serves as
// pinyin, which works because the names used here are plain Latin letters. All contacts share uid
// 1002, so they differ only in name, phone, tag and pinyin.
std::shared_ptr<PhoneBookContact> contact(const std::string& name, const std::string& phone) {
  auto c = std::make_shared<PhoneBookContact>();
  c->setName(name);
  c->setPhone(phone);
  c->setTag(PhoneBookContact::contactTag(phone));
  c->setPinyin(name);
  c->setUid(1002);
  c->setUpdatedToServer(true);
  c->setUserStatus(2);
  return c;
}

}  // namespace

// Returns 2 without a folder argument and 1 if the contacts cannot be archived; by then the first
// two corpora are already written. The message contents are fixed values, with no clock or random
// source read here.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const fs::path root = fs::path(argv[1]) / "corpus";

  const fs::path v = root / "voip_messages";
  KvProtos::VoipInitReqAck initAck;
  initAck.set_uuid("voip-call-1");
  initAck.set_peer_version(3);
  // The number is the kind byte put before the message. It must agree with the message class,
  // since the bytes that follow do not name their own type.
  write(v, "init_ack", voip(2, initAck));
  KvProtos::VoipCheck check;
  *check.mutable_header() = header();
  write(v, "check", voip(3, check));
  KvProtos::VoipInitResult result;
  result.set_uuid("voip-call-1");
  *result.mutable_peer_capability() = capability();
  result.set_sid(880001);
  proxies(result.mutable_media_proxies());
  result.set_timestamp(1700000000);
  result.set_trans_mode(1);
  result.set_num_of_low(2);
  result.set_num_of_high(8);
  write(v, "init_result", voip(5, result));
  KvProtos::VoipInviteReq invite;
  invite.set_uuid("voip-call-1");
  invite.set_inviter_uid(1001);
  *invite.mutable_inviter_capability() = capability();
  invite.set_sid(880001);
  proxies(invite.mutable_media_proxies());
  invite.set_timestamp(1700000000);
  write(v, "invite", voip(7, invite));
  KvProtos::VoipInviteReqAck inviteAck;
  inviteAck.set_uuid("voip-call-1");
  inviteAck.set_state(KvProtos::VoipInviteReqAck::REPLY_REFUSED);
  write(v, "invite_ack", voip(8, inviteAck));
  KvProtos::VoipInviteAnswer answer;
  *answer.mutable_header() = header();
  answer.set_response(KvProtos::VoipInviteAnswer::REPLY_ACCEPT);
  write(v, "answer", voip(9, answer));
  // One body serves three seeds: kinds 10, 11 and 12 differ in nothing but their first byte.
  KvProtos::VoipBye bye;
  *bye.mutable_header() = header();
  write(v, "answer_ack", voip(10, bye));
  write(v, "bye", voip(11, bye));
  write(v, "bye_ack", voip(12, bye));

  const fs::path c = root / "call_answers";
  KvProto p = envelope(112);
  p.mutable_session1_on1_call_ack()->set_result(KvProtos::Session1On1CallAck::RESULT_SUCCESS);
  p.mutable_session1_on1_call_ack()->set_uid(1002);
  p.mutable_session1_on1_call_ack()->set_sid(880001);
  write(c, "call_ack", p.SerializeAsString());
  // Assigning a new envelope drops the previous body along with the type. Without this step the
  // call answer set above would stay inside the next seed, and the same holds for each
  // reassignment below.
  p = envelope(113);
  p.mutable_session1_on1_call_response()->set_response(KvProtos::Session1On1CallResponse::RESPONSE_REJECT);
  p.mutable_session1_on1_call_response()->set_uid(1002);
  write(c, "call_response", p.SerializeAsString());
  p = envelope(115);
  p.mutable_session1_on1_cancel_ack()->set_result(KvProtos::Session1On1CancelAck::RESULT_SUCCESS);
  write(c, "cancel_ack", p.SerializeAsString());
  p = envelope(116);
  p.mutable_session1_on1_incoming_call_req()->set_uid(1001);
  p.mutable_session1_on1_incoming_call_req()->set_sid(880001);
  p.mutable_session1_on1_incoming_call_req()->set_version(3);
  write(c, "incoming_call", p.SerializeAsString());
  p = envelope(119);
  p.mutable_session1_on1_join_ack()->set_result(KvProtos::Session1On1JoinAck::RESULT_SUCCESS);
  p.mutable_session1_on1_join_ack()->set_sid(880001);
  proxies(p.mutable_session1_on1_join_ack()->mutable_media_proxies());
  p.mutable_session1_on1_join_ack()->set_timestamp(1700000000);
  p.mutable_session1_on1_join_ack()->set_peer_uid(1002);
  write(c, "join_ack", p.SerializeAsString());
  p = envelope(122);
  p.mutable_session1_on1_event()->set_event(KvProtos::Session1On1Event::EVENT_BUSY);
  p.mutable_session1_on1_event()->set_uid(1002);
  write(c, "event", p.SerializeAsString());
  p = envelope(123);
  p.mutable_session1_on1_media_info_changed()->set_type(KvProtos::Session1On1MediaInfoChanged::TYPE_ADD);
  proxies(p.mutable_session1_on1_media_info_changed()->mutable_media_proxies());
  write(c, "media_info_changed", p.SerializeAsString());
  p = envelope(136);
  p.mutable_session1_on1_peer_capability()->set_uid(1002);
  p.mutable_session1_on1_peer_capability()->set_speex_mode(true);
  p.mutable_session1_on1_peer_capability()->set_signal_frame(false);
  write(c, "peer_capability", p.SerializeAsString());
  p = envelope(196);
  p.mutable_get_bind_mobile_ack()->set_result(KvProtos::GetBindMobileAck::RESULT_BOUND);
  p.mutable_get_bind_mobile_ack()->set_user("1001");
  p.mutable_get_bind_mobile_ack()->set_mobile("13800138000");
  write(c, "bind_mobile_ack", p.SerializeAsString());
  p = envelope(81);
  p.mutable_im_phone_verify_ack()->set_result(KvProtos::ImPhoneVerifyAck::RESULT_ALREADY_BOUND);
  p.mutable_im_phone_verify_ack()->set_is_new(false);
  p.mutable_im_phone_verify_ack()->set_old_owner("1002");
  write(c, "phone_verify_ack", p.SerializeAsString());
  p = envelope(140);
  p.mutable_register_ack()->set_result(KvProtos::RegisterAck::RESULT_BOUND);
  p.mutable_register_ack()->set_mobile("13800138000");
  write(c, "register_ack", p.SerializeAsString());
  p = envelope(210);
  p.mutable_update_contact_ack()->set_result(KvProtos::UpdateContactAck::RESULT_STORED);
  p.mutable_update_contact_ack()->set_seq(2);
  write(c, "update_contact_ack", p.SerializeAsString());
  p = envelope(198);
  auto* search = p.mutable_search_contact_ack();
  search->set_result(KvProtos::SearchContactAck::RESULT_SUCCESS);
  auto* match = search->add_relationships();
  // Computed from the number that the contact Li has in the archive below, so this match and that
  // contact carry the same tag.
  match->set_tag(PhoneBookContact::contactTag("13900139000"));
  match->set_uid(1002);
  search->add_numbers(7);
  search->set_is_auto_search(1);
  write(c, "search_contact_ack", p.SerializeAsString());

  const fs::path a = root / "contacts_archive";
  auto contacts = std::make_shared<PhoneBookContacts>();
  contacts->setPhoneBookArray(
      {contact("Li", "13900139000"), contact("Wang", "13800138000"), contact("Zhao", "13700137000")});
  const auto three = PhoneBookContacts::archivedData(contacts);
  // The same object is emptied and archived again, so the full set has to be archived before this
  // line.
  contacts->setPhoneBookArray({});
  const auto none = PhoneBookContacts::archivedData(contacts);
  // Neither archive is written unless both could be made.
  if (!three || !none) return 1;
  write(a, "three_contacts", std::string(three->begin(), three->end()));
  write(a, "empty_set", std::string(none->begin(), none->end()));

  // Two copies of kept rows in a file of 2 KiB: a message with a picture, then also a group message and a
  // group state.
  const fs::path k = root / "im_kept_messages";
  // Size of one copy's slot: the copies start at offsets 0 and 1024 of a 2048-byte file. Each
  // encode call receives it too.
  const size_t half = 1024;
  ImKeptMessagesFile::Contents kept;
  auto m = std::make_shared<ImMessage>();
  m->setPeerId(7);
  m->setMsgId(2);
  m->setMsgDirection(1);
  m->setMsgType(1);
  m->setMsgSubType(101);
  m->setMsgText("[img]http://127.0.0.1/p.jpg[/img]");
  m->setRecvTime(platform::Date::fromMicros(2000000000));
  m->setMsgStateDirectly(201);
  auto picture = std::make_shared<ImMsgAttachment>();
  // Covers the whole text: 5 characters of opening tag, 22 of address and 6 of closing tag make
  // 33. Changing the text means changing this length.
  picture->setRangeInMessage({0, 33});
  picture->setType(1);
  auto file = std::make_shared<RemoteFile>();
  file->setRemoteUrl("http://127.0.0.1/p.jpg");
  picture->setAttachment(file);
  m->setAttachmentList({picture});
  kept.messages.push_back(m);
  // Encoded before the group rows are added, so this copy holds the message alone. The second copy
  // is made from the same contents after they have grown, and is numbered 2 instead of 1.
  const auto first = ImKeptMessagesFile::encode(kept, 1, half, nullptr);
  auto q = std::make_shared<QunMessage>();
  q->setQunId(3);
  q->setMsgId(5);
  q->setSenderUid(9);
  q->setSenderName("sender");
  q->setText("hi");
  q->setState(100);
  // The two numbers repeat the group id and message id of the message in the row, and must be kept
  // in step with it.
  kept.qunRows.push_back({q, 3, 5, std::nullopt});
  // A row without a message: it has only the ids 3 and 1 and the value 204, which the row above
  // leaves empty.
  kept.qunRows.push_back({nullptr, 3, 1, 204});
  const auto second = ImKeptMessagesFile::encode(kept, 2, half, nullptr);
  std::string image(2 * half, '\0');
  // The later copy goes first and the earlier one into the second half. Each replaces as many
  // bytes as it brings, so the image keeps its size and the rest of each slot stays zero. An
  // encoded copy must not exceed 1024 bytes, or the one in front would be partly overwritten by
  // the other.
  image.replace(0, second.size(), std::string(second.begin(), second.end()));
  image.replace(half, first.size(), std::string(first.begin(), first.end()));
  write(k, "two_copies", image);
  // Padded with zeros to exactly 1024 bytes, half the size of the other seed. The subtraction is
  // unsigned, so it too relies on the copy fitting its slot.
  write(k, "one_copy", std::string(first.begin(), first.end()) + std::string(half - first.size(), '\0'));
  return 0;
}
