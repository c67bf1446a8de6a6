// Audits the compiled social schema (its descriptor set, written by the build) against the expected
// shape kept in the soc_*.tsv tables beside this file, which are maintained apart from the schema:
// every message and where the envelope carries it, every field's number, type, label, default and
// packing, and every enumeration's values. Only this test links the full protobuf runtime.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef KIVO_SOC_DESCRIPTOR_SET
#error "KIVO_SOC_DESCRIPTOR_SET must name the descriptor set of kivo_soc.proto"
#endif
#ifndef KIVO_SOC_AUDIT_DIR
#error "KIVO_SOC_AUDIT_DIR must name the folder of the soc_*.tsv audit tables"
#endif

namespace {

namespace pb = google::protobuf;

constexpr const char* kEnvelope = "KvSocProtos.KvSoc";

// Rows of a tab-separated table, comment lines (#) and blank lines left out.
std::vector<std::vector<std::string>> ReadTable(const std::string& name, size_t columns) {
  std::ifstream in(std::string(KIVO_SOC_AUDIT_DIR) + "/" + name);
  EXPECT_TRUE(in.good()) << "cannot read " << name;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) cells.push_back(cell);
    EXPECT_EQ(cells.size(), columns) << name << ": " << line;
    if (cells.size() == columns) rows.push_back(cells);
  }
  return rows;
}

struct MessageRow {
  std::string name;
  int type;   // envelope type, 0 for a record
  int field;  // envelope field, 0 for a record
};

struct FieldRow {
  std::string message;
  int number;
  std::string type;  // scalar name, enum:<full name> or message:<full name>
  std::string label;
  std::string def;   // "-" for the type's zero or empty value
  bool packed;
};

class SocSchemaAudit : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ifstream in(KIVO_SOC_DESCRIPTOR_SET, std::ios::binary);
    ASSERT_TRUE(in.good()) << "cannot read " << KIVO_SOC_DESCRIPTOR_SET;
    pb::FileDescriptorSet set;
    ASSERT_TRUE(set.ParseFromIstream(&in));
    pool_ = new pb::DescriptorPool();
    for (const pb::FileDescriptorProto& proto : set.file()) {
      const pb::FileDescriptor* built = pool_->BuildFile(proto);
      ASSERT_NE(built, nullptr) << proto.name();
      if (proto.name() == "kivo_soc.proto") file_ = built;
    }
    ASSERT_NE(file_, nullptr) << "kivo_soc.proto not in the descriptor set";
  }
  static void TearDownTestSuite() {
    delete pool_;
    pool_ = nullptr;
    file_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(file_, nullptr);
    for (const auto& r : ReadTable("soc_messages.tsv", 3)) messages_.push_back({r[0], std::stoi(r[1]), std::stoi(r[2])});
    for (const auto& r : ReadTable("soc_fields.tsv", 6))
      fields_.push_back({r[0], std::stoi(r[1]), r[2], r[3], r[4], r[5] == "packed"});
    ASSERT_FALSE(messages_.empty());
    ASSERT_FALSE(fields_.empty());
  }

  // Every message of the schema, nested ones included.
  static std::vector<const pb::Descriptor*> AllMessages() {
    std::vector<const pb::Descriptor*> out;
    std::vector<const pb::Descriptor*> todo;
    for (int i = file_->message_type_count() - 1; i >= 0; --i) todo.push_back(file_->message_type(i));
    while (!todo.empty()) {
      const pb::Descriptor* d = todo.back();
      todo.pop_back();
      out.push_back(d);
      for (int i = d->nested_type_count() - 1; i >= 0; --i) todo.push_back(d->nested_type(i));
    }
    return out;
  }

  static std::string TypeOf(const pb::FieldDescriptor* f) {
    if (f->type() == pb::FieldDescriptor::TYPE_ENUM) return "enum:" + f->enum_type()->full_name();
    if (f->type() == pb::FieldDescriptor::TYPE_MESSAGE) return "message:" + f->message_type()->full_name();
    return pb::FieldDescriptor::TypeName(f->type());
  }

  static std::string LabelOf(const pb::FieldDescriptor* f) {
    if (f->is_required()) return "required";
    return f->is_repeated() ? "repeated" : "optional";
  }

  // The field's default as a number, or "-" when it is its type's zero or empty value.
  static std::string DefaultOf(const pb::FieldDescriptor* f) {
    if (f->is_repeated() || f->type() == pb::FieldDescriptor::TYPE_MESSAGE) return "-";
    std::string value;
    switch (f->cpp_type()) {
      case pb::FieldDescriptor::CPPTYPE_ENUM: value = std::to_string(f->default_value_enum()->number()); break;
      case pb::FieldDescriptor::CPPTYPE_INT32: value = std::to_string(f->default_value_int32()); break;
      case pb::FieldDescriptor::CPPTYPE_INT64: value = std::to_string(f->default_value_int64()); break;
      case pb::FieldDescriptor::CPPTYPE_UINT32: value = std::to_string(f->default_value_uint32()); break;
      case pb::FieldDescriptor::CPPTYPE_UINT64: value = std::to_string(f->default_value_uint64()); break;
      case pb::FieldDescriptor::CPPTYPE_BOOL: value = f->default_value_bool() ? "1" : "0"; break;
      case pb::FieldDescriptor::CPPTYPE_STRING: return f->default_value_string().empty() ? "-" : f->default_value_string();
      default: return "?";
    }
    return value == "0" ? "-" : value;
  }

  static pb::DescriptorPool* pool_;
  static const pb::FileDescriptor* file_;
  std::vector<MessageRow> messages_;
  std::vector<FieldRow> fields_;
};

