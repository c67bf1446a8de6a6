// Audits the compiled common, client-server and VoIP schemas (the descriptor set the build writes)
// against the tables beside this file, which are kept apart from the .proto files: the message classes
// of each file, the envelope's types and the fields that carry them, every field's number, name,
// label, type, packing and default, the values each enumeration accepts, and which envelope messages
// hold required fields. Only this test links the full protobuf runtime.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef KIVO_SCHEMA_DESCRIPTOR_SET
#error "KIVO_SCHEMA_DESCRIPTOR_SET must name the descriptor set of the schemas"
#endif
#ifndef KIVO_SCHEMA_AUDIT_DIR
#error "KIVO_SCHEMA_AUDIT_DIR must name the folder of the audit tables"
#endif

namespace {

namespace pb = google::protobuf;

constexpr const char* kEnvelope = "KvProtos.KvProto";
const std::set<std::string> kAuditedFiles = {"kivo_common.proto", "kivo_cs.proto", "kivo_voip.proto"};

using Row = std::vector<std::string>;

// Rows of a tab-separated table; comment lines (#) and blank lines are left out.
std::vector<Row> readTable(const std::string& name, size_t columns) {
  std::ifstream in(std::string(KIVO_SCHEMA_AUDIT_DIR) + "/" + name);
  EXPECT_TRUE(in.good()) << "cannot read " << name;
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    Row cells;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) cells.push_back(cell);
    EXPECT_EQ(cells.size(), columns) << name << ": " << line;
    if (cells.size() == columns) rows.push_back(cells);
  }
  return rows;
}

std::set<int> parseValues(const std::string& text) {
  std::set<int> values;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) values.insert(std::stoi(item));
  return values;
}

class SchemaAudit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pool_ = new pb::DescriptorPool();
    std::ifstream in(KIVO_SCHEMA_DESCRIPTOR_SET, std::ios::binary);
    ASSERT_TRUE(in.good()) << "cannot read " << KIVO_SCHEMA_DESCRIPTOR_SET;
    pb::FileDescriptorSet set;
    ASSERT_TRUE(set.ParseFromIstream(&in));
    // Build each file once its imports are built.
    std::vector<const pb::FileDescriptorProto*> pending;
    for (const auto& file : set.file()) pending.push_back(&file);
    while (!pending.empty()) {
      size_t before = pending.size();
      for (auto it = pending.begin(); it != pending.end();) {
        bool ready = true;
        for (const auto& dep : (*it)->dependency()) ready = ready && pool_->FindFileByName(dep) != nullptr;
        if (ready) {
          ASSERT_NE(pool_->BuildFile(**it), nullptr) << (*it)->name();
          it = pending.erase(it);
        } else {
          ++it;
        }
      }
      ASSERT_LT(pending.size(), before) << "unresolvable imports";
    }
  }
  static void TearDownTestSuite() {
    delete pool_;
    pool_ = nullptr;
  }

  static const pb::Descriptor* message(const std::string& name) { return pool_->FindMessageTypeByName(name); }

  static pb::DescriptorPool* pool_;
};

pb::DescriptorPool* SchemaAudit::pool_ = nullptr;

void collectMessages(const pb::Descriptor* d, std::set<std::string>& out) {
  out.insert(d->full_name());
  for (int i = 0; i < d->nested_type_count(); ++i) collectMessages(d->nested_type(i), out);
}

std::string typeName(const pb::FieldDescriptor* f) {
  if (f->message_type() != nullptr) return f->message_type()->full_name();
  if (f->enum_type() != nullptr) return f->enum_type()->full_name();
  return f->type_name();
}

std::string labelName(const pb::FieldDescriptor* f) {
  switch (f->label()) {
    case pb::FieldDescriptor::LABEL_REQUIRED: return "required";
    case pb::FieldDescriptor::LABEL_OPTIONAL: return "optional";
    case pb::FieldDescriptor::LABEL_REPEATED: return "repeated";
  }
  return "?";
}

// The field's default as the tables write it: "-" for zero, false and the empty text.
std::string defaultText(const pb::FieldDescriptor* f) {
  if (f->is_repeated() || f->message_type() != nullptr) return "-";
  std::string text;
  switch (f->cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_ENUM: text = std::to_string(f->default_value_enum()->number()); break;
    case pb::FieldDescriptor::CPPTYPE_BOOL: text = f->default_value_bool() ? "true" : "false"; break;
    case pb::FieldDescriptor::CPPTYPE_INT32: text = std::to_string(f->default_value_int32()); break;
    case pb::FieldDescriptor::CPPTYPE_UINT32: text = std::to_string(f->default_value_uint32()); break;
    case pb::FieldDescriptor::CPPTYPE_INT64: text = std::to_string(f->default_value_int64()); break;
    case pb::FieldDescriptor::CPPTYPE_UINT64: text = std::to_string(f->default_value_uint64()); break;
    case pb::FieldDescriptor::CPPTYPE_STRING: text = f->default_value_string(); break;
    default: text = "?"; break;
  }
  return (text == "0" || text == "false" || text.empty()) ? "-" : text;
}

