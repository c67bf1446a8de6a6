/*
 * Lists the channels the user owns and binds the chosen one as his live channel. Opening the
 * screen sends two requests, one for the channels and one for the present binding, and their
 * answers arrive as notifications that reload the table. A tap merely sends the bind request; the
 * tick moves once a successful answer is back. The bound channel lives in the user defaults under
 * a key for each user, and rows draw their tick from there, so an answer is stored before the
 * table is reloaded.
 */
#include "ui/live/BindLiveChannelViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "service/channel/ChannelCategoryModel.h"
#include "service/channel/ChannelDirectoryNotifications.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelVideoNotifications.h"
#include "service/im/model/ImModel.h"
#include "ui/live/CustomTableViewCell.h"
#include "ui/live/LiveEntryLayouts.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"

using platform::Rect;

BindLiveChannelViewController::BindLiveChannelViewController() { registerLiveEntryLayouts(); }

BindLiveChannelViewController::~BindLiveChannelViewController() { detach(); }

// Shared by the destructor and viewDidUnload, and harmless when run twice: the table may already
// be gone by the second time, hence the null check.
void BindLiveChannelViewController::detach() {
  if (tableInViewController) {
    tableInViewController->setDelegate(nullptr);
    tableInViewController->setDataSource(nullptr);
  }
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// Gives each user his own stored binding on the same device. While no user info is at hand the uid
// counts as 0.
std::string BindLiveChannelViewController::boundChannelKey() {
  uint32_t uid = 0;
  if (auto im = ImModel::sharedObject(); im && im->myInfo()) uid = im->myInfo()->uid().value_or(0);
  std::string key = kBindChannelKeyFormat;
  // The format must contain %d, since replace throws if find comes back empty-handed. The uid is
  // written as a signed number, as %d would: 3000000000 becomes -1294967296. Changing this would
  // lose sight of bindings stored under such keys.
  key.replace(key.find("%d"), 2, std::to_string(static_cast<int32_t>(uid)));
  return key;
}

int64_t BindLiveChannelViewController::boundChannel() {
  return platform::UserDefaults::standard().integerForKey(boundChannelKey());
}

void BindLiveChannelViewController::storeBoundChannel(int64_t topSid) {
  platform::UserDefaults::standard().setInteger(boundChannelKey(), topSid);
}

void BindLiveChannelViewController::viewDidLoad() {
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(
      platform::Bundle::mainBundle().localizedStringForKey("bind_live_channel", "", "text"));
  if (tableInViewController) {
    tableInViewController->layer().cornerRadius = 5;
    tableInViewController->setDataSource(this);
    tableInViewController->setDelegate(this);
  }
  // Observers go in before the two queries below, so an answer given at once is not missed.
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kMyChannelListReadNotification, [this](const platform::Notification&) { myChannelListReaded(); });
  center.addObserver(this, kBindVideoRoomResultNotification,
                     [this](const platform::Notification& n) { bindVideoRoomResultNotification(n.userInfo); });
  center.addObserver(this, kQueryVideoRoomResultNotification,
                     [this](const platform::Notification& n) { queryVideoRoomResultNotification(n.userInfo); });
  auto& category = ChannelCategoryModel::sharedObject();
  category.queryMyGuild();
  ChannelModel::sharedObject().queryVideoRoom();
  // Channels the model already holds are shown straight away, so the indicator runs just when
  // there is nothing to list. The answer to the binding query stops it.
  if (queryIndicator && category.myOwnChannels().empty()) {
    queryIndicator->setHidden(false);
    queryIndicator->startAnimating();
  }
}

void BindLiveChannelViewController::viewDidUnload() {
  // Must precede the resets, as it needs the table pointer to clear the table's links to this
  // object.
  detach();
  tableInViewController.reset();
  queryIndicator.reset();
}

// Counts the shared model's list at the moment of asking; no copy is kept here, which is why the
// row methods check the index again.
int BindLiveChannelViewController::numberOfRowsInSection(platform::TableView&, int) {
  return static_cast<int>(ChannelCategoryModel::sharedObject().myOwnChannels().size());
}

