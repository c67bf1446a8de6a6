#pragma once
// The multipart document of the HTTP transfer service's uploads, whose boundary is made from a new UUID
// instead of being checked against the (possibly large) file parts.
#include <string>

#include "service/http/MIMEDocument.h"

// The multipart document of uploads. Its boundary is "HTTPCore.Boundary." and a new UUID, so that making
// one never reads the (possibly large) file parts to rule out a collision.
class MIMEBigFileDocument : public MIMEDocument {
 public:
  std::string uniqueBoundary() override;
};
