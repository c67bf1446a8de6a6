#pragma once
// Deletes what a pointer owns and clears the pointer, so a second release is harmless.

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
