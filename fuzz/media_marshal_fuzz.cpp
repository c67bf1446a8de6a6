// Both marshalling namespaces of the media runtime over received packets: the call engines' strict reader
// (kivomobile::sox, whose only error is its own PacketError) with every record it reads, and the media
// library's lenient reader (sox, which never throws) with strings, 32-bit strings and every container
// form. The first input byte picks the reader (or all of them); the rest is the packet. Stream framing
// runs over the same bytes.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "media/runtime/PacketHeader.h"
#include "media/runtime/SharedRecords.h"
#include "media/runtime/SoxPacket.h"
#include "testing/support/media/runtime/SoxTestRecords.h"

namespace {

using kivomobile::protocol::session::MeasureValueType;

using soxtest::MeasureList;
using soxtest::SoxBody;

// Reads a packet as a record and writes the record back.
template <class Record>
void readAs(const uint8_t* p, uint32_t n) {
  kivomobile::core::Request request(p, n);
  request.popHeader();
  Record r;
  request.getPackData() >> r;
  kivomobile::core::Sender back(request.getUri(), r);
  back.finish();
}

template <>
void readAs<PMediaTransmissionData>(const uint8_t* p, uint32_t n) {
  kivomobile::core::Request request(p, n);
  request.popHeader();
  PMediaTransmissionData r;
  request.getPackData() >> r;
}

using Reader = void (*)(const uint8_t*, uint32_t);
const Reader kStrictReaders[] = {&readAs<PMediaTransmissionData>, &readAs<PeerP2pCloseCmd>,
                                 &readAs<PP2PPunchReq>,           &readAs<PP2PPunchReqForward>,
                                 &readAs<PTryPunch>,              &readAs<PTryPunchAck>,
                                 &readAs<MeasureList>};
constexpr size_t kStrictReaderCount = std::size(kStrictReaders);

void guarded(Reader read, const uint8_t* p, uint32_t n) {
  try {
    read(p, n);
  } catch (const kivomobile::sox::PacketError&) {
    // The one error the strict reader may raise: the packet is dropped.
  }
}

void readStrict(const uint8_t* p, uint32_t n, size_t which) {
  for (size_t i = 0; i < kStrictReaderCount; ++i)
    if (which >= kStrictReaderCount || which == i) guarded(kStrictReaders[i], p, n);
  // The wrapped message of a transmission envelope, framed and read as a packet of its own.
  if ((which >= kStrictReaderCount || which == 0) && n > PMediaTransmissionData::kWrappedOffset) {
    const uint8_t* inner = p + PMediaTransmissionData::kWrappedOffset;
    const uint32_t left = n - PMediaTransmissionData::kWrappedOffset;
    const int len = kivomobile::peekFrameLength(inner, left);
    if (len > int(left)) __builtin_trap();
    if (len > 0) {
      guarded(&readAs<PP2PPunchReqForward>, inner, uint32_t(len));
      guarded(&readAs<PeerP2pCloseCmd>, inner, uint32_t(len));
    }
  }
}

void readLenient(const uint8_t* p, uint32_t n) {
  core::Request request(p, n);
  request.popHeader();
  SoxBody body;
  request.getPackData() >> body;
  uint32_t rest = 1u << 20;
  request.getPackData().pop_fetch_ptr(rest);
  core::Sender back(request.getUri(), body);
  back.finish();
}

void frameStream(const uint8_t* p, uint32_t n) {
  uint32_t used = 0;
  for (int len; used < n && (len = kivomobile::peekFrameLength(p + used, n - used)) > 0;) {
    if (uint32_t(len) > n - used) __builtin_trap();
    used += uint32_t(len);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  const uint8_t which = in.byte();
  const size_t n = in.left();
  // An allocation of exactly the packet's size, so that a read past it is caught.
  std::unique_ptr<uint8_t[]> packet(new uint8_t[n]);
  std::memcpy(packet.get(), in.here(), n);
  const uint8_t* p = packet.get();
  switch (which % 3) {
    case 0:
      readStrict(p, uint32_t(n), which / 3);
      break;
    case 1:
      readLenient(p, uint32_t(n));
      break;
    default:
      readStrict(p, uint32_t(n), kStrictReaderCount);
      readLenient(p, uint32_t(n));
      frameStream(p, uint32_t(n));
      break;
  }
  return 0;
}
