#pragma once
#include <string>

// A failure of the database layer: SQLite's result code and its message.
struct DatabaseError {
  int code = 0;
  std::string message;
};