TEST_F(SchemaAudit, EachFileDeclaresExactlyItsClasses) {
  std::map<std::string, std::set<std::string>> expected;
  for (const auto& row : readTable("classes.tsv", 2)) expected[row[0]].insert(row[1]);
  ASSERT_EQ(expected.size(), kAuditedFiles.size());
  for (const auto& [file, classes] : expected) {
    const pb::FileDescriptor* fd = pool_->FindFileByName(file);
    ASSERT_NE(fd, nullptr) << file;
    EXPECT_EQ(fd->package(), "KvProtos") << file;
    EXPECT_EQ(fd->options().optimize_for(), pb::FileOptions::LITE_RUNTIME) << file;
    std::set<std::string> declared;
    for (int i = 0; i < fd->message_type_count(); ++i) collectMessages(fd->message_type(i), declared);
    EXPECT_EQ(declared, classes) << file;
  }
  // The client-server and VoIP files build on the common one only.
  const pb::FileDescriptor* voip = pool_->FindFileByName("kivo_voip.proto");
  ASSERT_NE(voip, nullptr);
  ASSERT_EQ(voip->dependency_count(), 1);
  EXPECT_EQ(voip->dependency(0)->name(), "kivo_common.proto");
  const pb::FileDescriptor* cs = pool_->FindFileByName("kivo_cs.proto");
  ASSERT_NE(cs, nullptr);
  ASSERT_EQ(cs->dependency_count(), 1);
  EXPECT_EQ(cs->dependency(0)->name(), "kivo_common.proto");
}

TEST_F(SchemaAudit, EnvelopeCarriesEachTypeInItsField) {
  const pb::Descriptor* env = message(kEnvelope);
  ASSERT_NE(env, nullptr);
  const pb::FieldDescriptor* type = env->FindFieldByNumber(1);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(labelName(type), "required");
  ASSERT_NE(type->enum_type(), nullptr);
  EXPECT_EQ(type->enum_type()->full_name(), "KvProtos.KvProto.Type");
  EXPECT_EQ(defaultText(type), "-");
  const pb::FieldDescriptor* flag = env->FindFieldByNumber(4);
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(labelName(flag), "optional");
  EXPECT_EQ(flag->type(), pb::FieldDescriptor::TYPE_BOOL);

  std::set<int> expectedTypes = {0};
  std::set<int> carryingFields;
  for (const auto& row : readTable("envelope_types.tsv", 3)) {
    int typeValue = std::stoi(row[0]);
    int fieldNumber = std::stoi(row[1]);
    expectedTypes.insert(typeValue);
    carryingFields.insert(fieldNumber);
    const pb::FieldDescriptor* f = env->FindFieldByNumber(fieldNumber);
    ASSERT_NE(f, nullptr) << "type " << typeValue << " field " << fieldNumber;
    EXPECT_EQ(labelName(f), "optional") << f->name();
    ASSERT_NE(f->message_type(), nullptr) << f->name();
    EXPECT_EQ(f->message_type()->full_name(), row[2]) << "type " << typeValue;
    const pb::EnumValueDescriptor* value = type->enum_type()->FindValueByNumber(typeValue);
    ASSERT_NE(value, nullptr) << "type " << typeValue;
  }
  EXPECT_EQ(carryingFields.size(), 341u);
  std::set<int> declaredTypes;
  for (int i = 0; i < type->enum_type()->value_count(); ++i) {
    const pb::EnumValueDescriptor* value = type->enum_type()->value(i);
    declaredTypes.insert(value->number());
    // A value named like a message class would hide the class inside the envelope's scope.
    EXPECT_EQ(pool_->FindMessageTypeByName("KvProtos." + value->name()), nullptr) << value->name();
  }
  EXPECT_EQ(declaredTypes, expectedTypes);
  EXPECT_EQ(declaredTypes.size(), 342u);
  for (int i = 0; i < env->field_count(); ++i) {
    int number = env->field(i)->number();
    EXPECT_TRUE(number == 1 || number == 4 || carryingFields.count(number)) << "unexpected field " << number;
  }
  EXPECT_EQ(env->field_count(), 343);
  EXPECT_EQ(env->oneof_decl_count(), 0);
}

