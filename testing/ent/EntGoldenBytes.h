#pragma once
// Entertainment records worked by hand from their little-endian layouts (u32/u16 little-endian, varstr =
// u16 length + bytes, maps = u32 count + entries in ascending key order). Both the client's writers and the
// loopback entertainment service's reader are checked against these bytes, and the client's readers against
// the service's records.
#include <string>

#include "testing/fixture/Hex.h"

namespace kivotest::entgolden {

// Gift request: type 20, count 1, from 1000 "a" to 2000 "b" in top channel 88, extension entries
// "2" = "iphone" and "giftSource" = "iphone", in a module message 2008/20/100 in a kind-101 outer record.
inline std::string giftRequestInner() {
  return wire("14000000 01000000 e8030000 d0070000 58000000") + wire("0100") + "a" + wire("0100") + "b" +
         wire("02000000") + wire("0100") + "2" + wire("0600") + "iphone" + wire("0a00") + "giftSource" +
         wire("0600") + "iphone";  // 61 bytes
}
inline std::string giftRequestMessage() {
  return wire("2c010000 65000000 4f00") +                                  // 300, kind 101, 79 bytes
         wire("d8070000 14000000 64000000 3d00") + giftRequestInner() +    // 2008/20/100, 61 bytes
         wire("00000000");                                                 // empty extInfo
}

// Free-props query: 0, {"req_source": "iphone"}, module 2008/20/1013.
inline std::string freePropsQueryMessage() {
  return wire("2c010000 65000000 2e00") + wire("d8070000 14000000 f5030000 1c00") + wire("00000000 01000000") +
         wire("0a00") + "req_source" + wire("0600") + "iphone" + wire("00000000");
}

// Deduction answer: uid 1000, choice 1, order "o1", "", application data 01 00 ff; module 2008/1009/2.
inline std::string deductionAnswerMessage() {
  return wire("2c010000 65000000 2500") + wire("d8070000 f1030000 02000000 1300") +
         wire("e8030000 01000000 0200") + "o1" + wire("0000 0300 0100ff") + wire("00000000");
}

// Activity query of sub-channel 5 in top channel 88: {"subSid": 5, "terminal": 1, "topSid": 88,
// "version": 1}, empty text map; activity message 2200/2013/1 in a kind-123 outer record.
inline std::string activityQueryMessage() {
  return wire("2c010000 7b000000 5100") + wire("98080000 dd070000 01000000 3b00") + wire("04000000") +
         wire("0600") + "subSid" + wire("05000000") + wire("0800") + "terminal" + wire("01000000") +
         wire("0600") + "topSid" + wire("58000000") + wire("0700") + "version" + wire("01000000") +
         wire("00000000") +                // strInfo of the query
         wire("00000000 00000000");        // extInfo and strInfo of the activity message
}

// Gift result code 9 with "4" = "3", "5" = "2" in a kind-102 list of one module message 2008/20/101.
inline std::string giftResultListMessage() {
  const std::string rsp = wire("0900") + wire("80969800 00000000 00000000 00000000 00000000") + wire("0000") +
                          wire("00000000") + wire("02000000") + wire("0100") + "4" + wire("0100") + "3" +
                          wire("0100") + "5" + wire("0100") + "2";  // 2+20+2+4+4+12 = 44 bytes
  const std::string list = wire("2c010000 66000000 01000000") + wire("d8070000 14000000 65000000 2c00") + rsp +
                           wire("00000000");  // 12 + 14 + 44 + 4 = 74 bytes
  return wire("2c010000 66000000 4a00") + list;
}

// Deduction request without an address: order "o1", uid 1000, money type 1, amount 50, text "ok?",
// application data 01 00 ff; a kind-102 list of one module message 2008/1009/1.
inline std::string deductionRequestListMessage() {
  const std::string req = wire("0200") + "o1" + wire("e8030000 01000000 32000000") + wire("0300") + "ok?" +
                          wire("0000") + wire("0300 0100ff");  // 4 + 12 + 5 + 2 + 5 = 28 bytes
  const std::string list = wire("2c010000 66000000 01000000") + wire("d8070000 f1030000 01000000 1c00") + req +
                           wire("00000000");  // 12 + 14 + 28 + 4 = 58 bytes
  return wire("2c010000 66000000 3a00") + list;
}

// Activity answer: "", status 1, {}, {"main": "http://a/m", "mainversion": "2"}, {} as an activity message
// 2013/2 of module 2200 in a kind-123 outer record.
inline std::string activityAnswerMessage() {
  const std::string info = wire("0000 01000000 00000000 02000000") + wire("0400") + "main" + wire("0a00") +
                           "http://a/m" + wire("0b00") + "mainversion" + wire("0100") + "2" +
                           wire("00000000");  // 2+4+4+4+(2+4+2+10)+(2+11+2+1)+4 = 52 bytes
  const std::string msg = wire("98080000 dd070000 02000000 3400") + info + wire("00000000 00000000");
  return wire("2c010000 7b000000 4a00") + msg;  // 14 + 52 + 8 = 74 bytes
}

}  // namespace kivotest::entgolden
