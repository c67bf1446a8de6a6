#pragma once
#include <string>

#include "service/http/MIMEDocument.h"

// The multipart document of uploads. Its boundary is "HTTPCore.Boundary." and a new UUID, so that making
// one never reads the (possibly large) file parts to rule out a collision.
class MIMEBigFileDocument : public MIMEDocument {
 public:
  std::string uniqueBoundary() override;
};