TEST_F(SchemaAudit, FieldsMatchTheTable) {
  std::map<std::string, std::vector<Row>> expected;
  for (const auto& row : readTable("fields.tsv", 7)) {
    auto& rows = expected[row[0]];
    if (row[1] != "-") rows.push_back(row);
  }
  std::set<std::string> audited;
  for (const auto& [name, rows] : expected) {
    audited.insert(name);
    const pb::Descriptor* d = message(name);
    ASSERT_NE(d, nullptr) << name;
    EXPECT_EQ(d->field_count(), static_cast<int>(rows.size())) << name;
    for (const auto& row : rows) {
      const pb::FieldDescriptor* f = d->FindFieldByNumber(std::stoi(row[1]));
      if (f == nullptr) {
        ADD_FAILURE() << name << " lacks field " << row[1];
        continue;
      }
      std::string where = name + " field " + row[1];
      if (row[2] != "-") {
        EXPECT_EQ(f->name(), row[2]) << where;
      }
      EXPECT_EQ(labelName(f), row[3]) << where;
      EXPECT_EQ(typeName(f), row[4]) << where;
      EXPECT_EQ(f->is_packed(), row[5] == "packed") << where;
      EXPECT_EQ(defaultText(f), row[6]) << where;
    }
  }
  // Every class of the audited files is in the table, the envelope aside.
  for (const std::string& file : kAuditedFiles) {
    const pb::FileDescriptor* fd = pool_->FindFileByName(file);
    ASSERT_NE(fd, nullptr);
    std::set<std::string> declared;
    for (int i = 0; i < fd->message_type_count(); ++i) collectMessages(fd->message_type(i), declared);
    for (const auto& name : declared) {
      if (name != kEnvelope) {
        EXPECT_TRUE(audited.count(name)) << name << " is not in fields.tsv";
      }
    }
  }
}

TEST_F(SchemaAudit, EnumerationsAcceptExactlyTheirValues) {
  auto rows = readTable("enums.tsv", 2);
  std::set<std::string> audited;
  for (const auto& row : rows) {
    audited.insert(row[0]);
    const pb::EnumDescriptor* e = pool_->FindEnumTypeByName(row[0]);
    ASSERT_NE(e, nullptr) << row[0];
    std::set<int> declared;
    for (int i = 0; i < e->value_count(); ++i) declared.insert(e->value(i)->number());
    EXPECT_EQ(declared, parseValues(row[1])) << row[0];
  }
  // Every enumeration used by a field of the audited files is in the table.
  for (const std::string& file : kAuditedFiles) {
    const pb::FileDescriptor* fd = pool_->FindFileByName(file);
    ASSERT_NE(fd, nullptr);
    std::function<void(const pb::Descriptor*)> visit = [&](const pb::Descriptor* d) {
      for (int i = 0; i < d->field_count(); ++i) {
        if (const pb::EnumDescriptor* e = d->field(i)->enum_type()) {
          EXPECT_TRUE(audited.count(e->full_name())) << e->full_name() << " is not in enums.tsv";
        }
      }
      for (int i = 0; i < d->nested_type_count(); ++i) visit(d->nested_type(i));
    };
    for (int i = 0; i < fd->message_type_count(); ++i) visit(fd->message_type(i));
  }
}

// True when the message, or a message it holds, has a required field.
bool holdsRequired(const pb::Descriptor* d, std::set<const pb::Descriptor*>& visiting) {
  if (!visiting.insert(d).second) return false;
  for (int i = 0; i < d->field_count(); ++i) {
    const pb::FieldDescriptor* f = d->field(i);
    if (f->is_required()) return true;
    if (f->message_type() != nullptr && holdsRequired(f->message_type(), visiting)) return true;
  }
  return false;
}

TEST_F(SchemaAudit, EnvelopeMessagesWithRequiredFieldsAreTheListedOnes) {
  std::set<std::string> listed;
  for (const auto& row : readTable("required_carriers.tsv", 1)) listed.insert(row[0]);
  EXPECT_EQ(listed.size(), 223u);
  const pb::Descriptor* env = message(kEnvelope);
  ASSERT_NE(env, nullptr);
  int carriers = 0;
  for (int i = 0; i < env->field_count(); ++i) {
    const pb::Descriptor* d = env->field(i)->message_type();
    if (d == nullptr) continue;
    std::set<const pb::Descriptor*> visiting;
    bool holds = holdsRequired(d, visiting);
    carriers += holds ? 1 : 0;
    EXPECT_EQ(holds, listed.count(d->full_name()) == 1) << d->full_name();
  }
  EXPECT_EQ(carriers, 223);
}

}  // namespace
