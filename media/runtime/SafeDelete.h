#pragma once
// Deletes what a pointer owns and clears the pointer, so a second release is harmless.
// Kept for graphs wired by plain pointers: the product owns through smart pointers, the tests tear down
// the raw graphs they wire with it.

template <class T>
void SafeDelete(T*& p) {
  delete p;
  p = nullptr;
}

template <class T>
void SafeDeleteArray(T*& p) {
  delete[] p;
  p = nullptr;
}
