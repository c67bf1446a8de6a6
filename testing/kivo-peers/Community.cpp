#include "testing/kivo-peers/Community.h"

#include <fstream>
#include <iterator>
#include <map>

#include "platform/core/Clock.h"
#include "testing/kivo-peers/PortPlan.h"
#include "testing/peers/live/LivePeer.h"
#include "utils/codec/HashUtils.h"

namespace kivotest {

namespace {

// Every byte but ASCII letters and digits as "%XX", as a link's address carries a text.
std::string percentEncoded(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

constexpr int32_t kMember = 100;
constexpr int32_t kOwner = 255;
constexpr int32_t kStyleFree = 0, kStyleChairman = 1, kStyleQueue = 2;
// The sub-channels that run the entertainment template: the hall's lobby and the Kivo stage, whose singer
// takes gifts.
bool isEntertainment(uint32_t subsid) { return subsid == 1002 || subsid == ScriptedStage::kStageSid; }

// The crowd's names, handed out in order to the listeners of the channels.
const char* const kCrowdNames[] = {"Lily", "Tom",  "Momo", "Ken", "Yuki", "Ava", "Leo",
                                   "小雨", "阿明", "Nina", "Sam", "Coco", "Max", "小林",
                                   "Ivy",  "Ben",  "Zoe",  "Jay", "Mia",  "Kai"};
constexpr size_t kCrowdNameCount = sizeof(kCrowdNames) / sizeof(kCrowdNames[0]);
constexpr uint32_t kFirstCrowdUid = 30001;
constexpr uint32_t kListenersPerChannel = 3;

// The folk house of the live shows: a second stage with its own speaker and video.
ScriptedStage::Setup folkStage() {
  ScriptedStage::Setup setup;
  setup.sid = 3001;
  setup.asid = 301;
  setup.stageSid = 3002;
  setup.channelName = "民谣小屋";
  setup.stageName = "弹唱台";
  setup.speakerUid = 10021;
  setup.speakerNick = "阿杰";
  setup.videoApp = 9;
  setup.moreSubs = {{3003, 3001, "休息区", "", 3, kStyleFree, false}};
  return setup;
}

std::vector<CommunityChannel> makeChannels() {
  std::vector<CommunityChannel> out;
  auto add = [&](uint32_t sid, uint32_t asid, std::string name, bool logo, std::vector<PeerSubChannel> subs) {
    CommunityChannel c;
    c.sid = sid;
    c.asid = asid;
    c.name = std::move(name);
    c.hasLogo = logo;
    c.entrySid = subs.empty() ? 0 : subs.front().sid;
    c.subs = std::move(subs);
    out.push_back(std::move(c));
  };
  add(1001, 88, "Kivo hall", true,
      {{1002, 1001, "Lobby", "", 5, kStyleFree, false}, {1003, 1001, "Stage", "", 7, kStyleQueue, false}});
  add(2001, 201, "Kivo music", true,
      {{2011, 2001, "Music lobby", "", 5, kStyleFree, false},
       {2012, 2001, "Karaoke", "", 3, kStyleQueue, false}});
  add(2002, 202, "Kivo talk", true,
      {{2021, 2002, "Talk room", "", 5, kStyleFree, false},
       {2022, 2002, "Debate", "", 3, kStyleChairman, false}});
  add(2003, 0, "Night radio", true, {{2031, 2003, "On air", "", 5, kStyleChairman, false}});
  for (uint32_t i = 1; i <= 14; ++i) {
    const uint32_t sid = 2100 + i;
    add(sid, 210 + i, "Kivo room " + std::to_string(i), true,
        {{sid * 10 + 1, sid, "Room lobby", "", 5, kStyleFree, false},
         {sid * 10 + 2, sid, "Microphone", "", 3, kStyleQueue, false}});
  }
  add(4001, 401, "Arena", true,
      {{4002, 4001, "Arena lobby", "", 5, kStyleFree, false},
       {4005, 4001, "Match", "", 3, kStyleQueue, false}});
  // The arena runs the entertainment application, with an activity (see installChannels).
  out.back().apps = {KvProtos::APP_TYPE_ENTERTAINMENT};
  // The stages: their trees come from ScriptedStage.
  for (const auto& setup : {ScriptedStage::kivoStage(), folkStage()}) {
    CommunityChannel c;
    c.sid = setup.sid;
    c.asid = setup.asid;
    c.name = setup.channelName;
    c.hasLogo = true;
    c.entrySid = setup.stageSid;
    c.stage = true;
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<CommunityUser> makeUsers() {
  std::vector<CommunityUser> out;
  // The accounts: members of the hall; demo owns his music channel and belongs to the talk channel.
  CommunityUser demo;
  demo.uid = 10001;
  demo.account = "demo";
  demo.nick = "demo";
  demo.gender = 1;
  demo.signature = "Singing in the Kivo hall every night";
  demo.experience = 2400;
  demo.roles = {{1001, kMember}, {2001, kOwner}, {2002, kMember}};
  out.push_back(demo);
  CommunityUser alice;
  alice.uid = 10002;
  alice.account = "alice";
  alice.nick = "alice";
  alice.gender = 0;
  alice.signature = "Folk songs and good tea";
  alice.experience = 1300;
  alice.vipGrade = 3;
  alice.vipType = 1;
  alice.roles = {{1001, kMember}, {3001, kMember}};
  alice.phone = "13800010002";
  out.push_back(alice);
  CommunityUser bob;
  bob.uid = 10003;
  bob.account = "bob";
  bob.nick = "bob";
  bob.gender = 1;
  bob.signature = "Bob's corner is open to all";
  bob.experience = 600;
  bob.noble = 1;
  bob.alwaysOnline = false;  // no scripted phone of his: online while a client signs in as bob
  bob.roles = {{1001, kMember}, {2002, kMember}};
  bob.phone = "13800010003";
  out.push_back(bob);
  // The crowd: a few listeners in the entry sub-channel of every channel.
  uint32_t uid = kFirstCrowdUid;
  size_t name = 0;
  for (const auto& channel : makeChannels()) {
    for (uint32_t i = 0; i < kListenersPerChannel; ++i) {
      CommunityUser listener;
      listener.uid = uid++;
      listener.nick = kCrowdNames[name++ % kCrowdNameCount];
      listener.gender = int32_t(listener.uid % 2);
      listener.experience = 100 * (listener.uid % 17);
      listener.sid = channel.sid;
      listener.subsid = channel.entrySid;
      // The first of each crowd is a member of the channel.
      if (i == 0) listener.roles = {{channel.sid, kMember}};
      out.push_back(listener);
    }
  }
  return out;
}

// A user's Kivo number, the one the IM login answers him with: the same in every service that hands it out.
uint32_t kivoNumber(uint32_t uid) { return uid + 100000; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

const std::vector<CommunityUser>& LoopbackCommunity::users() {
  static const std::vector<CommunityUser> table = makeUsers();
  return table;
}

const std::vector<CommunityChannel>& LoopbackCommunity::channels() {
  static const std::vector<CommunityChannel> table = makeChannels();
  return table;
}

const std::vector<std::string>& LoopbackCommunity::registrationNumbers() {
  static const std::vector<std::string> numbers = {"10690001", "10690002", "10690003"};
  return numbers;
}

std::vector<CommunityUser> LoopbackCommunity::accounts() {
  std::vector<CommunityUser> out;
  for (const auto& u : users())
    if (!u.account.empty()) out.push_back(u);
  return out;
}

std::string LoopbackCommunity::picturesDirectory() { return KIVO_COMMUNITY_PICTURES; }

std::string LoopbackCommunity::livePicturesDirectory() { return picturesDirectory() + "/live"; }

std::string LoopbackCommunity::picture(const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
  std::string bytes = readFile(picturesDirectory() + "/" + name);
  return bytes.empty() ? LivePeer::png(r, g, b) : bytes;
}

std::string LoopbackCommunity::servePortrait(uint32_t uid, const std::string& drawn) {
  const std::string path = "/portrait/" + std::to_string(uid) + ".png";
  HttpResource portrait;
  portrait.body = picture("portrait-" + drawn + ".png", uint8_t(60 + uid % 7 * 25), uint8_t(90 + uid % 5 * 30),
                          uint8_t(140 + uid % 3 * 40));
  portrait.contentType = "image/png";
  http_.serveResource(path, portrait);
  return url(path);
}

LoopbackCommunity::LoopbackCommunity() = default;

LoopbackCommunity::~LoopbackCommunity() { stop(); }

bool LoopbackCommunity::start(const CommunityPorts& ports, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    stop();
    return false;
  };
  if (!http_.start(ports.http)) return fail("cannot listen on 127.0.0.1:" + std::to_string(ports.http));
  if (!frontend_.start(ports.frontend)) return fail("cannot listen on the front end's ports");
  relay_ = std::make_unique<ChannelRelay>(mediaProxy_);
  if (!mediaProxy_.start(ports.mediaTcp, ports.mediaUdp))
    return fail("cannot listen on the media proxy's ports");
  started_ = true;
  PeerMediaProxy proxy;
  proxy.ipv4 = mediaProxy_.address();
  for (uint16_t p : mediaProxy_.tcpPorts()) proxy.tcpPorts.push_back(p);
  for (uint16_t p : mediaProxy_.udpPorts()) proxy.udpPorts.push_back(p);

  // The statistics collectors take every report.
  for (const char* path : {"/p.php", "/c.gif", "/i.gif"}) http_.respond(path, HttpResponse::text(200, ""));
  giftConfig_ = std::make_unique<GiftConfigHttp>(http_);
  // The gifts of the version-4 list have drawn icons.
  for (const auto& [type, drawn] : std::initializer_list<std::pair<const char*, const char*>>{
           {"20", "rose"}, {"30", "car"}, {"7", "clap"}, {"12", "flower"}})
    giftConfig_->publish(std::string("/giftconfig/icons/") + type + ".png",
                         picture(std::string("gift-") + drawn + ".png", 230, 90, 90), "image/png");
  confirmEndpoint_ = std::make_unique<ConfirmEndpointHttp>(http_);
  accounts_ = std::make_unique<AccountFrontend>(frontend_);
  im_ = std::make_unique<ImFrontend>(frontend_, *accounts_);
  quns_ = std::make_unique<QunFrontend>(frontend_, *accounts_);
  directory_ = std::make_unique<DirectoryFrontend>(frontend_, *accounts_);
  channels_ = std::make_unique<ChannelFrontend>(frontend_);
  entertainment_ = std::make_unique<EntertainmentService>(frontend_);
  directoryHttp_ = std::make_unique<ChannelDirectoryHttp>(http_);
  installUsers();
  installChannels(proxy);
  for (auto& stage : stages_)
    if (!stage->start()) return fail("cannot open the stage speakers' voice and video encoders");
  installServices(proxy);
  return true;
}

void LoopbackCommunity::stop() {
  if (!started_) return;
  started_ = false;
  for (auto& stage : stages_) stage->stop();
  mediaProxy_.stop();
  frontend_.stop();
  http_.stop();
}

void LoopbackCommunity::installUsers() {
  const auto sessionUid = [this](uint64_t session) { return accounts_->sessionUid(session); };
  std::vector<uint32_t> accountUids;
  for (const auto& u : accounts()) accountUids.push_back(u.uid);
  for (const auto& u : users()) {
    // The accounts have portraits of their own; the crowd shares eight.
    const std::string portrait = servePortrait(u.uid, u.account.empty() ? std::to_string(1 + u.uid % 8) : u.account);

    if (!u.account.empty()) {
      // The account signs in with its name as password.
      PeerAccount account;
      account.username = u.account;
      account.digest = HashUtils::sha1HexString(u.account);
      account.uid = u.uid;
      account.passport = u.account;
      account.mobile = u.phone;
      accounts_->addAccount(account);
      // The IM user: the other accounts are his buddies, bob in the address-book group of demo.
      PeerImUser im;
      im.uid = u.uid;
      im.imid = kivoNumber(u.uid);
      im.nick = u.nick;
      std::vector<uint32_t> friends, contacts;
      for (uint32_t other : accountUids) {
        if (other == u.uid) continue;
        (u.uid == 10001 && other == 10003 ? contacts : friends).push_back(other);
      }
      im.groups = {{1, "我的好友", friends}};
      if (!contacts.empty()) im.groups.push_back({2, "通讯录好友", contacts});
      im_->addUser(im);
      // His profile, which follows each IM login: the homepage's header shows its gender and level.
      KvProtos::ImUserDetail profile;
      auto* info = profile.mutable_im_user_info();
      info->mutable_user_info()->set_uid(u.uid);
      info->mutable_user_info()->set_nick_name(u.nick);
      info->mutable_user_info()->set_gender(static_cast<KvProtos::Gender>(u.gender));
      info->set_signature(u.signature);
      info->set_experience(u.experience);
      info->set_imid(im.imid);
      im_->setProfile(u.uid, profile);
      entertainment_->setFreeProps(u.uid, u.uid == 10001
                                              ? std::map<std::string, std::string>{{"7", "3"}, {"12", "1"}}
                                              : std::map<std::string, std::string>{{"7", "1"}});
    } else {
      // The crowd in the IM service too, so that a search by Kivo number finds them by their names.
      PeerImUser im;
      im.uid = u.uid;
      im.imid = kivoNumber(u.uid);
      im.nick = u.nick;
      im_->addUser(im);
    }
    // The user directory: profiles, presence (on a phone), portraits, VIP and flowers.
    PeerDirectoryUser entry;
    entry.uid = u.uid;
    entry.imid = kivoNumber(u.uid);
    entry.nick = u.nick;
    entry.gender = u.gender;
    entry.signature = u.signature;
    entry.experience = u.experience;
    entry.presenceFollowsSignIns = !u.alwaysOnline;
    entry.platform = u.onPhone ? 2 : 1;  // 2: an iPhone client, 1: a PC client
    entry.portraitUrl = portrait;
    entry.vipGrade = u.vipGrade;
    entry.vipType = u.vipType;
    entry.channel = u.sid;
    if (u.uid == 10001) entry.flowers = 8;
    directory_->addUser(entry);
    // The channel service's card of the user, with his roles and, for the crowd, where he sits.
    PeerChannelUser card;
    card.uid = u.uid;
    card.nickname = u.nick;
    card.gender = u.gender;
    card.roles = u.roles;
    card.sid = u.sid;
    card.subsid = u.subsid;
    channels_->addUser(card);
  }
  entertainment_->setUidResolver(sessionUid);
  channels_->setUidLookup(sessionUid);
  channels_->room().setUidLookup(sessionUid);
}

void LoopbackCommunity::installChannels(const PeerMediaProxy& proxy) {
  // How many sit in each sub-channel: the crowd, and the speaker of a stage.
  std::map<uint32_t, uint32_t> seated;
  for (const auto& u : users())
    if (u.subsid) ++seated[u.subsid];
  std::map<uint32_t, uint32_t> online;
  std::vector<PeerDirectoryChannel> listed;
  size_t index = 0;
  for (const auto& c : channels()) {
    const std::string logo = c.hasLogo ? url("/logo/" + std::to_string(c.sid) + ".png") : "";
    // Eight logos, handed out in turn.
    if (c.hasLogo)
      directoryHttp_->addLogo("/logo/" + std::to_string(c.sid) + ".png",
                              picture("logo-" + std::to_string(1 + index % 8) + ".png",
                                      uint8_t(40 + c.sid % 9 * 24), uint8_t(120 + c.sid % 5 * 20), 200));
    ++index;
    listed.push_back({c.sid, c.asid, c.name, logo});
    if (c.stage) continue;
    PeerChannel channel;
    channel.sid = c.sid;
    channel.asid = c.asid;
    channel.name = c.name;
    channel.logo = logo;
    channel.entrySid = c.entrySid;
    channel.subs = c.subs;
    channel.apps = c.apps;
    channel.proxies = {proxy};
    channel.textChatType = 2;
    uint32_t total = 0;
    for (const auto& s : c.subs) total += seated[s.sid];
    online[c.sid] = total;
    channels_->addChannel(channel);
  }
  // The stages: the hall's own video on its stage, the Kivo stage and the folk house with their speakers.
  channels_->video().setVideoApp(
      1003, {9, std::nullopt, true, 0, {{proxy.ipv4, proxy.tcpPorts, proxy.udpPorts}}, 0});
  channels_->video().setLiveStart({0, 1001, 1003, std::string("9_kivo-live"), 500, 9, 1});
  // Broadcasts are bound to demo's own channel 2001; a binding moves it.
  channels_->video().setVideoRoom(0, 2001);
  installActivity();
  for (const auto& setup : {ScriptedStage::kivoStage(), folkStage()}) {
    auto stage = std::make_unique<ScriptedStage>(frontend_, *channels_, *relay_, proxy, setup);
    stage->install();
    // The speaker's profile in the user directory, for his homepage and the room: his name as the channel
    // shows it, and his portrait (the Kivo singer has his own, the others one of the crowd's).
    PeerDirectoryUser speaker;
    speaker.uid = setup.speakerUid;
    speaker.imid = kivoNumber(setup.speakerUid);
    speaker.nick = setup.speakerNick;
    speaker.gender = setup.speakerGender;
    speaker.channel = setup.sid;
    speaker.portraitUrl = servePortrait(
        setup.speakerUid,
        setup.speakerUid == ScriptedStage::kSpeakerUid ? "singer" : std::to_string(1 + setup.speakerUid % 8));
    directory_->addUser(speaker);
    // The stage's crowd sits in the channel itself beside the speaker.
    online[setup.sid] = seated[setup.stageSid] + 1;
    stages_.push_back(std::move(stage));
  }
  // The channel directory: the channels to search, demo's favourites and guilds with their online counts.
  auto& channelDirectory = channels_->directory();
  channelDirectory.setUidResolver([this](uint64_t session) { return accounts_->sessionUid(session); });
  channelDirectory.setChannels(listed);
  channelDirectory.setFavorites(10001, {listed.front()});
  channelDirectory.setGuilds(10001, {{2001, 201, "Kivo music", uint32_t(kOwner), 10, ""},
                                     {2002, 202, "Kivo talk", uint32_t(kMember), 3, ""}});
  directoryHttp_->setOnlineCounts(online);
}

void LoopbackCommunity::installActivity() {
  // The arena's sub-channels use the entertainment template, whose rooms ask for the channel's activity;
  // the activity is a contest whose page the room shows in its strip.
  for (uint32_t sub : {4002u, 4005u}) channels_->video().setTemplate(sub, KvProtos::TEMPLATE_TYPE_ENTERTAINMENT);
  entertainment_->setChannelActivity(4001, 1, url(kActivityPagePath), url(kActivityFullPagePath), "1");
  const std::string main = kActivityPagePath;
  // Its call into the application: "objc://actContent/" and the text to show, percent-encoded UTF-8.
  const std::string rules = "objc://actContent/" + percentEncoded("每晚八点开擂，得票最多的歌手获胜。");
  const std::string line = "<p style=\"margin:4px 8px\">";
  const std::string contest = line + "<b>擂台赛</b> 第3轮 · 红方 12 票 : 蓝方 9 票</p>" + line + "<a href=\"" + rules +
                              "\">活动规则</a> <a href=\"" + main + "?view=ranking\">排行榜</a></p>";
  const std::string ranking = line + "<b>排行榜</b> 1. Singer 12 票 · 2. Folk 9 票</p>" + line + "<a href=\"" + main +
                              "\">返回</a></p>";
  // The ranking is the same address with a query, so that it measures as the page does.
  auto page = [contest, ranking](const HttpRequest& request) {
    const auto view = request.queryParams.find("view");
    const bool ranked = view != request.queryParams.end() && view->second == "ranking";
    return HttpResponse::text(200,
                              "<html><head><title>擂台赛</title></head><body style=\"margin:0;background:#fff3e0\">" +
                                  (ranked ? ranking : contest) + "</body></html>",
                              "text/html; charset=utf-8");
  };
  http_.route("GET", kActivityPagePath, page);
  http_.route("GET", kActivityFullPagePath, page);
}

void LoopbackCommunity::installServices(const PeerMediaProxy& proxy) {
  // A standing community notice with a picture: every signed-in client shows it beside its welcome notice.
  HttpResource newsPicture;
  newsPicture.body = picture("kivo-news.png", 90, 140, 200);
  newsPicture.contentType = "image/png";
  http_.serveResource("/community/kivo-news.png", newsPicture);
  im_->addSignInNotice(9001,
                       "<platform>all</platform><from_version>0.0.1</from_version><title>Kivo news</title>"
                       "<content><message>Welcome to the loopback service [zqimg]" +
                           url("/community/kivo-news.png") + "[/zqimg]</message></content>");
  // Groups: the three accounts share one group; "bob" owns one that needs approval.
  quns_->addQun(
      {5001, 880001, "Kivo fans", 10001, "demo", url("/qunlogo/5001.png"), 0, {10001, 10002, 10003}});
  quns_->addQun({5002, 880002, "Bob's corner", 10003, "bob", url("/qunlogo/5002.png"), 1, {10003}});
  // The shared group talked before anybody signed in: each member finds what the others wrote.
  const auto talkedAt = static_cast<uint32_t>(platform::Clock::current().nowSeconds()) - 3600;
  quns_->addStoredMessage(5001, 10002, "alice", "大家好！今晚八点 1101 有新歌 /{wx", talkedAt);
  quns_->addStoredMessage(5001, 10003, "bob", "收到，我会准时去听", talkedAt + 120);
  quns_->addStoredMessage(5001, 10001, "demo", "我唱第一首，记得送花", talkedAt + 300);
  qunHttp_ = std::make_unique<QunHttp>(http_);
  qunHttp_->addLogo("/qunlogo/5001.png", picture("qunlogo-1.png", 230, 150, 60));
  qunHttp_->addLogo("/qunlogo/5002.png", picture("qunlogo-2.png", 120, 200, 120));

  // Calls between signed-in clients, whose lines name the media proxy; the phone book, where alice and
  // bob have bound numbers that demo's contacts can match.
  calls_ = std::make_unique<CallFrontend>(frontend_, *accounts_);
  calls_->setProxies({{proxy.ipv4, proxy.tcpPorts, proxy.udpPorts, 0}});
  phoneBook_ = std::make_unique<PhoneBookFrontend>(frontend_, *accounts_);
  for (const auto& u : accounts())
    if (!u.phone.empty()) phoneBook_->bindNumber(u.uid, u.phone);

  // A small VIP face catalogue whose face files are enciphered under the VIP key.
  const std::string vipKey = "kivo-vip-key";
  directoryHttp_->setVipCatalogue(
      "1",
      {{"Kivo",
        {{"101", "[vf101]", "Hello", picture("vipface-hello.png", 250, 200, 60), "face-101"},
         {"102", "[vf102]", "Bye", picture("vipface-bye.png", 120, 180, 250), "face-102"}}}},
      vipKey);
  PeerClientConfig clientConfig;
  clientConfig.vipEmotionKey = vipKey;
  clientConfig.vipEmotionProxies = {http_.baseUrl() + "/vipface/proxy"};
  // The photo gallery: its list and upload addresses go out with the client configuration.
  gallery_ = std::make_unique<GalleryHttp>(http_);
  gallery_->acceptTicket("kivo-gallery-ticket");
  directory_->setTicket(1, "kivo-gallery-ticket", 3600, std::nullopt);
  clientConfig.galleryUpload = {gallery_->uploadUrl()};
  clientConfig.galleryDownload = {gallery_->listUrl()};
  // Own album pictures and portraits; the own profile follows each IM login.
  profileHttp_ = std::make_unique<ProfileHttp>(http_);
  im_->setProfileAfterLogin(true);
  // The album lists follow the uploads and removals, as the service's own do.
  profileHttp_->setAlbumListener(
      [directory = directory_.get()](uint32_t uid, int32_t picture) { directory->addAlbumPicture(uid, picture); });
  im_->setPictureRemovedListener(
      [directory = directory_.get()](uint32_t uid, int32_t picture) { directory->removeAlbumPicture(uid, picture); });
  // Portraits, group logos and IM pictures are fetched through the image download proxy (the portrait
  // proxy is its directory's download_portrait.php), IM voice messages through the voice download proxy;
  // both fetch only from this service's own HTTP peer. Voice messages go up to the attachment server's
  // voice upload, which is its own proxy as the picture upload is.
  imageProxy_ = std::make_unique<ImageProxyHttp>(http_);
  PeerProxyLists proxyLists;
  proxyLists.imageDownload = {imageProxy_->downloadProxyUrl()};
  proxyLists.voiceDownload = {imageProxy_->voiceDownloadProxyUrl()};
  proxyLists.voiceUpload = {qunHttp_->voiceUploadUrl()};
  proxyLists.pictureDownload = {gallery_->albumProxyUrl()};
  proxyLists.pictureUpload = {profileHttp_->albumUploadUrl()};
  proxyLists.imageUpload = {profileHttp_->imageUploadProxyUrl()};
  accounts_->setProxyLists(proxyLists);
  const auto& numbers = registrationNumbers();
  clientConfig.cmcc = numbers[0];
  clientConfig.unicom = numbers[1];
  clientConfig.ctl = numbers[2];
  accounts_->setClientConfig(clientConfig);
  // The shell's services: the version file, feedback posts, the notice page and the About screen's
  // statement page.
  shellHttp_ = std::make_unique<ShellHttp>(http_);
  shellHttp_->addPage("/notice/declare.html");
  // The account service's web registration page, which the client opens where one-key registration
  // cannot serve; its accounts sign in as any other.
  registration_ = std::make_unique<RegistrationHttp>(
      http_, [accounts = accounts_.get()](const std::string& username, const std::string& password) {
        return accounts->registerAccount(username, password);
      });
  // The plug-in web service: two plug-ins, one enabled with a published outline and its content page, with
  // pictures of known sizes: the logos 80 by 80, the preview 600 by 300, a content picture 1200 by 800, one
  // that takes 3 s and one that is missing. The pictures are the drawn ones of pictures/plugin/ (a plain
  // picture of the same size where one is missing).
  plugins_ = std::make_unique<PluginHttp>(http_);
  const auto pluginPicture = [](const std::string& name, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    std::string bytes = readFile(picturesDirectory() + "/plugin/" + name);
    return bytes.empty() ? PluginHttp::picture(width, height, r, g, b) : bytes;
  };
  plugins_->addPicture("news-logo.png", pluginPicture("news-logo.png", 80, 80, 60, 150, 230));
  plugins_->addPicture("news-1.png", pluginPicture("news-1.png", 600, 300, 230, 120, 40));
  plugins_->addPicture("jokes-logo.png", pluginPicture("jokes-logo.png", 80, 80, 240, 190, 40));
  plugins_->addPicture("news-hall.png", pluginPicture("news-hall.png", 1200, 800, 90, 170, 90));
  plugins_->addPicture("news-slow.png", pluginPicture("news-slow.png", 600, 600, 150, 90, 200), 3000);
  plugins_->addPicture("news-missing.png", "", 0, 404);
  plugins_->setPlugin(
      {7, "Kivo news", plugins_->pictureUrl("news-logo.png"), "News of the Kivo community", 1, 300});
  plugins_->setPlugin({9, "Daily jokes", plugins_->pictureUrl("jokes-logo.png"), "One joke a day", 0, 600});
  PeerPluginItem newsPreview{1, "Welcome", plugins_->pictureUrl("news-1.png"), "to Kivo news", 3};
  plugins_->publish(7, {101, "Welcome to Kivo news", 1, 1, "2026-01-01", newsPreview});
  plugins_->setContent(
      101, {newsPreview,
            {2, "The hall", plugins_->pictureUrl("news-hall.png"), "Join the Kivo hall, channel 88", 0},
            {3, "Stage", plugins_->pictureUrl("news-slow.png"), "Live on the stage", 0},
            {4, "Archive", plugins_->pictureUrl("news-missing.png"), "From the archive", 0}});
  // The outside social networks' open platforms.
  tencentWeibo_ = std::make_unique<TencentWeiboPlatform>(http_);
  sinaWeibo_ = std::make_unique<SinaWeiboPlatform>(http_);
  qzone_ = std::make_unique<QZonePlatform>(http_);
  renren_ = std::make_unique<RenrenPlatform>(http_);
  // What the channel service tells a client who enters a sub-channel: flowers are on there, and his
  // flowers (three ready, one more a minute, at most five).
  const auto entered = [this](const KvProtos::KvProto&, FrontendSession& session) {
    const uint32_t subsid = channels_->placeOf(session.id()).second;
    if (subsid == 0) return;
    std::vector<KvProtos::KvProto> out;
    KvProtos::KvProto flowers;
    flowers.set_type(KvProtos::KvProto::FLOWER_CHANNEL_CONFIG_NOTIFY);
    flowers.mutable_flower_channel_config_notify()->set_subsid(subsid);
    flowers.mutable_flower_channel_config_notify()->set_enabled(true);
    out.push_back(flowers);
    KvProtos::KvProto own;
    own.set_type(KvProtos::KvProto::FLOWER_CONFIG_NOTIFY);
    own.mutable_flower_config_notify()->set_ready_count(3);
    own.mutable_flower_config_notify()->set_grow_period(60);
    own.mutable_flower_config_notify()->set_max_count(5);
    out.push_back(own);
    // The entertainment sub-channels run version 4 of the entertainment application: whoever enters one is
    // told where the props configuration is and that the application is on, so its gift list is the
    // configured gifts.
    if (isEntertainment(subsid)) {
      KvProtos::KvProto config;
      config.set_type(KvProtos::KvProto::PROPS_CONFIG_NOTIFY);
      auto* urls = config.mutable_props_config_notify();
      urls->set_v4_url(url(GiftConfigHttp::kV4Path));
      urls->set_normal_url(url(GiftConfigHttp::kNormalPath));
      urls->set_special_url(url(GiftConfigHttp::kSpecialPath));
      urls->set_free_url(url(GiftConfigHttp::kFreePath));
      out.push_back(config);
      KvProtos::KvProto app;
      app.set_type(KvProtos::KvProto::APP_ADDED_NOTIFY);
      app.mutable_app_added_notify()->set_app_type(KvProtos::APP_TYPE_ENTERTAINMENT);
      out.push_back(app);
    }
    session.sendBatch(out);
  };
  for (uint32_t subsid : {1002u, ScriptedStage::kStageSid})
    channels_->video().setTemplate(subsid, KvProtos::TEMPLATE_TYPE_ENTERTAINMENT);
  channels_->video().setAppVersion(KvProtos::APP_TYPE_ENTERTAINMENT, 4);
  frontend_.alsoOnType(KvProtos::KvProto::JOIN_SESSION_REQ, entered);
  frontend_.alsoOnType(KvProtos::KvProto::VISIT_SUBSESSION, entered);

  // The coin shop's product list.
  productList_ = std::make_unique<ProductListHttp>(http_);
  // The social service keeps each signed-in user's bound outside accounts.
  socialShare_ = std::make_unique<SocialShareService>(frontend_);
  socialShare_->setUidLookup([this](uint64_t session) { return accounts_->sessionUid(session); });
}

}  // namespace kivotest
