#pragma once
// The loopback community that kivo-peers serves: one table of users (the accounts that sign in and the
// scripted crowd of the channels) and one table of channels, fed into every service that tells about them
// (accounts, IM, groups, the user directory, the channel service and its directory, entertainment, calls,
// the phone book), with the HTTP services that hand out their pictures, on the ports given (0: ports the
// system picks). Every channel that an answer of the community names exists in the channel service with
// its sub-channels, speaking style and crowd; two of them have a scripted speaker on the microphone who
// speaks and sends video through the media proxy.
//
// The live-show service, the payment gateway and the mobile link have fixed ports of their own and stay
// with kivo-peers' main; they take the accounts from here.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testing/kivo-peers/ScriptedStage.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/call/CallFrontend.h"
#include "testing/peers/frontend/ChannelFrontend.h"
#include "testing/peers/frontend/EntertainmentService.h"
#include "testing/peers/frontend/FrontendPeer.h"
#include "testing/peers/frontend/SocialShareService.h"
#include "testing/peers/http/ChannelDirectoryHttp.h"
#include "testing/peers/http/ConfirmEndpointHttp.h"
#include "testing/peers/http/GalleryHttp.h"
#include "testing/peers/http/GiftConfigHttp.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/peers/http/ImageProxyHttp.h"
#include "testing/peers/http/PluginHttp.h"
#include "testing/peers/http/ProductListHttp.h"
#include "testing/peers/http/ProfileHttp.h"
#include "testing/peers/http/QunHttp.h"
#include "testing/peers/http/RegistrationHttp.h"
#include "testing/peers/http/ShellHttp.h"
#include "testing/peers/im/DirectoryFrontend.h"
#include "testing/peers/im/ImFrontend.h"
#include "testing/peers/im/QunFrontend.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"
#include "testing/peers/openplatform/QZonePlatform.h"
#include "testing/peers/openplatform/RenrenPlatform.h"
#include "testing/peers/openplatform/SinaWeiboPlatform.h"
#include "testing/peers/openplatform/TencentWeiboPlatform.h"
#include "testing/peers/phonebook/PhoneBookFrontend.h"

namespace kivotest {

// One user of the community. Users with an account sign in with it (the password is the account name);
// the others are the scripted crowd, who sit in a channel.
struct CommunityUser {
  uint32_t uid = 0;
  std::string account;  // empty: no sign-in
  std::string nick;
  int32_t gender = 0;  // as the protocol codes it: 0 female, 1 male
  std::string signature;
  uint32_t experience = 0;  // the level follows from it
  uint32_t vipGrade = 0, vipType = 0;
  uint32_t noble = 0;                               // the noble rank, 0 none
  bool onPhone = true;                              // presence: a phone client, else a PC client
  // Presence: always online, else online only while signed in (offline until his phone signs in).
  bool alwaysOnline = true;
  std::vector<std::pair<uint32_t, int32_t>> roles;  // (channel, rank)
  uint32_t sid = 0, subsid = 0;                     // where a crowd member sits
  std::string phone;                                // the number bound in the phone book
};

// One channel of the community.
struct CommunityChannel {
  uint32_t sid = 0;
  uint32_t asid = 0;
  std::string name;
  bool hasLogo = false;  // its logo is the picture logo/<sid>.png
  std::vector<PeerSubChannel> subs;
  uint32_t entrySid = 0;
  bool stage = false;  // run by a ScriptedStage (its tree, speaker and queue come from there)
  std::vector<int32_t> apps;  // the applications it runs, announced after each join
};

struct CommunityPorts {
  uint16_t http = 0;
  std::vector<uint16_t> frontend = {0};
  std::vector<uint16_t> mediaTcp = {0};
  std::vector<uint16_t> mediaUdp = {0};
};

class LoopbackCommunity {
 public:
  LoopbackCommunity();
  ~LoopbackCommunity();
  LoopbackCommunity(const LoopbackCommunity&) = delete;
  LoopbackCommunity& operator=(const LoopbackCommunity&) = delete;

