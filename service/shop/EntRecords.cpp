#include "service/shop/EntRecords.h"

#include <zlib.h>

#include <iterator>

namespace ent {

std::string packToString(const sox::Marshallable& record) {
  sox::PackBuffer buffer;
  sox::Pack p(buffer);
  record.marshal(p);
  return p.size() ? std::string(p.data(), p.size()) : std::string();
}

void unpackFromString(const std::string& bytes, sox::Marshallable& record) {
  sox::Unpack u(bytes.data(), uint32_t(bytes.size()));
  record.unmarshal(u);
}

std::string buildUserActionMessage(const std::string& innerPayload, uint32_t moduleId, uint32_t maxType,
                                   uint32_t minType) {
  comboAppClient::ModuleMsg msg;
  msg.moduleId = moduleId;
  msg.maxType = maxType;
  msg.minType = minType;
  msg.payload = innerPayload;
  pCommonData common;
  common.minType = kKindUserAction;
  common.payload = packToString(msg);
  return packToString(common);
}

std::string buildActivityMessage(const std::string& innerPayload, uint32_t maxType, uint32_t minType) {
  PComboAppReqActivityClientMsg msg;
  msg.moduleId = kActivityModuleId;
  msg.maxType = maxType;
  msg.minType = minType;
  msg.payload = innerPayload;
  pCommonData common;
  common.minType = kKindActivity;
  common.payload = packToString(msg);
  return packToString(common);
}

}  // namespace ent

namespace {

template <class Map>
void readMap(const sox::Unpack& p, Map& m) {
  sox::unmarshal_container(p, std::inserter(m, m.begin()));
}

// Reads a module-message list; each element is added once it has been read whole. A read error keeps the
// elements read so far.
void readModuleList(const sox::Unpack& p, std::vector<comboAppClient::ModuleMsg>& out) {
  uint32_t count = p.pop_uint32();
  for (; count > 0; --count) {
    if (p.empty()) break;
    const uint32_t before = p.size();
    comboAppClient::ModuleMsg msg;
    msg.unmarshal(p);
    if (p.size() == before) break;
    out.push_back(std::move(msg));
  }
}

}  // namespace

void pCommonData::marshal(sox::Pack& p) const {
  if (payload.size() > 0xFFFF) throw sox::PackError("push_varstr: szMsg too big");
  p.push_uint32(uint32_t(maxType)).push_uint32(minType);
  p.push_varstr(payload);
}

void pCommonData::unmarshal(const sox::Unpack& p) {
  maxType = int32_t(p.pop_uint32());
  minType = p.pop_uint32();
  payload = p.pop_varstr();
}

namespace comboAppClient {

void ModuleMsg::marshal(sox::Pack& p) const {
  p.push_uint32(moduleId).push_uint32(maxType).push_uint32(minType);
  p.push_varstr(payload);
  sox::marshal_container(p, extInfo);
}

void ModuleMsg::unmarshal(const sox::Unpack& p) {
  moduleId = p.pop_uint32();
  maxType = p.pop_uint32();
  minType = p.pop_uint32();
  payload = p.pop_varstr();
  readMap(p, extInfo);
}

}  // namespace comboAppClient

void PComboAppActionMsg::marshal(sox::Pack& p) const {
  p.push_uint32(header1).push_uint32(header2);
  sox::marshal_container(p, msgs);
}

void PComboAppActionMsg::unmarshal(const sox::Unpack& p) {
  try {
    header1 = p.pop_uint32();
    header2 = p.pop_uint32();
    readModuleList(p, msgs);
  } catch (const sox::UnpackError&) {
  }
}

void PComboAppActionCZipMsg::marshal(sox::Pack& p) const {
  p.push_uint32(header1).push_uint32(header2).push_uint8(zipped);
  if (!zipped) {
    sox::marshal_container(p, msgs);
    return;
  }
  sox::PackBuffer listBuffer;
  sox::Pack list(listBuffer);
  sox::marshal_container(list, msgs);
  const std::string raw(list.data(), list.size());
  uLongf zippedSize = compressBound(uLong(raw.size()));
  std::string out(zippedSize, '\0');
  if (compress(reinterpret_cast<Bytef*>(out.data()), &zippedSize, reinterpret_cast<const Bytef*>(raw.data()),
               uLong(raw.size())) != Z_OK)
    throw sox::PackError("ZIP PComboAppActionCZipMsg error");
  out.resize(zippedSize);
  p.push_uint32(uint32_t(raw.size()));
  p.push_varstr32(out);
}