std::shared_ptr<platform::TableViewCell> BindLiveChannelViewController::cellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
  // A new cell for each row, so no image or button of another channel can be left on it.
  auto cell = std::make_shared<CustomTableViewCell>(platform::TableViewCellStyle::Subtitle, kCellIdentifier);
  const auto channels = ChannelCategoryModel::sharedObject().myOwnChannels();
  const int rows = static_cast<int>(channels.size());
  // A row past the end or a null entry gives a blank cell instead of a bad access.
  if (path.row < 0 || path.row >= rows || !channels[path.row]) return cell;
  const auto& channel = *channels[path.row];
  const int32_t sid = channel.sid().value_or(0);
  cell->textLabel()->setText(channel.desc().value_or(""));
  cell->detailTextLabel()->setText("ID：" + std::to_string(sid));

  // Only the row button takes touches.
  const auto subviews = cell->subviews();
  // Walks a copy, because removeFromSuperview changes the cell's own list during the loop. The
  // cell's own images and buttons make way for those added below; the labels stay but let touches
  // through.
  for (const auto& sub : subviews) {
    if (dynamic_cast<platform::ImageView*>(sub.get()) || dynamic_cast<platform::Button*>(sub.get()))
      sub->removeFromSuperview();
    else
      sub->setUserInteractionEnabled(false);
  }

  // The images depend on the row's place and on the number of rows, so a change in the list's
  // length calls for a full reload.
  const BindRowImages images = bindRowImages(path.row, rows);
  auto background = std::make_shared<platform::ImageView>(Rect(0, 0, 300, kRowHeight));
  if (auto image = platform::imageNamed(images.background)) background->setImage(image->stretchableImage(12, 12));
  // Index 0 puts it behind the labels.
  cell->insertSubviewAtIndex(background, 0);

  auto check = std::make_shared<platform::ImageView>(Rect(264, 10, 25, 25));
  // Compares with the stored binding, so the tick shows the last answer received, not the last
  // tap.
  check->setImage(platform::imageNamed(sid == boundChannel() ? kCheckedImage : kUncheckedImage));
  cell->addSubview(check);

  if (images.separator) {
    auto line = std::make_shared<platform::ImageView>(Rect(1, 43, 298, 1));
    line->setImage(platform::imageNamed(kSeparatorImage));
    cell->addSubview(line);
  }

  auto button = std::make_shared<platform::Button>(Rect(0, 0, 300, kRowHeight));
  button->setTag(sid);
  if (auto image = platform::imageNamed(images.highlighted))
    button->setBackgroundImage(image->stretchableImage(12, 12), platform::ControlStateHighlighted);
  // Takes the sid by value, so a tap binds the channel drawn in this row even if the model's list
  // has changed since. The button lies on top of the row and receives its touches.
  button->addTarget(this, platform::Selector("selectOneChannel:", [this, sid] { selectOneChannel(sid); }),
                    platform::ControlEventTouchUpInside);
  cell->addSubview(button);

  // The button's highlighted image shows the press, so the table's own selection look is turned
  // off.
  cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  cell->setClipsToBounds(true);
  return cell;
}

// Binds the channel when a selection reaches the table itself, then returns nothing so that the
// row is never left selected.
std::optional<platform::IndexPath> BindLiveChannelViewController::willSelectRowAtIndexPath(platform::TableView&,
                                                                                          const platform::IndexPath& path) {
  const auto channels = ChannelCategoryModel::sharedObject().myOwnChannels();
  if (path.row >= 0 && path.row < static_cast<int>(channels.size()) && channels[path.row])
    selectOneChannel(channels[path.row]->sid().value_or(0));
  return std::nullopt;
}

// Sends the request and changes nothing here; the tick and the message wait for
// bindVideoRoomResultNotification. The cast back to unsigned restores large ids: -1294967296
// becomes 3000000000 again.
void BindLiveChannelViewController::selectOneChannel(int32_t sid) {
  ChannelModel::sharedObject().bindVideoRoom(static_cast<uint32_t>(sid));
}

void BindLiveChannelViewController::myChannelListReaded() {
  if (tableInViewController) tableInViewController->reloadData();
}

void BindLiveChannelViewController::queryVideoRoomResultNotification(const platform::Value& info) {
  // Stops on failure too, so the indicator does not run on after a refused query.
  if (queryIndicator) queryIndicator->stopAnimating();
  // A missing result reads as -1 and counts as failure, which leaves the stored binding and its
  // tick alone without a message.
  if (info[kQueryVideoRoomResultParamResult].asInt(-1) != 0) return;
  storeBoundChannel(info[kQueryVideoRoomResultParamTopSid].asInt());
  if (tableInViewController) tableInViewController->reloadData();
}

void BindLiveChannelViewController::bindVideoRoomResultNotification(const platform::Value& info) {
  // On failure, or when the result is missing, the former binding stays stored and ticked, and the
  // user is told.
  if (info[kBindVideoRoomResultParamResult].asInt(-1) != 0) {
    MessageBox::error(kBindFailedText);
    return;
  }
  // Stores the channel named in the answer rather than the one tapped, and does so before the
  // reload because the rows read it back.
  storeBoundChannel(info[kBindVideoRoomResultParamTopSid].asInt());
  if (tableInViewController) tableInViewController->reloadData();
  MessageBox::show(kBoundText);
}
