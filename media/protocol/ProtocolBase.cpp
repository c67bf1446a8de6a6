/*
 * Marshals messages into packets, copies and ends them, and hands out the buffers that packets and
 * pooled messages live in. Serialization compares the length actually marshalled with the one the
 * message promised, and stores the body length in the message only after the packet was written.
 * The default copy goes through the same path: it serializes into a protocol buffer and lets the
 * receive factory build a new message from those bytes. Two process-wide cache handles, set up
 * once under a mutex, serve the smaller buffers.
 */
#include "media/protocol/ProtocolBase.h"

#include <atomic>

#include "media/base/MediaLog.h"
#include "media/base/MediaMutex.h"
#include "media/base/PooledBuffer.h"
#include "media/protocol/ProtocolFactory.h"
#include "media/protocol/RecordProtocol.h"
#include "media/runtime/SoxPacket.h"

namespace {

constexpr const char* kPath = "media/protocol/ProtocolBase";

// The two buffer caches, registered on first use and kept for the life of the process.
std::atomic<uint64_t> g_smallCache{0};
std::atomic<uint64_t> g_largeCache{0};

MediaMutex& cacheMutex() {
  static auto* mutex = new MediaMutex;  // protocol buffers are asked for until the process ends
  return *mutex;
}

// Marshals record under uri and copies the packet into buffer when it fits expectedLength; answers the body
// length and stores the bytes copied through written.
uint32_t marshalPacket(const sox::Marshallable& record, ProtocolUri uri, void* buffer,
                       uint32_t expectedLength, uint32_t* written) {
  *written = 0;
  // Marshalling throws when a field cannot be packed or memory runs out. Both end here as 0 with
  // written still 0, so no exception reaches the caller of Serialize.
  try {
    core::Sender sender(uri, record);
    sender.finish();
    const uint32_t total = sender.packetLength();
    if (total != expectedLength) {
      MediaLog(kMediaLogInfo, kMarshalLogModule, "marshalProtocolToBuffer %u %u", total, expectedLength);
      LibAssert(false, kPath, "MarshalProtocolToBuffer", "wrong length uri %d", int(uri >> 8));
    }
    // A packet longer than promised would overrun the caller's buffer, and a cut one would mislead the
    // receiver's framing: such a packet is not written.
    if (buffer && total <= expectedLength) {
      std::memcpy(buffer, sender.packetData(), total);
      *written = total;
    }
    // The body length is answered even when nothing was copied: 22 bytes against an expected 20
    // answer 12. Whether the buffer was filled shows only in written.
    return sender.bodyLength();
  } catch (const sox::PackError& error) {
    MediaLog(kMediaLogError, kMarshalLogModule, "marshalProtocolToBuffer uri %d failed: %s\n", int(uri >> 8),
             error.what());
    return 0;
  } catch (const std::bad_alloc&) {
    MediaLog(kMediaLogError, kMarshalLogModule, "marshalProtocolToBuffer uri %d failed: no memory\n",
             int(uri >> 8));
    return 0;
  }
}

}  // namespace

// The copy is what a receiver would build from the packet, so it has the result code from the
// written header, not the source's own. It is null when the factory builds nothing for the uri.
ProtocolBase* ProtocolBase::Clone() {
  const uint32_t size = GetBufferSize();
  if (size == 0) return nullptr;
  void* buffer = AllocProtocolBuffer(size);
  if (!buffer) return nullptr;
  ProtocolBase* copy = nullptr;
  const uint32_t n = Serialize(buffer, size);
  if (n > 0) CreateProtocolFromPacket(buffer, int32_t(n), &copy);
  // The factory's message must not point into this buffer, which goes back as soon as parsing
  // ends.
  FreeBuffer(buffer);
  return copy;
}

void ProtocolBase::Release() { delete this; }

uint32_t ProtocolBase::SerializeRecord(const sox::Marshallable& record, ProtocolUri uri, void* buffer,
                                       uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  uint32_t written = 0;
  // Passes the promised size, not capacity: a packet longer than GetBufferSize is refused even
  // where the caller's buffer could take it.
  const uint32_t body = marshalPacket(record, uri, buffer, bufferSize_, &written);
  // Leaves the stored protocol length untouched when nothing was written.
  if (written == 0) return 0;
  setProtocolLength(body);
  return written;
}

