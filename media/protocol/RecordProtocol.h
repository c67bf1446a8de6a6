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

// A record with the given members set to values, in the order named; the rest as the record starts them.
template <class Record, auto... Members>
Record RecordOf(const RecordFieldType<Members>&... values) {
  Record record;
  ((record.*Members = values), ...);
  return record;
}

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

// ---- Messages that carry one of several records, chosen by their uri.
//
// Such a message holds its own fields (Fields, a plain struct it derives from, so the field names are the
// message's). Each record it may travel as is a RecordForm: the record, the uris it travels under and how its
// members bind to the fields, each binding named once. The template gives the message the buffer size, the
// Serialize and Clone, the parse member of the receive factory and the building of a message from a body.

template <ProtocolUri... UriValues>
struct Uris {
  static constexpr bool contains(ProtocolUri uri) { return ((uri == UriValues) || ...); }
};

// A value copied as it is, or cast: a 64-bit identifier narrows to its low word and widens back, a flag
// becomes 0 or 1.
struct CastValue {
  template <class To, class From>
  static To to(const From& value) {
    return static_cast<To>(value);
  }
};

// Binds a record member to a field of the message, converting with Convert::to each way.
template <auto RecordMember, auto FieldMember, class Convert = CastValue>
struct Bind {
  template <class Record, class Fields>
  static void store(const Fields& fields, uint16_t, Record& record) {
    record.*RecordMember = Convert::template to<RecordFieldType<RecordMember>>(fields.*FieldMember);
  }
  template <class Record, class Fields>
  static void load(const Record& record, Fields& fields, uint16_t&) {
    fields.*FieldMember = Convert::template to<RecordFieldType<FieldMember>>(record.*RecordMember);
  }
};

// Binds a 64-bit record member to two 32-bit fields: the low half, then the high half.
template <auto RecordMember, auto LowMember, auto HighMember>
struct BindJoined {
  template <class Record, class Fields>
  static void store(const Fields& fields, uint16_t, Record& record) {
    record.*RecordMember = JoinWords(fields.*LowMember, fields.*HighMember);
  }
  template <class Record, class Fields>
  static void load(const Record& record, Fields& fields, uint16_t&) {
    fields.*LowMember = LowWord(record.*RecordMember);
    fields.*HighMember = HighWord(record.*RecordMember);
  }
};

// Binds a record member to the message's result code.
template <auto RecordMember>
struct BindResCode {
  template <class Record, class Fields>
  static void store(const Fields&, uint16_t code, Record& record) {
    record.*RecordMember = code;
  }
  template <class Record, class Fields>
  static void load(const Record& record, Fields&, uint16_t& code) {
    code = record.*RecordMember;
  }
};

// One record a message travels as. Without bindings the record's fields are the message's own (Record derives
// from Fields or is it).
template <class Record, class UriList, class... Bindings>
struct RecordForm {
  using RecordType = Record;
  static constexpr bool matches(ProtocolUri uri) { return UriList::contains(uri); }

  template <class Fields>
  static void store(const Fields& fields, uint16_t code, Record& record) {
    if constexpr (sizeof...(Bindings) == 0)
      static_cast<Fields&>(record) = fields;
    else
      (Bindings::store(fields, code, record), ...);
  }
  template <class Fields>
  static void load(const Record& record, Fields& fields, uint16_t& code) {
    if constexpr (sizeof...(Bindings) == 0)
      fields = static_cast<const Fields&>(record);
    else
      (Bindings::load(record, fields, code), ...);
  }
};

// What the parse member does with a packet whose result code is not 200.
enum class RefusedPacket {
  kDropped,    // builds nothing
  kDelivered,  // a message of the packet's uri and code with every field 0
};

// Reports a uri that none of a message's records travels under.
void ReportForeignUri(ProtocolUri uri);

// Derived may set kRefused (default: dropped).
template <class Derived, class Fields, class... Forms>
class FormProtocol : public ProtocolBase, public Fields {
 public:
  const Fields& fields() const { return *this; }

