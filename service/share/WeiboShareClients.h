#pragma once

// What the share model asks of the outside networks' clients: load the stored account texts again, or
// forget every login. The share engine fills the slot when it is made and empties it when it goes; until
// then the model's requests of it do nothing. Main thread only.
class WeiboShareClients {
 public:
  virtual ~WeiboShareClients() = default;
  virtual void readAllWeiboData() = 0;
  virtual void clearAllWeiboData() = 0;

  static WeiboShareClients* current();
  static void setCurrent(WeiboShareClients* clients);
};