pb::DescriptorPool* SocSchemaAudit::pool_ = nullptr;
const pb::FileDescriptor* SocSchemaAudit::file_ = nullptr;

TEST_F(SocSchemaAudit, FileIsAStandaloneProto2LiteSchema) {
  EXPECT_EQ(file_->package(), "KvSocProtos");
  EXPECT_EQ(file_->syntax(), pb::FileDescriptor::SYNTAX_PROTO2);
  EXPECT_EQ(file_->options().optimize_for(), pb::FileOptions::LITE_RUNTIME);
  EXPECT_EQ(file_->dependency_count(), 0) << "the social schema imports nothing";
  EXPECT_EQ(file_->extension_count(), 0);
  EXPECT_EQ(file_->service_count(), 0);
}

TEST_F(SocSchemaAudit, MessagesAreExactlyTheTablesInDeclarationOrder) {
  std::set<std::string> expected{kEnvelope};
  for (const MessageRow& m : messages_) expected.insert(m.name);
  std::set<std::string> actual;
  for (const pb::Descriptor* d : AllMessages()) actual.insert(d->full_name());
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(actual.size(), 138u);

  // Top-level declaration order fixes the order of the default instances.
  std::vector<std::string> expectedTop{kEnvelope};
  for (const MessageRow& m : messages_)
    if (m.name.find('.') == m.name.rfind('.')) expectedTop.push_back(m.name);
  std::vector<std::string> actualTop;
  for (int i = 0; i < file_->message_type_count(); ++i) actualTop.push_back(file_->message_type(i)->full_name());
  EXPECT_EQ(actualTop, expectedTop);
  EXPECT_EQ(actualTop.size(), 121u);
}