  uint32_t Serialize(void* buffer, uint32_t capacity) override {
    if (!CanSerializeInto(buffer, capacity)) return 0;
    uint32_t written = 0;
    const bool known = withForm(GetUri(), [&]<class Form>() {
      typename Form::RecordType record;
      Form::store(fields(), GetResCode(), record);
      written = SerializeRecord(record, GetUri(), buffer, capacity);
    });
    return known ? written : 0;
  }
  ProtocolBase* Clone() override {
    Derived* copy = NewHeapProtocol<Derived>(static_cast<const Derived&>(*this));
    if (copy) copy->setProtocolLength(0);
    return copy;
  }

  static ProtocolBase* ParseFrom(const char* data, uint32_t length) {
    ProtocolUri uri = 0;
    const uint16_t code = ParseProtocolHeader(data, length, &uri);
    if (code != kProtocolResOk && refused() == RefusedPacket::kDropped) return nullptr;
    return Build(uri, code, data, length);
  }

  // The packet of uri (header included) with every field as the message holds it: the header alone for a uri
  // of no form, or a record that cannot be marshalled.
  static uint32_t PacketSize(ProtocolUri uri, const Fields& fields) {
    uint32_t size = kProtocolHeaderSize;
    if (!withForm(uri, [&]<class Form>() {
          typename Form::RecordType record;
          Form::store(fields, kProtocolResOk, record);
          size = RecordPacketSize(record);
        }))
      ReportForeignUri(uri);
    return size;
  }

  // The message of the packet at data with uri and code: its fields read from the body with the form of uri
  // when code is 200, all 0 otherwise. Null for a uri of no form whose code is 200, or when memory runs out.
  static Derived* Build(ProtocolUri uri, uint16_t code, const char* data, uint32_t length) {
    Fields read{};
    if (code == kProtocolResOk && !withForm(uri, [&]<class Form>() {
          typename Form::RecordType record;
          record.unmarshal(ProtocolBody(data, length));
          Form::load(record, read, code);
        }))
      return nullptr;
    return NewHeapProtocol<Derived>(uri, read, code);
  }

  FormProtocol(ProtocolUri uri, const Fields& values, uint16_t resCode = kProtocolResOk)
      : ProtocolBase(uri, 0, resCode), Fields(values) {
    SetBufferSize(PacketSize(uri, values));
  }
  FormProtocol(ProtocolUri uri, uint32_t bufferSize, const Fields& values, uint16_t resCode = kProtocolResOk)
      : ProtocolBase(uri, bufferSize, resCode), Fields(values) {}

 protected:
  FormProtocol(const FormProtocol&) = default;

 private:
  // Calls action with the first form of uri; false when there is none.
  template <class Action>
  static bool withForm(ProtocolUri uri, Action&& action) {
    return ((Forms::matches(uri) ? (action.template operator()<Forms>(), true) : false) || ...);
  }
  static constexpr RefusedPacket refused() {
    if constexpr (requires { Derived::kRefused; })
      return Derived::kRefused;
    else
      return RefusedPacket::kDropped;
  }
};

// ---- Pooled messages whose fixed fields are one plain struct.
//
// The message holds Fields (kept to itself and its accessors) and its payload behind it in one protocol
// buffer. It is built in one step from its fields and payload, and cloned by copying the block; Derived gives
// PayloadLength(), the bytes that lie behind it.
template <class Derived, class Fields>
class PooledRecordProtocol : public PooledProtocol, protected Fields {
 public:
  PooledRecordProtocol(ProtocolUri uri, uint32_t bufferSize, const Fields& values,
                       uint16_t resCode = kProtocolResOk)
      : PooledProtocol(uri, bufferSize, resCode), Fields(values) {}

  ProtocolBase* Clone() override {
    const auto& self = static_cast<const Derived&>(*this);
    return CloneBlock(self, self.PayloadLength());
  }

  // A new message of uri with payloadLength bytes behind it, copied from payload or zero-filled when payload
  // is null. Null when no buffer could be had.
  static Derived* Make(ProtocolUri uri, uint32_t bufferSize, const Fields& values, uint32_t payloadLength,
                       const void* payload, uint16_t resCode = kProtocolResOk) {
    return Place<Derived>(payloadLength, payload, uri, bufferSize, values, resCode);
  }
};
