#include "service/http/MIMEBigFileDocument.h"

#include "platform/foundation/Uuid.h"

std::string MIMEBigFileDocument::uniqueBoundary() {
  return "HTTPCore.Boundary." + platform::Uuid().UUIDString();
}