TEST_F(SocSchemaAudit, EnvelopeCarriesEachTypeInItsFieldAndNothingElse) {
  const pb::Descriptor* env = pool_->FindMessageTypeByName(kEnvelope);
  ASSERT_NE(env, nullptr);
  const pb::EnumDescriptor* types = env->FindEnumTypeByName("Type");
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(types->full_name(), "KvSocProtos.KvSoc.Type");

  std::set<int> carried;
  for (const MessageRow& m : messages_) {
    if (m.type == 0) {
      EXPECT_EQ(m.field, 0) << m.name;
      continue;
    }
    // Types 1 to 48 sit in field t + 1, 49 and above in field t + 2: field 50 is not a type's.
    EXPECT_EQ(m.field, m.type <= 48 ? m.type + 1 : m.type + 2) << m.name;
    EXPECT_TRUE(carried.insert(m.field).second) << "field " << m.field << " carries two types";
    EXPECT_NE(types->FindValueByNumber(m.type), nullptr) << "no enumerator for type " << m.type;
    const pb::FieldDescriptor* f = env->FindFieldByNumber(m.field);
    ASSERT_NE(f, nullptr) << "envelope lacks field " << m.field << " for " << m.name;
    EXPECT_EQ(TypeOf(f), "message:" + m.name) << "field " << m.field;
    EXPECT_EQ(LabelOf(f), "optional") << "field " << m.field;
    EXPECT_EQ(f->containing_oneof(), nullptr) << "field " << m.field;
  }
  EXPECT_EQ(carried.size(), 111u);
  EXPECT_EQ(types->value_count(), 112) << "type 0 plus one per carried message";
  EXPECT_EQ(types->value(0)->number(), 0) << "a fresh envelope has type 0";

  // The other envelope fields are those of the field table (the type and the untyped string).
  for (int i = 0; i < env->field_count(); ++i) {
    const pb::FieldDescriptor* f = env->field(i);
    if (carried.count(f->number())) continue;
    bool listed = false;
    for (const FieldRow& row : fields_) listed |= row.message == kEnvelope && row.number == f->number();
    EXPECT_TRUE(listed) << "unexpected envelope field " << f->number();
  }
  EXPECT_EQ(env->oneof_decl_count(), 0);
  EXPECT_EQ(env->field_count(), 113);
}

TEST_F(SocSchemaAudit, FieldsMatchTheFieldTable) {
  std::map<std::string, std::map<int, const FieldRow*>> expected;
  for (const FieldRow& row : fields_) {
    EXPECT_TRUE(expected[row.message].emplace(row.number, &row).second) << row.message << " " << row.number;
  }
  for (const pb::Descriptor* d : AllMessages()) {
    const auto& rows = expected[d->full_name()];
    std::set<int> seen;
    for (int i = 0; i < d->field_count(); ++i) {
      const pb::FieldDescriptor* f = d->field(i);
      if (d->full_name() == kEnvelope && f->type() == pb::FieldDescriptor::TYPE_MESSAGE) continue;  // by the type rule
      std::string where = d->full_name() + " field " + std::to_string(f->number());
      auto it = rows.find(f->number());
      if (it == rows.end()) {
        ADD_FAILURE() << where << " is not in the table";
        continue;
      }
      seen.insert(f->number());
      const FieldRow& row = *it->second;
      EXPECT_EQ(TypeOf(f), row.type) << where;
      EXPECT_EQ(LabelOf(f), row.label) << where;
      EXPECT_EQ(DefaultOf(f), row.def) << where;
      EXPECT_EQ(f->is_packed(), row.packed) << where;
      EXPECT_EQ(f->containing_oneof(), nullptr) << where;
    }
    for (const auto& [number, row] : rows) EXPECT_TRUE(seen.count(number)) << d->full_name() << " lacks field " << number;
  }
  for (const auto& [message, rows] : expected) EXPECT_NE(pool_->FindMessageTypeByName(message), nullptr) << message;
}

TEST_F(SocSchemaAudit, OnlyTheEnvelopeCarriesARequiredField) {
  std::set<std::string> withRequired;
  for (const pb::Descriptor* d : AllMessages())
    for (int i = 0; i < d->field_count(); ++i)
      if (d->field(i)->is_required()) withRequired.insert(d->full_name() + "." + std::to_string(d->field(i)->number()));
  EXPECT_EQ(withRequired, std::set<std::string>{"KvSocProtos.KvSoc.1"});
}

