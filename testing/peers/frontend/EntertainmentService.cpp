/*
 * Plays the server end of a little-endian record protocol: a handler registered on the peer
 * unpacks incoming records, stores them and answers gift requests, free-props queries and activity
 * queries with records nested from the inside out. Setters write into one mutex-guarded State that
 * the handler reads when a request comes in, so an answer has to be set before its request
 * arrives. The handler holds that State only weakly and may outlive the service. Pushes are made
 * with the same static builders, but go out through the peer instead of the asking session.
 */
#include "testing/peers/frontend/EntertainmentService.h"

#include <zlib.h>

#include "kivo_cs.pb.h"
#include "platform/core/ThreadAnnotations.h"

namespace kivotest {

namespace {

using KvProtos::KvProto;

// The service's own little-endian reader: short input reads as zeros and cut texts.
struct Reader {
  // Held by reference, so the text must outlive the reader. `at` never passes s.size(), which
  // keeps the subtraction in str() from wrapping.
  const std::string& s;
  size_t at = 0;
  uint32_t u(int width) {
    if (at + size_t(width) > s.size()) {
      // A number cut short uses up the rest of the input, so whatever is read after it comes out
      // as 0 or empty and is not pieced together from leftover bytes.
      at = s.size();
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
    at += size_t(width);
    return v;
  }
  std::string str() {
    size_t n = u(2);
    n = std::min(n, s.size() - at);
    std::string out = s.substr(at, n);
    at += n;
    return out;
  }
};

// Writes the low `width` bytes, lowest first, and drops higher bits: 300 in 4 bytes is 2c 01 00
// 00.
void put(std::string& out, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) out += char((v >> (8 * i)) & 0xff);
}
// The length has 16 bits but the text is appended whole, so from 65,536 bytes on the two disagree;
// damagedRecord relies on this for Oversized.
void putStr(std::string& out, const std::string& s) {
  put(out, uint32_t(s.size()), 2);
  out += s;
}
// Entries go out in key order, whatever order they were set in, so the bytes are reproducible.
void putStrMap(std::string& out, const std::map<std::string, std::string>& m) {
  put(out, uint32_t(m.size()), 4);
  for (const auto& [k, v] : m) {
    putStr(out, k);
    putStr(out, v);
  }
}

}  // namespace

struct EntertainmentService::State {
  platform::Mutex mutex;
  std::vector<EntReceived> received GUARDED_BY(mutex);
  uint16_t giftCode GUARDED_BY(mutex) = 0;
  EntertainmentService::GiftCharger charger GUARDED_BY(mutex);
  std::optional<std::pair<int, int>> votes GUARDED_BY(mutex);
  std::map<uint32_t, std::map<std::string, std::string>> freeProps GUARDED_BY(mutex);
  std::function<uint32_t(uint64_t)> uidOf GUARDED_BY(mutex);
  uint32_t activityStatus GUARDED_BY(mutex) = 0;
  std::map<std::string, std::string> activity GUARDED_BY(mutex);
  // Channels with an activity of their own, by top channel: (status, its text entries).
  std::map<uint32_t, std::pair<uint32_t, std::map<std::string, std::string>>> channelActivities GUARDED_BY(mutex);
};

// Puts 10 bytes before the payload: 300, the kind and a 16-bit length. damagedRecord counts on
// this size.
std::string EntertainmentService::outer(uint32_t kind, const std::string& payload) {
  std::string out;
  put(out, 300, 4);
  put(out, kind, 4);
  putStr(out, payload);
  return out;
}

// Adds 18 bytes around the inner record: three numbers and a 16-bit length in front, four zero
// bytes behind.
std::string EntertainmentService::moduleMsg(uint32_t moduleId, uint32_t maxType, uint32_t minType,
                                            const std::string& inner) {
  std::string out;
  put(out, moduleId, 4);
  put(out, maxType, 4);
  put(out, minType, 4);
  putStr(out, inner);
  put(out, 0, 4);
  return out;
}

// Joins finished module messages behind their count. The payload itself starts with 300 and the
// kind, which outer then writes once more in front; kind 120 adds a byte that is 1 for a zipped
// list and 0 for a plain one.
std::string EntertainmentService::moduleList(const std::vector<std::string>& modules, int zipped) {
  std::string list;
  put(list, uint32_t(modules.size()), 4);
  for (const auto& m : modules) list += m;
  std::string out;
  put(out, 300, 4);
  put(out, zipped ? 120 : 102, 4);
  if (zipped) out += char(zipped == 2 ? 1 : 0);
  if (zipped != 2) return outer(zipped ? 120 : 102, out + list);
  // The count is zipped along with the messages. `size` goes in as the room available and comes
  // back as the true stream length, so z has to be cut to it before its length is written.
  uLongf size = compressBound(uLong(list.size()));
  std::string z(size, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(list.data()), uLong(list.size()));
  z.resize(size);
  put(out, uint32_t(list.size()), 4);
  put(out, uint32_t(z.size()), 4);
  out += z;
  return outer(120, out);
}

// The votes alone decide whether the map has entries, not the code: {3, 2} gives "4" = "3" and "5"
// = "2", none gives a bare count of 0.
std::string EntertainmentService::giftResult(uint16_t code, std::optional<std::pair<int, int>> votes) {
  std::string out;
  put(out, code, 2);
  put(out, 10000000, 4);
  for (int i = 0; i < 4; ++i) put(out, 0, 4);
  putStr(out, "");
  put(out, 0, 4);
  std::map<std::string, std::string> ext;
  if (votes) ext = {{"4", std::to_string(votes->first)}, {"5", std::to_string(votes->second)}};
  putStrMap(out, ext);
  return out;
}

std::string EntertainmentService::activityInfo(uint32_t status, const std::map<std::string, std::string>& strInfo) {
  std::string out;
  putStr(out, "");
  put(out, status, 4);
  put(out, 0, 4);
  putStrMap(out, strInfo);
  put(out, 0, 4);
  return out;
}

std::map<std::string, uint32_t> EntertainmentService::readActivityQuery(const std::string& payload) {
  Reader r{payload};
  std::map<std::string, uint32_t> numbers;
  for (uint32_t n = r.u(4); n > 0 && r.at < payload.size(); --n) {
    // The name is read in a statement of its own because an assignment evaluates its right side
    // first, which would take the number before the name. A repeated name keeps its last number;
    // an entry cut inside its number is kept with 0.
    std::string key = r.str();
    numbers[key] = r.u(4);
  }
  return numbers;
}

// The optional is always filled: a cut request gives zeros and shortened names for what is
// lacking.
std::optional<EntGiftRequest> EntertainmentService::readGiftRequest(const std::string& payload) {
  Reader r{payload};
  EntGiftRequest g;
  g.giftType = r.u(4);
  g.count = r.u(4);
  g.fromUid = r.u(4);
  g.toUid = r.u(4);
  g.topSid = r.u(4);
  g.fromNickName = r.str();
  g.toNickName = r.str();
  for (uint32_t n = r.u(4); n > 0 && r.at < payload.size(); --n) {
    // Read ahead of the call below, since the order in which function arguments are evaluated is
    // not fixed.
    std::string k = r.str();
    g.extInfo.emplace_back(k, r.str());
  }
  return g;
}

EntertainmentService::EntertainmentService(FrontendPeer& peer) : peer_(peer), state_(std::make_shared<State>()) {
  // A strong pointer here would keep State alive for as long as the peer keeps the handler.
  std::weak_ptr<State> weak = state_;
  peer.alsoOnType(KvProto::TRANSMIT_DATA_SEND, [weak](const KvProto& in, FrontendSession& session) {
    auto state = weak.lock();
    if (!state || in.transmit_data_send().type() != 4) return;
    const std::string& data = in.transmit_data_send().data();
    Reader r{data};
    if (r.u(4) != 300) return;
    EntReceived rec;
    rec.kind = r.u(4);
    const std::string body = r.str();
    Reader b{body};
    rec.moduleId = b.u(4);
    rec.maxType = b.u(4);
    rec.minType = b.u(4);
    rec.payload = b.str();
    rec.data = data;
    // Both callbacks are copied under the lock and called without it, so a callback may itself use
    // this service's setters.
    std::function<uint32_t(uint64_t)> uidOf;
    GiftCharger charger;
    {
      platform::MutexLock lock(state->mutex);
      uidOf = state->uidOf;
      charger = state->charger;
    }
    const uint32_t uid = uidOf ? uidOf(session.id()) : 0;  // outside the lock: it asks another service
    const bool gift = rec.kind == 101 && rec.moduleId == 2008 && rec.maxType == 20 && rec.minType == 100;
    // Kept apart from the preset code so that a charge answered with 0 still counts as an answer.
    // It stays empty without a charger or a known user, and then giftCode is used.
    std::optional<uint16_t> charged;
    if (gift && charger && uid != 0)
      if (auto request = readGiftRequest(rec.payload)) charged = charger(uid, *request);
    std::string answer;
    {
      platform::MutexLock lock(state->mutex);
      // Stored before the answer is sent, so a test that has seen the answer also finds the
      // request in received(). Records that match no branch below are stored too.
      state->received.push_back(rec);
      if (gift) {
        answer = moduleList(
            {moduleMsg(2008, 20, 101, giftResult(charged.value_or(state->giftCode), state->votes))}, 0);
      } else if (rec.kind == 101 && rec.moduleId == 2008 && rec.maxType == 20 && rec.minType == 1013) {
        std::string inner;
        put(inner, 0, 4);
        // A session without a user has uid 0 and gets an empty map, even if props were set for 0.
        const auto props = state->freeProps.find(uid);
        putStrMap(inner, uid != 0 && props != state->freeProps.end() ? props->second
                                                                      : std::map<std::string, std::string>());
        put(inner, 0, 4);
        answer = moduleList({moduleMsg(2008, 20, 1010, inner)}, 2);
      } else if (rec.kind == 123 && rec.maxType == 2013 && rec.minType == 1) {
        // The query names its channel among its numbers; a channel without an activity of its own gets the
        // service-wide one.
        const auto numbers = readActivityQuery(rec.payload);
        const auto top = numbers.find("topSid");
        // Both ways of finding nothing, no "topSid" in the query or no entry for that channel, end
        // in the same end() iterator, so one comparison below covers them.
        const auto own = top == numbers.end() ? state->channelActivities.end()
                                              : state->channelActivities.find(top->second);
        const std::string info = own == state->channelActivities.end()
                                     ? activityInfo(state->activityStatus, state->activity)
                                     : activityInfo(own->second.first, own->second.second);
        std::string msg = moduleMsg(2200, 2013, 2, info);
        // Kind 123 carries a single message without a list or count, and four zero bytes more than
        // moduleMsg writes.
        put(msg, 0, 4);
        answer = outer(123, msg);
      }
    }
    // Empty means that no branch matched; a real answer has at least the 10 bytes of outer.
    if (answer.empty()) return;
    KvProto out;
    out.set_type(KvProto::TRANSMIT_DATA_NOTIFY);
    out.mutable_transmit_data_notify()->set_type(static_cast<KvProtos::TransmitType>(4));
    out.mutable_transmit_data_notify()->set_data(answer);
    session.send(out);
  });
}

// Releasing state_ retires the handler: later calls find the weak pointer expired, while one
// already running holds its own reference until it ends.
EntertainmentService::~EntertainmentService() = default;

void EntertainmentService::setGiftCharger(GiftCharger charger) {
  platform::MutexLock lock(state_->mutex);
  state_->charger = std::move(charger);
}

// Both values stay in force until the next call. With a charger in use the code gives way to the
// charger's, but the votes are still added.
void EntertainmentService::setGiftResult(uint16_t code, std::optional<std::pair<int, int>> votes) {
  platform::MutexLock lock(state_->mutex);
  state_->giftCode = code;
  state_->votes = votes;
}

void EntertainmentService::setUidResolver(std::function<uint32_t(uint64_t session)> resolver) {
  platform::MutexLock lock(state_->mutex);
  state_->uidOf = std::move(resolver);
}

// Replaces the user's whole map instead of merging into it.
void EntertainmentService::setFreeProps(uint32_t uid, std::map<std::string, std::string> props) {
  platform::MutexLock lock(state_->mutex);
  state_->freeProps[uid] = std::move(props);
}

void EntertainmentService::setActivity(uint32_t status, std::string main, std::string full, std::string version) {
  platform::MutexLock lock(state_->mutex);
  state_->activityStatus = status;
  state_->activity = {{"main", std::move(main)}, {"phoneFullSrc", std::move(full)}, {"mainversion", std::move(version)}};
}

// The entry takes precedence even with status 0 or empty texts, and stays for the life of the
// service; another call for the same channel replaces it.
void EntertainmentService::setChannelActivity(uint32_t topSid, uint32_t status, std::string main, std::string full,
                                              std::string version) {
  platform::MutexLock lock(state_->mutex);
  state_->channelActivities[topSid] = {
      status, {{"main", std::move(main)}, {"phoneFullSrc", std::move(full)}, {"mainversion", std::move(version)}}};
}

// Sends the bytes unchecked and unwrapped, which is what lets damaged records through; the caller
// supplies the outer record.
bool EntertainmentService::pushRaw(const std::string& data) {
  KvProto out;
  out.set_type(KvProto::TRANSMIT_DATA_NOTIFY);
  out.mutable_transmit_data_notify()->set_type(static_cast<KvProtos::TransmitType>(4));
  out.mutable_transmit_data_notify()->set_data(data);
  return peer_.send(out);
}

namespace {

// Shared by the regular push and the damaged records, so that those start from the same layout.
std::string deductionRequest(const std::string& orderId, uint32_t uid, const std::string& text,
                             const std::string& confirmUrl, const std::string& appData) {
  std::string inner;
  putStr(inner, orderId);
  put(inner, uid, 4);
  put(inner, 1, 4);
  put(inner, 10, 4);
  putStr(inner, text);
  putStr(inner, confirmUrl);
  putStr(inner, appData);
  return EntertainmentService::moduleMsg(2008, 1009, 1, inner);
}

}  // namespace

bool EntertainmentService::pushDeductionRequest(const std::string& orderId, uint32_t uid, const std::string& text,
                                                const std::string& confirmUrl, const std::string& appData,
                                                int zipped) {
  return pushRaw(moduleList({deductionRequest(orderId, uid, text, confirmUrl, appData)}, zipped));
}

std::string EntertainmentService::damagedRecord(Damage damage) {
  const std::string request = deductionRequest("o-bad", 10001, "bad?", "", "x");
  switch (damage) {
    case Damage::Truncated: {
      // The last 12 bytes are the message's 4 zeros, 3 for "x", 2 for the empty address and "ad?"
      // of the text. The outer length still announces the full size.
      const std::string whole = moduleList({request}, 0);
      return whole.substr(0, whole.size() - 12);
    }
    // The payload comes to 70,056 bytes, so the outer length reads 4,520. The inner record's
    // length and the text's own wrap as well: 70,000 becomes 4,464.
    case Damage::Oversized:
      // A text far over the limit: the list is longer than 65,535 bytes, and the outer record's 16-bit
      // length keeps only the low bits of its size.
      return moduleList({deductionRequest("o-big", 10001, std::string(70000, 'x'), "", "x")}, 0);
    case Damage::ZipOverCap:
    case Damage::ZipDamaged: {
      std::string zipped = moduleList({request}, 2);
      // After the outer header (10 bytes) and the list's (4 + 4 + 1): the raw length, the zipped length, the
      // stream.
      const size_t rawAt = 10 + 9;
      if (damage == Damage::ZipOverCap) {
        // Only the announced length changes, to 01 00 00 01; the stream behind it still inflates
        // to the small list.
        const uint32_t over = 16u * 1024 * 1024 + 1;
        for (int i = 0; i < 4; ++i) zipped[rawAt + size_t(i)] = char((over >> (8 * i)) & 0xff);
      } else {
        // Skips both lengths and the 2-byte zlib header, so the damage shows up only once
        // inflating is under way. XOR with a value other than 0 changes every byte it touches.
        for (size_t i = rawAt + 8 + 2; i < zipped.size(); ++i) zipped[i] = char(zipped[i] ^ 0x5a);
      }
      return zipped;
    }
  }
  return {};
}

bool EntertainmentService::pushDamaged(Damage damage) { return pushRaw(damagedRecord(damage)); }

// Built like the handler's activity answer, except that the caller picks minType and the inner
// record.
bool EntertainmentService::pushActivityRecord(uint32_t minType, const std::string& payload) {
  std::string msg = moduleMsg(2200, 2013, minType, payload);
  put(msg, 0, 4);
  return pushRaw(outer(123, msg));
}

// Returns a copy, so the caller can walk it while the handler goes on adding.
std::vector<EntReceived> EntertainmentService::received() const {
  platform::MutexLock lock(state_->mutex);
  return state_->received;
}

}  // namespace kivotest
