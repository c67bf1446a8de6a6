#pragma once
// A failure of the SQLite layer (SQLite's result code and message), as the database connection and queue
// report it to the stores.
#include <string>

// A failure of the database layer: SQLite's result code and its message.
struct DatabaseError {
  int code = 0;
  std::string message;
};
