// The entertainment records as the client reads them from the service: the outer record, then every list
// and activity reader and every inner record over its payload and over the whole input.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "service/shop/EntRecords.h"

namespace {
size_t sink = 0;

void readInner(const std::string& bytes) {
  RspGiftQXTProps a;
  RspUserFreePropsData b;
  MoneyConfirmReq c;
  ActivityChannelInfo d;
  CommDailyPKInfo e;
  CommDailyMissionInfo f;
  CommGroupPKInfo g;
  MusicActivityBcMsg h;
  for (sox::Marshallable* r : std::initializer_list<sox::Marshallable*>{&a, &b, &c, &d, &e, &f, &g, &h})
    ent::unpackFromString(bytes, *r);
  sink += a.extInfo.size() + b.freeProps.size() + c.appData.size() + d.strInfo.size() + g.attendants.size() +
          h.payload.size() + e.intInfo.size() + f.strInfo1.size();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  pCommonData common;
  ent::unpackFromString(bytes, common);
  PComboAppActionMsg list;
  ent::unpackFromString(common.payload, list);
  PComboAppActionCZipMsg zipped;
  ent::unpackFromString(common.payload, zipped);
  PComboAppReqActivityClientMsg activity;
  ent::unpackFromString(common.payload, activity);
  for (const auto& m : list.msgs) readInner(m.payload);
  for (const auto& m : zipped.msgs) readInner(m.payload);
  readInner(activity.payload);
  readInner(bytes);
  return 0;
}