// The writer has put its bytes into the buffer by now, so a disagreement in length can only be
// reported here, not held back as in marshalPacket.
uint32_t ProtocolBase::FinishWrittenPacket(const PacketWriter& writer) {
  if (writer.size() != bufferSize_) {
    MediaLog(kMediaLogInfo, kMarshalLogModule, "marshalProtocolToBuffer %u %u", writer.size(), bufferSize_);
    LibAssert(false, kPath, "MarshalProtocolToBuffer", "wrong length uri %d", int(uri_ >> 8));
  }
  setProtocolLength(writer.size() - kProtocolHeaderSize);
  return writer.size();
}

uint32_t ProtocolBase::SerializeNotImplemented(const char* text) {
  LibAssert(false, kPath, "Serialize", "%s", text);
  return 0;
}

void PooledProtocol::Release() {
  // The block pointer lies inside the object, so it is read before the destructor runs. The block,
  // not this, is freed, because alignment may have placed the object some bytes behind the block's
  // start.
  void* block = block_;
  this->~PooledProtocol();
  FreeBuffer(block);
}

void ReportForeignUri(ProtocolUri) { LibAssert(false, "media/protocol/RecordProtocol", "PacketSize", "uri"); }

// Finds the size by marshalling into a scratch buffer. A record that cannot be packed, or whose
// size exceeds 32 bits, counts as a bare header of 10 bytes; the sum is made in 64 bits so that it
// cannot wrap.
uint32_t RecordPacketSize(const sox::Marshallable& record) {
  try {
    sox::PackBuffer buffer;
    sox::Pack pack(buffer);
    record.marshal(pack);
    const uint64_t size = uint64_t(pack.size()) + kProtocolHeaderSize;
    return size > 0xFFFFFFFFu ? kProtocolHeaderSize : uint32_t(size);
  } catch (const sox::PackError&) {
    return kProtocolHeaderSize;
  } catch (const std::bad_alloc&) {
    return kProtocolHeaderSize;
  }
}

// The size matters only to the first call with a handle, so a handle must be used with one size
// throughout.
void* AllocProtocolBufferFromCache(std::atomic<uint64_t>& handle, uint32_t size) {
  if (handle == 0) {
    MediaLibrary::ScopedLock lock(cacheMutex());
    // Checked again under the lock: another thread may have registered the cache between the first
    // test and the lock, and a second registration would replace its handle.
    if (handle == 0) handle = RegisterBufferCache(size);
  }
  if (handle == 0) LibAssert(false, kPath, "AllocProtocolBufferFromCache", "handle");
  return AllocBufferFromCache(handle, false);
}

void* AllocProtocolBuffer(uint32_t size) {
  if (size <= kProtocolSmallBufferSize)
    return AllocProtocolBufferFromCache(g_smallCache, kProtocolSmallBufferSize);
  if (size <= kProtocolLargeBufferSize)
    return AllocProtocolBufferFromCache(g_largeCache, kProtocolLargeBufferSize);
  MediaLog(kMediaLogDebug, kProtocolLogModule, "protocol alloc big buffer %d\n", int(size));
  return AllocBuffer(size, false);
}

void FreeProtocolBlock(void* block) { FreeBuffer(block); }

uint16_t ParseProtocolHeader(const void* data, uint32_t length, ProtocolUri* uri) {
  // The three header fields read in turn, in place: a field the remaining bytes cannot hold reads as 0 and
  // takes nothing.
  const auto* bytes = static_cast<const uint8_t*>(data);
  const uint32_t available = data ? length : 0;
  uint32_t at = 0;
  auto pop = [&](uint32_t width) {
    uint32_t v = 0;
    // at never passes available, so the subtraction cannot wrap.
    if (available - at < width) return v;
    for (uint32_t i = 0; i < width; ++i) v |= uint32_t(bytes[at + i]) << (8 * i);
    at += width;
    return v;
  };
  pop(4);  // the length, which the caller has read already
  const uint32_t packetUri = pop(4);
  const auto code = uint16_t(pop(2));
  if (uri) *uri = packetUri;
  return code;
}

uint32_t MarshalProtocolToBuffer(const sox::Marshallable& record, ProtocolUri uri, void* buffer,
                                 uint32_t expectedLength) {
  uint32_t written = 0;
  return marshalPacket(record, uri, buffer, expectedLength, &written);
}

void ReleaseProtocol(ProtocolBase* message) {
  if (message) message->Release();
}
