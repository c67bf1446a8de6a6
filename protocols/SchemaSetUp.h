#pragma once

// Checks, once at process start, that the protobuf runtime the process runs with suits the code
// generated from the message schemas; the runtime reports a mismatch as a fatal error. The default
// instances of the messages need no set-up: they are constant-initialised and live until the end.
void setUpSchemas();
