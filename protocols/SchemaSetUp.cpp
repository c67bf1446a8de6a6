#include "protocols/SchemaSetUp.h"

#include <google/protobuf/stubs/common.h>

void setUpSchemas() {
  GOOGLE_PROTOBUF_VERIFY_VERSION;
}
