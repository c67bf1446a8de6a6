#pragma once

// The optional services the application uses, stated once at launch. The switches live in the shared
// sign-in state (CoreStorage) and shape only the next login request.
class SdkConfig {
 public:
  SdkConfig() = delete;

  static void setSupportQun(bool support);
  static void setSupportIm(bool support);
  static void setSupportSocialNotice(bool support);
  static void setSupportVideo(bool support);
};
