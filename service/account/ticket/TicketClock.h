#pragma once
// The ticket clock the application tokens are stamped with: the local clock shifted to the ticket server's
// time learnt from the opened reply, never giving the same reading twice.
#include <cstdint>

// The ticket clock: the local wall clock moved to the ticket server's time by the offset learnt when a
// reply is opened, and nudged so that successive readings never repeat. Process-wide state.
class UAuthTicketClock {
 public:
  static UAuthTicketClock& sharedObject();
  static void resetSharedObject();

  // Server time minus local time, in seconds; 0 until a reply has been opened.
  int64_t offset() const { return offset_; }
  void setOffset(int64_t offset) { offset_ = offset; }

  // The next local reading, strictly after the previous one (seconds and microseconds since 1970).
  void nextLocal(int64_t& seconds, int32_t& micros);

 private:
  int64_t offset_ = 0;
  int64_t lastSeconds_ = 0;
  int32_t lastMicros_ = 0;
};

// The local wall clock as whole seconds and microseconds since 1970 (from the process clock).
void uauth_local_time(int64_t& seconds, int32_t& micros);
// Sets the clock offset to `serverSeconds` minus the local wall-clock seconds.
int32_t uauth_set_time_offset(int64_t serverSeconds);
// The ticket clock: server-adjusted seconds and microseconds.
int32_t uauth_time_now(int64_t& seconds, int32_t& micros);
