#pragma once
// Heap messages whose fields are exactly the fields of their body record. Such a message is its record: the
// class names its uri and lists the record's fields once, in wire order, and this template gives it the
// rest: construction from the field values in that order, the exact buffer size, Serialize, the field-copy
// Clone, the parse member of the receive factory and the New allocator.
#include "media/protocol/ProtocolBase.h"

template <auto Member>
struct RecordFieldOf;
template <class Record, class T, T Record::*Member>
struct RecordFieldOf<Member> {
  using type = T;
};
template <auto Member>
using RecordFieldType = typename RecordFieldOf<Member>::type;

// The length of the packet that carries record as its body: the header alone when the record cannot be
// marshalled (a string too long), so that Serialize then writes nothing.
uint32_t RecordPacketSize(const sox::Marshallable& record);

// Derived gives kUri; it may set kRefusedIsEmpty, which makes its parse member answer a packet with a failure
// code by an empty message of its own uri and result code 200, and a packet of another uri by nothing.
template <class Derived, class Record, auto... Fields>
class RecordProtocol : public ProtocolBase, public Record {
 public:
  explicit RecordProtocol(const RecordFieldType<Fields>&... values) : ProtocolBase(Derived::kUri, 0) {
    ((static_cast<Record&>(*this).*Fields = values), ...);
    SetBufferSize(RecordPacketSize(record()));
  }
  explicit RecordProtocol(const Record& fields) : ProtocolBase(Derived::kUri, 0), Record(fields) {
    SetBufferSize(RecordPacketSize(record()));
  }

  const Record& record() const { return *this; }

  uint32_t Serialize(void* buffer, uint32_t capacity) override {
    return SerializeRecord(record(), GetUri(), buffer, capacity);
  }
  ProtocolBase* Clone() override { return NewHeapProtocol<Derived>(record()); }

  static ProtocolBase* ParseFrom(const char* data, uint32_t length) {
    ProtocolUri uri = 0;
    const uint16_t code = ParseProtocolHeader(data, length, &uri);
    if constexpr (refusedIsEmpty()) {
      if (code != kProtocolResOk) return NewHeapProtocol<Derived>(Record());
      if (uri != Derived::kUri) return nullptr;
    } else if (code != kProtocolResOk) {
      return nullptr;
    }
    Record fields;
    fields.unmarshal(ProtocolBody(data, length));
    return NewHeapProtocol<Derived>(fields);
  }

  // A new message, or null when memory runs out.
  static Derived* New(const RecordFieldType<Fields>&... values) {
    return NewHeapProtocol<Derived>(values...);
  }

 private:
  static constexpr bool refusedIsEmpty() {
    if constexpr (requires { Derived::kRefusedIsEmpty; })
      return Derived::kRefusedIsEmpty;
    else
      return false;
  }
};
