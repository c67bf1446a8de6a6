#pragma once
// The app home (KIVO_HOME, else ~/.kivo) and its caches, documents, preferences and temporary directories where
// services keep their stores, and whole-file writes through a rename.
#include <string>

namespace platform {

// The application's home and its standard directories. The home comes from KIVO_HOME, else ~/.kivo;
// tests point it at a fresh directory.
class Paths {
 public:
  static std::string home();
  static void setHome(const std::string& path);
  static std::string cachesDirectory();     // <home>/Library/Caches
  static std::string documentsDirectory();  // <home>/Documents
  static std::string preferencesDirectory();  // <home>/Library/Preferences
  static std::string temporaryDirectory();  // <home>/tmp
  // Creates a directory and its parents; true when it exists afterwards.
  static bool ensureDirectory(const std::string& path);
  static std::string join(const std::string& a, const std::string& b);
};

// Writes a whole file through a temporary file and a rename, so readers never see half a file. The file
// gets the given permission bits (0600 for a file that holds the user's secrets).
bool writeFileAtomically(const std::string& path, const std::string& contents, unsigned mode = 0644);
bool readFile(const std::string& path, std::string* contents);

}  // namespace platform
