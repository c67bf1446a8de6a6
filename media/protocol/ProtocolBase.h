#pragma once
// The base of every message the media library exchanges with media proxies, video proxies and peers, the
// protocol buffers they are marshalled into and the helpers that put the 10-byte header on and take it off.
//
// A message from a New allocator, from Clone or from the receive factory belongs to its holder, who ends it
// with ReleaseProtocol. Heap messages are plain objects; pooled messages live in one protocol buffer together
// with their variable-length payload (cookie, key, voice frames, video data, text).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "media/runtime/Sox.h"

// A uri: command number << 8 | service number.
using ProtocolUri = uint32_t;

inline constexpr ProtocolUri MakeUri(uint32_t number, uint32_t service = 2) { return number << 8 | service; }

inline constexpr uint16_t kProtocolResOk = 200;
inline constexpr uint32_t kProtocolHeaderSize = 10;
// Service of the peers' own messages.
inline constexpr uint32_t kPeerService = 168;
// Longest byte string a varstr field carries.
inline constexpr uint32_t kMaxVarstrLength = 0xFFFF;

// The two size classes of protocol buffers.
inline constexpr uint32_t kProtocolSmallBufferSize = 1920;
inline constexpr uint32_t kProtocolLargeBufferSize = 8064;

// Log module of the protocol layer's trace lines, and of its marshalling reports.
inline constexpr int32_t kProtocolLogModule = 1003;
inline constexpr int32_t kMarshalLogModule = 100;

class PacketWriter;

class ProtocolBase {
 public:
  ProtocolBase(ProtocolUri uri, uint32_t bufferSize, uint16_t resCode = kProtocolResOk)
      : uri_(uri), resCode_(resCode), bufferSize_(bufferSize) {}
  ProtocolBase& operator=(const ProtocolBase&) = delete;

  // Writes the whole packet (header included) into buffer; answers the bytes written, 0 when nothing was
  // written (no buffer, a buffer smaller than GetBufferSize, or a message that cannot be marshalled).
  virtual uint32_t Serialize(void* buffer, uint32_t capacity) = 0;
  // A new, independent message with the same content, or null.
  virtual ProtocolBase* Clone();
  // Ends the message's life the way its storage was obtained.
  virtual void Release();

  ProtocolUri GetUri() const { return uri_; }
  uint16_t GetResCode() const { return resCode_; }
  // The exact number of bytes Serialize writes.
  uint32_t GetBufferSize() const { return bufferSize_; }
  // After Serialize: the body bytes written. On a received message: the bytes its packet took.
  uint32_t GetProtocolLength() const { return protocolLength_; }
  void setProtocolLength(uint32_t length) { protocolLength_ = length; }

 protected:
  ProtocolBase(const ProtocolBase&) = default;
  // Messages end through Release (pooled ones are not heap objects).
  virtual ~ProtocolBase() = default;

  void SetBufferSize(uint32_t size) { bufferSize_ = size; }
  // Serialize's first step: a buffer that can take the whole packet.
  bool CanSerializeInto(const void* buffer, uint32_t capacity) const {
    return buffer != nullptr && capacity >= bufferSize_;
  }
  // Serialize's remaining steps for a record marshalled under uri: answers the bytes written.
  uint32_t SerializeRecord(const sox::Marshallable& record, ProtocolUri uri, void* buffer, uint32_t capacity);
  // Serialize's last step for a packet written with a PacketWriter: answers the bytes written.
  uint32_t FinishWrittenPacket(const PacketWriter& writer);
  // The Serialize of messages the client only receives: writes nothing.
  uint32_t SerializeNotImplemented(const char* text);

 private:
  ProtocolUri uri_;
  uint16_t resCode_;
  uint32_t bufferSize_;
  uint32_t protocolLength_ = 0;
};

// A message whose payload lies right behind the object in the protocol buffer that holds both.
class PooledProtocol : public ProtocolBase {
 public:
  void Release() override;

  // Builds T in a fresh protocol buffer with room for payloadLength bytes behind it, copying payload there
  // (or zero-filling when payload is null). Null when no buffer could be had.
  template <class T, class... Args>
  static T* Place(uint32_t payloadLength, const void* payload, Args&&... args);
  // The block copy: a new buffer of the same object and payload.
  template <class T>
  static T* CloneBlock(const T& source, uint32_t payloadLength) {
    return Place<T>(payloadLength, PayloadOf(&source), source);
  }

 protected:
  using ProtocolBase::ProtocolBase;
  PooledProtocol(const PooledProtocol&) = default;

  template <class T>
  static char* PayloadOf(T* self) {
    return reinterpret_cast<char*>(self) + sizeof(T);
  }
  template <class T>
  static const char* PayloadOf(const T* self) {
    return reinterpret_cast<const char*>(self) + sizeof(T);
  }

 private:
  void* block_ = nullptr;
};

