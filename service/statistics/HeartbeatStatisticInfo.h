#pragma once
// The heartbeat statistics record ("sjkivodo") of one report period, which features update through the
// statistics model between two reports.
#include <cstdint>
#include <string>

#include "service/statistics/StatisticInfo.h"

// The record of one heartbeat period ("sjkivodo"). Every field but vop is a view onto one parameter key, so
// what is sent is what the keys hold. Number fields follow the record's integer rule (a 0 is not stored);
// sst, msg and gmsg are numbers kept as decimal text. Features update it on the main thread between two
// reports; fetch it again from the statistics model for each update, as each report starts a new record.
class HeartbeatStatisticInfo : public StatisticInfo {
 public:
  HeartbeatStatisticInfo();
  std::string className() const override { return "HeartbeatStatisticInfo"; }

  int32_t sid() const { return number("sid"); }
  void setSid(int32_t v) { setIntegerParam(v, "sid"); }
  int32_t uid() const { return number("uid"); }
  void setUid(int32_t v) { setIntegerParam(v, "uid"); }
  std::string imei() const { return stringValueForKey("imei"); }
  void setImei(const std::string& v) { setStringParam(v, "imei"); }
  std::string ntm() const { return stringValueForKey("ntm"); }
  void setNtm(const std::string& v) { setStringParam(v, "ntm"); }
  int32_t net() const { return number("net"); }
  void setNet(int32_t v) { setIntegerParam(v, "net"); }
  int32_t sidsub() const { return number("p1"); }
  void setSidsub(int32_t v) { setIntegerParam(v, "p1"); }
  int32_t vt() const { return number("p2"); }
  void setVt(int32_t v) { setIntegerParam(v, "p2"); }
  int32_t scp() const { return number("p3"); }
  void setScp(int32_t v) { setIntegerParam(v, "p3"); }
  int32_t sgp() const { return number("p4"); }
  void setSgp(int32_t v) { setIntegerParam(v, "p4"); }
  int32_t smn() const { return number("p5"); }
  void setSmn(int32_t v) { setIntegerParam(v, "p5"); }
  int32_t stp() const { return number("p6"); }
  void setStp(int32_t v) { setIntegerParam(v, "p6"); }
  int32_t sth() const { return number("p7"); }
  void setSth(int32_t v) { setIntegerParam(v, "p7"); }
  int32_t tempid() const { return number("p8"); }
  void setTempid(int32_t v) { setIntegerParam(v, "p8"); }
  int32_t mode() const { return number("p9"); }
  void setMode(int32_t v) { setIntegerParam(v, "p9"); }
  int32_t ssn() const { return number("p10"); }
  void setSsn(int32_t v) { setIntegerParam(v, "p10"); }
  std::string mac() const { return stringValueForKey("s1"); }
  void setMac(const std::string& v) { setStringParam(v, "s1"); }
  double sst() const { return textNumber("s2"); }
  void setSst(double v) { setStringParam(decimalText(v), "s2"); }
  int32_t msg() const { return static_cast<int32_t>(textNumber("s3")); }
  void setMsg(int32_t v) { setStringParam(std::to_string(v), "s3"); }
  int32_t gmsg() const { return static_cast<int32_t>(textNumber("s4")); }
  void setGmsg(int32_t v) { setStringParam(std::to_string(v), "s4"); }
  std::string runapp() const { return stringValueForKey("s5"); }
  void setRunapp(const std::string& v) { setStringParam(v, "s5"); }
  std::string ver() const { return stringValueForKey("s6"); }
  void setVer(const std::string& v) { setStringParam(v, "s6"); }
  // Whether the user has the channel video open; kept here only, never sent.
  int32_t vop() const { return vop_; }
  void setVop(int32_t v) { vop_ = v; }

 private:
  int32_t number(const char* key) const { return static_cast<int32_t>(numberValueForKey(key)); }
  // The integer value of a number kept as text (its leading digits).
  double textNumber(const char* key) const;

  int32_t vop_ = 0;
};