TEST_F(SocSchemaAudit, NonZeroDefaultsAndPackedFieldsAreExactlyTheListedOnes) {
  std::set<std::string> defaults, packed;
  for (const pb::Descriptor* d : AllMessages()) {
    for (int i = 0; i < d->field_count(); ++i) {
      const pb::FieldDescriptor* f = d->field(i);
      std::string id = d->full_name() + "." + std::to_string(f->number());
      if (DefaultOf(f) != "-") defaults.insert(id + "=" + DefaultOf(f));
      if (f->is_packed()) packed.insert(id);
    }
  }
  std::set<std::string> expectedDefaults, expectedPacked;
  for (const FieldRow& row : fields_) {
    std::string id = row.message + "." + std::to_string(row.number);
    if (row.def != "-") expectedDefaults.insert(id + "=" + row.def);
    if (row.packed) expectedPacked.insert(id);
  }
  EXPECT_EQ(defaults, expectedDefaults);
  EXPECT_EQ(packed, expectedPacked);
  EXPECT_FALSE(expectedDefaults.empty());
  EXPECT_FALSE(expectedPacked.empty());
}

TEST_F(SocSchemaAudit, EnumerationsHoldExactlyTheirValidValues) {
  std::map<std::string, const pb::EnumDescriptor*> actual;
  for (int i = 0; i < file_->enum_type_count(); ++i) actual[file_->enum_type(i)->full_name()] = file_->enum_type(i);
  for (const pb::Descriptor* d : AllMessages())
    for (int i = 0; i < d->enum_type_count(); ++i) actual[d->enum_type(i)->full_name()] = d->enum_type(i);

  std::set<std::string> expectedNames;
  for (const auto& r : ReadTable("soc_enums.tsv", 3)) {
    expectedNames.insert(r[0]);
    auto it = actual.find(r[0]);
    if (it == actual.end()) {
      ADD_FAILURE() << "missing enumeration " << r[0];
      continue;
    }
    const pb::EnumDescriptor* e = it->second;
    int low = std::stoi(r[1]), high = std::stoi(r[2]);
    std::set<int> values;
    for (int i = 0; i < e->value_count(); ++i) values.insert(e->value(i)->number());
    std::set<int> expected;
    for (int v = low; v <= high; ++v) expected.insert(v);
    EXPECT_EQ(values, expected) << r[0];
    EXPECT_EQ(e->value(0)->number(), low) << r[0] << ": the lowest value is declared first";
  }
  std::set<std::string> actualNames;
  for (const auto& [name, e] : actual) actualNames.insert(name);
  EXPECT_EQ(actualNames, expectedNames);
}

// Enumerators share C++ scope with the classes (nested ones also with their message's members).
TEST_F(SocSchemaAudit, NoEnumeratorIsSpelledLikeAMessageClass) {
  std::set<std::string> classes;
  for (const pb::Descriptor* d : AllMessages()) {
    classes.insert(d->name());
    std::string cpp = d->full_name().substr(std::string("KvSocProtos.").size());
    for (char& c : cpp) c = c == '.' ? '_' : c;
    classes.insert(cpp);
  }
  std::set<std::string> enumerators;
  auto check = [&](const pb::EnumDescriptor* e) {
    for (int i = 0; i < e->value_count(); ++i) {
      const std::string& name = e->value(i)->name();
      EXPECT_EQ(classes.count(name), 0u) << name;
      EXPECT_TRUE(enumerators.insert(name).second) << name << " declared twice";
    }
  };
  for (int i = 0; i < file_->enum_type_count(); ++i) check(file_->enum_type(i));
  for (const pb::Descriptor* d : AllMessages())
    for (int i = 0; i < d->enum_type_count(); ++i) check(d->enum_type(i));
}

}  // namespace