// A protocol buffer of at least size bytes: from the 1,920-byte cache up to 1,920 bytes, from the 8,064-byte
// cache up to 8,064, else a plain library buffer of exactly size bytes (logged). Given back with FreeBuffer.
void* AllocProtocolBuffer(uint32_t size);
// A buffer of the cache named by handle, registering the cache for size on first use.
void* AllocProtocolBufferFromCache(std::atomic<uint64_t>& handle, uint32_t size);

// Gives a protocol buffer back (FreeBuffer).
void FreeProtocolBlock(void* block);

// Reads the header of the packet at data (length bytes): the result code, and the uri through uri when given.
// Fields the bytes cannot hold read as 0.
uint16_t ParseProtocolHeader(const void* data, uint32_t length, ProtocolUri* uri);

// Writes the packet of uri with record as its body into buffer, which must hold expectedLength bytes.
// Answers the body length. A packet whose length disagrees with expectedLength is reported; it is copied
// only when it fits in expectedLength bytes, and one that cannot be marshalled (a field too long) is not
// written at all.
uint32_t MarshalProtocolToBuffer(const sox::Marshallable& record, ProtocolUri uri, void* buffer,
                                 uint32_t expectedLength);

// Ends a message (null is ignored).
void ReleaseProtocol(ProtocolBase* message);

struct ProtocolReleaser {
  void operator()(ProtocolBase* message) const { ReleaseProtocol(message); }
};
template <class T = ProtocolBase>
using ProtocolPtr = std::unique_ptr<T, ProtocolReleaser>;

// A heap message, or null when memory runs out.
template <class T, class... Args>
T* NewHeapProtocol(Args&&... args) {
  try {
    return new T(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The body of a received packet: bytes 10 to length - 1 (nothing when the packet is shorter than a header).
inline sox::Unpack ProtocolBody(const char* data, uint32_t length) {
  return length > kProtocolHeaderSize ? sox::Unpack(data + kProtocolHeaderSize, length - kProtocolHeaderSize)
                                      : sox::Unpack(data, 0);
}

// A little-endian field at a fixed offset of a received body; 0 when the body ends before the field does.
inline uint64_t BodyFieldAt(const char* body, uint32_t bodyLength, uint32_t offset, uint32_t width) {
  if (uint64_t(offset) + width > bodyLength) return 0;
  uint64_t v = 0;
  for (uint32_t i = 0; i < width; ++i) v |= uint64_t(uint8_t(body[offset + i])) << (8 * i);
  return v;
}

// Writes one packet straight into a buffer that the caller has checked can hold it: the header (length, uri,
// result code 200), then little-endian fields, with no intermediate buffer.
class PacketWriter {
 public:
  PacketWriter(void* buffer, ProtocolUri uri, uint32_t length) : out_(static_cast<uint8_t*>(buffer)) {
    u32(length).u32(uri).u16(kProtocolResOk);
  }
  PacketWriter& u8(uint8_t v) {
    out_[at_++] = v;
    return *this;
  }
  PacketWriter& u16(uint16_t v) { return le(v, 2); }
  PacketWriter& u32(uint32_t v) { return le(v, 4); }
  PacketWriter& u64(uint64_t v) { return le(v, 8); }
  PacketWriter& bytes(const void* data, uint32_t length) {
    if (length) std::memcpy(out_ + at_, data, length);
    at_ += length;
    return *this;
  }
  // Bytes written so far, header included.
  uint32_t size() const { return at_; }

 private:
  PacketWriter& le(uint64_t v, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) out_[at_++] = uint8_t(v >> (8 * i));
    return *this;
  }
  uint8_t* out_;
  uint32_t at_ = 0;
};

// Splits and joins 64-bit identifiers (user group ids, stream ids) given as two 32-bit halves.
inline constexpr uint64_t JoinWords(uint32_t low, uint32_t high) { return uint64_t(high) << 32 | low; }
inline constexpr uint32_t LowWord(uint64_t v) { return uint32_t(v); }
inline constexpr uint32_t HighWord(uint64_t v) { return uint32_t(v >> 32); }

template <class T, class... Args>
T* PooledProtocol::Place(uint32_t payloadLength, const void* payload, Args&&... args) {
  // Protocol buffers are only 4-byte aligned: the object goes at the first suitably aligned byte.
  constexpr size_t kAlign = alignof(T);
  const uint64_t total = uint64_t(sizeof(T)) + (kAlign - 1) + payloadLength;
  if (total > 0xFFFFFFFFu) return nullptr;
  void* block = AllocProtocolBuffer(uint32_t(total));
  if (!block) return nullptr;
  const auto address = reinterpret_cast<uintptr_t>(block);
  void* at = reinterpret_cast<void*>((address + kAlign - 1) & ~uintptr_t(kAlign - 1));
  T* message;
  try {
    message = new (at) T(std::forward<Args>(args)...);
  } catch (...) {
    FreeProtocolBlock(block);
    return nullptr;
  }
  static_cast<PooledProtocol*>(message)->block_ = block;
  char* out = PayloadOf(message);
  if (payloadLength) {
    if (payload)
      std::memcpy(out, payload, payloadLength);
    else
      std::memset(out, 0, payloadLength);
  }
  return message;
}