void PComboAppActionCZipMsg::unmarshal(const sox::Unpack& p) {
  try {
    header1 = p.pop_uint32();
    header2 = p.pop_uint32();
    zipped = p.pop_uint8();
    if (!zipped) {
      readModuleList(p, msgs);
      return;
    }
    const uint32_t rawLength = p.pop_uint32();
    const std::string compressed = p.pop_varstr32();
    // The announced size comes from the peer: a list over the cap is treated as an inflation failure.
    if (rawLength > ent::kMaxInflatedListBytes) throw sox::UnpackError("UNZIP PComboAppActionCZipMsg error");
    std::string inflated(rawLength, '\0');
    uLongf inflatedSize = rawLength;
    const int rc = uncompress(reinterpret_cast<Bytef*>(inflated.data()), &inflatedSize,
                              reinterpret_cast<const Bytef*>(compressed.data()), uLong(compressed.size()));
    if (rc != Z_OK) throw sox::UnpackError("UNZIP PComboAppActionCZipMsg error");
    inflated.resize(inflatedSize);
    sox::Unpack list(inflated.data(), uint32_t(inflated.size()));
    readModuleList(list, msgs);
  } catch (const sox::UnpackError&) {
  }
}

void PComboAppReqActivityClientMsg::marshal(sox::Pack& p) const {
  ModuleMsg::marshal(p);
  sox::marshal_container(p, strInfo);
}

void PComboAppReqActivityClientMsg::unmarshal(const sox::Unpack& p) {
  ModuleMsg::unmarshal(p);
  readMap(p, strInfo);
}

void ReqGiftQXTProps::marshal(sox::Pack& p) const {
  p.push_uint32(giftType).push_uint32(count).push_uint32(fromUid).push_uint32(toUid).push_uint32(topSid);
  p.push_varstr(fromNickName).push_varstr(toNickName);
  sox::marshal_container(p, extInfo);
}

void ReqGiftQXTProps::unmarshal(const sox::Unpack& p) {
  giftType = p.pop_uint32();
  count = p.pop_uint32();
  fromUid = p.pop_uint32();
  toUid = p.pop_uint32();
  topSid = p.pop_uint32();
  fromNickName = p.pop_varstr();
  toNickName = p.pop_varstr();
  readMap(p, extInfo);
}

void RspGiftQXTProps::marshal(sox::Pack& p) const {
  p.push_uint16(resCode);
  p.push_uint32(giftType).push_uint32(field2).push_uint32(field3).push_uint32(field4).push_uint32(field5);
  p.push_varstr(text).push_uint32(field6);
  sox::marshal_container(p, extInfo);
}

void RspGiftQXTProps::unmarshal(const sox::Unpack& p) {
  resCode = p.pop_uint16();
  giftType = p.pop_uint32();
  field2 = p.pop_uint32();
  field3 = p.pop_uint32();
  field4 = p.pop_uint32();
  field5 = p.pop_uint32();
  text = p.pop_varstr();
  field6 = p.pop_uint32();
  readMap(p, extInfo);
}

void ReqUserFreePropsData::marshal(sox::Pack& p) const {
  p.push_uint32(reserved);
  sox::marshal_container(p, extInfo);
}

void ReqUserFreePropsData::unmarshal(const sox::Unpack& p) {
  reserved = p.pop_uint32();
  readMap(p, extInfo);
}

void RspUserFreePropsData::marshal(sox::Pack& p) const {
  p.push_uint32(reserved);
  sox::marshal_container(p, freeProps);
  sox::marshal_container(p, extInfo);
}