  // Starts the HTTP peer, the front end and the media proxy, and installs the community into them. False,
  // with what failed in *error, when a port is taken or the stages' encoders cannot be opened.
  bool start(const CommunityPorts& ports, std::string* error);
  void stop();

  static const std::vector<CommunityUser>& users();
  static const std::vector<CommunityChannel>& channels();
  // The users who sign in.
  static std::vector<CommunityUser> accounts();
  // The service numbers of the three carriers (China Mobile, Unicom, Telecom) that the account service hands
  // out for one-key registration.
  static const std::vector<std::string>& registrationNumbers();
  // The picture files the community hands out are read from here (drawn by scripts/make-community-pictures).
  static std::string picturesDirectory();
  // The live-show service's pictures (its thumbs/, icons/ and heads/), drawn by the same script.
  static std::string livePicturesDirectory();

  HttpPeer& http() { return http_; }
  FrontendPeer& frontend() { return frontend_; }
  MediaProxyPeer& mediaProxy() { return mediaProxy_; }
  AccountFrontend& accountService() { return *accounts_; }
  ImFrontend& im() { return *im_; }
  DirectoryFrontend& userDirectory() { return *directory_; }
  ChannelFrontend& channelService() { return *channels_; }
  QunFrontend& groupService() { return *quns_; }
  ChannelDirectoryHttp& channelDirectoryHttp() { return *directoryHttp_; }
  // The image download proxy of the login answers; it fetches the addresses of the HTTP peer and of the
  // peers added with serveFor.
  ImageProxyHttp& imageProxy() { return *imageProxy_; }
  EntertainmentService& entertainment() { return *entertainment_; }
  const std::vector<std::unique_ptr<ScriptedStage>>& stages() const { return stages_; }

 private:
  void installUsers();
  void installChannels(const PeerMediaProxy& proxy);
  void installActivity();
  void installServices(const PeerMediaProxy& proxy);
  std::string url(const std::string& path) const { return http_.baseUrl() + path; }
  // A picture of the pictures directory, or a plain one of that colour when the file is missing.
  static std::string picture(const std::string& name, uint8_t r, uint8_t g, uint8_t b);
  // Serves the user's portrait, the drawn picture portrait-<drawn>.png, and answers its address.
  std::string servePortrait(uint32_t uid, const std::string& drawn);

  HttpPeer http_;
  FrontendPeer frontend_;
  MediaProxyPeer mediaProxy_;
  std::unique_ptr<ChannelRelay> relay_;
  std::unique_ptr<AccountFrontend> accounts_;
  std::unique_ptr<ImFrontend> im_;
  std::unique_ptr<QunFrontend> quns_;
  std::unique_ptr<DirectoryFrontend> directory_;
  std::unique_ptr<ChannelFrontend> channels_;
  std::unique_ptr<EntertainmentService> entertainment_;
  std::vector<std::unique_ptr<ScriptedStage>> stages_;
  std::unique_ptr<CallFrontend> calls_;
  std::unique_ptr<PhoneBookFrontend> phoneBook_;
  std::unique_ptr<ChannelDirectoryHttp> directoryHttp_;
  std::unique_ptr<GiftConfigHttp> giftConfig_;
  std::unique_ptr<ConfirmEndpointHttp> confirmEndpoint_;
  std::unique_ptr<GalleryHttp> gallery_;
  std::unique_ptr<ProfileHttp> profileHttp_;
  std::unique_ptr<ImageProxyHttp> imageProxy_;
  std::unique_ptr<QunHttp> qunHttp_;
  std::unique_ptr<ShellHttp> shellHttp_;
  std::unique_ptr<RegistrationHttp> registration_;
  std::unique_ptr<PluginHttp> plugins_;
  std::unique_ptr<TencentWeiboPlatform> tencentWeibo_;
  std::unique_ptr<SinaWeiboPlatform> sinaWeibo_;
  std::unique_ptr<QZonePlatform> qzone_;
  std::unique_ptr<RenrenPlatform> renren_;
  std::unique_ptr<ProductListHttp> productList_;
  std::unique_ptr<SocialShareService> socialShare_;
  bool started_ = false;
};

}  // namespace kivotest