void RspUserFreePropsData::unmarshal(const sox::Unpack& p) {
  reserved = p.pop_uint32();
  readMap(p, freeProps);
  readMap(p, extInfo);
}

void MoneyConfirmReq::marshal(sox::Pack& p) const {
  p.push_varstr(orderId).push_uint32(uid).push_uint32(moneyType).push_uint32(amount);
  p.push_varstr(notifyText).push_varstr(confirmUrl).push_varstr(appData);
}

void MoneyConfirmReq::unmarshal(const sox::Unpack& p) {
  orderId = p.pop_varstr();
  uid = p.pop_uint32();
  moneyType = p.pop_uint32();
  amount = p.pop_uint32();
  notifyText = p.pop_varstr();
  confirmUrl = p.pop_varstr();
  appData = p.pop_varstr();
}

void MoneyConfirmRes::marshal(sox::Pack& p) const {
  p.push_uint32(uid).push_uint32(choice);
  p.push_varstr(orderId).push_varstr(reserved).push_varstr(appData);
}

void MoneyConfirmRes::unmarshal(const sox::Unpack& p) {
  uid = p.pop_uint32();
  choice = p.pop_uint32();
  orderId = p.pop_varstr();
  reserved = p.pop_varstr();
  appData = p.pop_varstr();
}

void ReqActivityChannelInfo::marshal(sox::Pack& p) const {
  sox::marshal_container(p, intInfo);
  sox::marshal_container(p, strInfo);
}

void ReqActivityChannelInfo::unmarshal(const sox::Unpack& p) {
  readMap(p, intInfo);
  readMap(p, strInfo);
}

void ActivityChannelInfo::marshal(sox::Pack& p) const {
  p.push_varstr(text).push_uint32(status);
  sox::marshal_container(p, intInfo);
  sox::marshal_container(p, strInfo);
  sox::marshal_container(p, extInfo);
}

void ActivityChannelInfo::unmarshal(const sox::Unpack& p) {
  text = p.pop_varstr();
  status = p.pop_uint32();
  readMap(p, intInfo);
  readMap(p, strInfo);
  readMap(p, extInfo);
}

void CommDailyPKInfo::marshal(sox::Pack& p) const {
  sox::marshal_container(p, intInfo);
  sox::marshal_container(p, strInfo1);
  sox::marshal_container(p, strInfo2);
}

void CommDailyPKInfo::unmarshal(const sox::Unpack& p) {
  readMap(p, intInfo);
  readMap(p, strInfo1);
  readMap(p, strInfo2);
}

void CommDailyMissionInfo::marshal(sox::Pack& p) const {
  sox::marshal_container(p, strInfo1);
  sox::marshal_container(p, strInfo2);
}

void CommDailyMissionInfo::unmarshal(const sox::Unpack& p) {
  readMap(p, strInfo1);
  readMap(p, strInfo2);
}

void GroupPKAttendant::marshal(sox::Pack& p) const {
  p.push_uint32(uid).push_varstr(name).push_varstr(iconUrl).push_uint32(ticket);
}

void GroupPKAttendant::unmarshal(const sox::Unpack& p) {
  uid = p.pop_uint32();
  name = p.pop_varstr();
  iconUrl = p.pop_varstr();
  ticket = p.pop_uint32();
}

void CommGroupPKInfo::marshal(sox::Pack& p) const {
  sox::marshal_container(p, intInfo);
  sox::marshal_container(p, attendants);
  sox::marshal_container(p, strInfo);
}

void CommGroupPKInfo::unmarshal(const sox::Unpack& p) {
  readMap(p, intInfo);
  sox::unmarshal_container(p, std::back_inserter(attendants));
  readMap(p, strInfo);
}

void MusicActivityBcMsg::marshal(sox::Pack& p) const {
  p.push_uint32(maxType).push_uint32(minType).push_varstr(payload);
  sox::marshal_container(p, extInfo);
}

void MusicActivityBcMsg::unmarshal(const sox::Unpack& p) {
  maxType = p.pop_uint32();
  minType = p.pop_uint32();
  payload = p.pop_varstr();
  readMap(p, extInfo);
}
