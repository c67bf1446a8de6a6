/*
 * The screen gathers an offer, a pay type and the account balance, then passes the choice on to
 * the confirmation screen. Loading starts two independent requests, one for the offer file and one
 * for the balance, and each answer updates a field and reloads the table. The offer answer fills
 * the full offer list and enables the button, while a second list sets how many offer rows are
 * visible. Row taps change the pay type or the chosen offer, and the button turns the chosen offer
 * into a product.
 */
#include "ui/shop/VIPRechargeViewController.h"

#include <pugixml.hpp>

#include "platform/core/Log.h"
#include "service/account/core/AuthModel.h"
#include "service/shop/DecimalNumber.h"
#include "service/shop/ShopModel.h"
#include "service/statistics/StatisticModel.h"
#include "ui/shop/KNZhifuRechargeCells.h"
#include "ui/shop/ShopScreenKit.h"
#include "ui/shop/VIPRechargeConfirmViewController.h"
#include "ui/shop/VipConfig.h"
#include "ui/widgets/MessageBox.h"
#include "utils/http/HttpQueue.h"

VIPRechargeViewController::VIPRechargeViewController() = default;

VIPRechargeViewController::~VIPRechargeViewController() {
  // The table keeps plain links to this screen and is also held by the view tree, so the links are
  // cut before the screen's members go away.
  if (VIPRechargeView_) {
    VIPRechargeView_->setDataSource(nullptr);
    VIPRechargeView_->setDelegate(nullptr);
  }
}

void VIPRechargeViewController::loadView() {
  auto root = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 416));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  setView(root);
}

// Reads the kivovip children of the first product element under the root, in file order.
// Unparsable text, a missing root or a missing product all end in an empty list, which the caller
// treats as a failure.
std::vector<platform::Value::Dictionary> VIPRechargeViewController::parserXML(const std::string& text) {
  std::vector<platform::Value::Dictionary> offers;
  pugi::xml_document document;
  if (!document.load_buffer(text.data(), text.size())) return offers;
  const pugi::xml_node product = document.document_element().child("product");
  for (pugi::xml_node offer : product.children("kivovip")) {
    const pugi::xml_attribute name = offer.attribute("name"), money = offer.attribute("money"),
                              days = offer.attribute("vip_days"), id = offer.attribute("id");
    // An entry lacking one of the four attributes is dropped and the others are kept. The test is
    // for presence, so an attribute with an empty value still passes.
    if (!name || !money || !days || !id) continue;
    // The keys differ from the file's attribute names: vip_days is stored as vipDays and id as
    // vipId. onSureClicked and offerName look offers up by these stored keys, so a renamed key
    // would silently read as empty text.
    offers.push_back({{"name", platform::Value(name.value())},
                      {"money", platform::Value(money.value())},
                      {"vipDays", platform::Value(days.value())},
                      {"vipId", platform::Value(id.value())}});
  }
  return offers;
}

// The download's answer uses the button and the table, both created further down, so it has to
// arrive after this method has built them.
void VIPRechargeViewController::viewDidLoad() {
  // 1. The offer file.
  downloadVIPInfo();
  // 2. Texts, the button and the table.
  sectionTitleArray_ = {"", "请选择支付方式", "请选择购买时长"};
  // Placeholder for the balance row until the query answers; success and failure both replace it.
  balance_ = "正在查询余额";
  confirmButton_ = shopui::makeBarButton("下一步");
  confirmButton_->addTarget(this, platform::Selector("onSureClicked", [this] { onSureClicked(); }),
                            platform::ControlEventTouchUpInside);
  // Stays disabled until offerAnswer has at least one offer, since there is nothing to confirm
  // before that.
  confirmButton_->setEnabled(false);
  shopui::setRightItem(*this, confirmButton_);
  shopui::setTitleView(*this, "会员支付");
  VIPRechargeView_ = std::make_shared<platform::TableView>(view()->bounds(), platform::TableViewStyle::Grouped);
  VIPRechargeView_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  VIPRechargeView_->setDataSource(this);
  VIPRechargeView_->setDelegate(this);
  view()->addSubview(VIPRechargeView_);
  // 3. The balance.
  std::weak_ptr<platform::ViewController> weak = sharedController();
  // Sent after the table exists because both callbacks reload it. They hold the screen weakly: if
  // it was closed meanwhile, lock gives null and the answer is dropped. A balance of 12.5 is shown
  // as "12.50 Kv币".
  ShopModel::sharedObject().queryBalanceForUser(
      AuthModel::sharedObject().myUid(),
      [weak](int64_t, const DecimalNumber& balance) {
        auto self = std::static_pointer_cast<VIPRechargeViewController>(weak.lock());
        if (!self) return;
        self->balance_ = shopui::format("%.2f Kv币", shopui::toDouble(balance));
        self->VIPRechargeView_->reloadData();
      },
      [weak](const platform::Error&) {
        auto self = std::static_pointer_cast<VIPRechargeViewController>(weak.lock());
        if (!self) return;
        self->balance_ = "获取Kv币余额失败";
        self->VIPRechargeView_->reloadData();
      });
  // 4. The pay types.
  payArray_ = {"支付宝", "银联支付(支持储蓄、信用卡)"};
  // The pay type is the row number in payArray_ and is passed unchanged to the confirmation
  // screen, whose method names must keep the same order.
  payType_ = 0;
  payNumberSelectedIndex_ = 0;
  VIPRechargeView_->reloadData();
}

void VIPRechargeViewController::downloadVIPInfo() {
  const std::string url = VipConfig::current().downloadHost + VipConfig::kOfferFilePath;
  std::weak_ptr<platform::ViewController> weak = sharedController();
  HttpQueue::sharedObject().addGetTask(
      [url](const std::shared_ptr<HttpGet>& get) { get->getForUrl(url); },
      [weak](const HttpResponseOpt& response, const HttpDataOpt& data, const HttpErrorOpt&) {
        auto self = std::static_pointer_cast<VIPRechargeViewController>(weak.lock());
        if (!self) return;
        self->offerAnswer(response ? response->statusCode : 0,
                          data ? std::string(data->begin(), data->end()) : std::string());
      });
}

void VIPRechargeViewController::offerAnswer(int status, const std::string& body) {
  // A file without a complete offer has nothing to sell: it counts as a failed download.
  std::vector<platform::Value::Dictionary> offers;
  // The body is parsed for status 200 alone, so an error page can never be taken for an offer
  // file.
  if (status == 200) offers = parserXML(body);
  if (offers.empty()) {
    MessageBox::error("获取不到优惠列表,请重试一次");
    return;
  }
  confirmButton_->setEnabled(true);
  VIPArray_ = std::move(offers);
  // Starts collapsed, with one visible row whatever the number of offers. The index is reset along
  // with the list so that it cannot point past the end of a shorter one.
  testArray_ = {VIPArray_.front()};
  payNumberSelectedIndex_ = 0;
  VIPRechargeView_->reloadData();
}

void VIPRechargeViewController::setEnteranceType(uint32_t type) { StatisticModel::sharedObject().statJoinVIPPage(type); }

int VIPRechargeViewController::numberOfRowsInSection(platform::TableView&, int section) {
  switch (section) {
    case 0: return 2;
    case 1: return static_cast<int>(payArray_.size());
    // Counts the visible offers, not the loaded ones: 0 before the download, 1 when collapsed and
    // the full number when expanded.
    case 2: return static_cast<int>(testArray_.size());
    default: return 0;
  }
}

// Returns empty text for an index outside the list or an offer without a name, so a row can always
// be drawn.
std::string VIPRechargeViewController::offerName(size_t index) const {
  if (index >= VIPArray_.size()) return "";
  auto found = VIPArray_[index].find("name");
  return found == VIPArray_[index].end() ? "" : found->second.asString();
}

std::shared_ptr<platform::TableViewCell> VIPRechargeViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
  if (indexPath.section == 0) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("accountCell");
    if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "accountCell");
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    cell->textLabel()->setFont(shopui::rowFont());
    cell->textLabel()->setText(indexPath.row == 0 ? "帐户 : " + AuthModel::sharedObject().passport().value_or("")
                                                  : "余额 : " + balance_);
    return cell;
  }
  // The cast gives null both when no cell is waiting for reuse and when the cell is of another
  // type; a new one is made in either case.
  auto cell = std::dynamic_pointer_cast<KNZhifuRechargeTypeCell>(tableView.dequeueReusableCellWithIdentifier("paymentCell"));
  if (!cell) cell = std::make_shared<KNZhifuRechargeTypeCell>("paymentCell");
  if (indexPath.section == 1) {
    cell->textLabel()->setText(payArray_.at(static_cast<size_t>(indexPath.row)));
    // Exactly the row whose number equals the pay type carries the choice mark, which is why a tap
    // has to be followed by a reload to move it.
    cell->setSelectStatus(KNZhifuRechargeTypeCell::kChoiceMark, static_cast<uint32_t>(indexPath.row) == payType_);
    return cell;
  }
  // Size 1 means collapsed, and a list with a single offer therefore always counts as collapsed.
  // The collapsed row shows the chosen offer, not the first: with index 2 chosen, row 0 reads the
  // name of offer 2. When expanded, row r shows offer r.
  const bool collapsed = testArray_.size() == 1;
  cell->textLabel()->setText(offerName(collapsed ? payNumberSelectedIndex_ : static_cast<size_t>(indexPath.row)));
  // Row 0 carries the expand mark, on while the list is open. The other rows clear theirs because
  // a reused cell may still have a mark from an earlier row.
  if (indexPath.row == 0)
    cell->setSelectStatus(KNZhifuRechargeTypeCell::kExpandMark, !collapsed);
  else
    cell->clearMark();
  return cell;
}

std::string VIPRechargeViewController::titleForHeaderInSection(platform::TableView&, int section) {
  return section >= 0 && static_cast<size_t>(section) < sectionTitleArray_.size() ? sectionTitleArray_[section] : "";
}

std::optional<platform::IndexPath> VIPRechargeViewController::willSelectRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& indexPath) {
  // Returning no path refuses the selection, so the account and balance rows never reach
  // didSelectRowAtIndexPath.
  if (indexPath.section == 0) return std::nullopt;
  return indexPath;
}

void VIPRechargeViewController::didSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) {
  if (indexPath.section == 1) {
    payType_ = static_cast<uint32_t>(indexPath.row);
  } else if (indexPath.section == 2) {
    // The tapped row number doubles as the index into VIPArray_, which holds because visible rows
    // keep the order of that list.
    payNumberSelectedIndex_ = static_cast<uint32_t>(indexPath.row);
    const size_t n = VIPArray_.size();
    std::vector<platform::IndexPath> rows;
    // Lists every offer row but the first, which stays in place through both changes. With three
    // offers these are rows 1 and 2 of section 2; with one offer the list is empty.
    for (size_t r = 1; r < n; ++r) rows.push_back({2, static_cast<int>(r)});
    VIPRechargeView_->beginUpdates();
    // The visible list must grow or shrink by exactly the rows announced to the table, between
    // beginUpdates and endUpdates. With three offers, opening takes it from 1 to 3 entries and
    // inserts two rows; closing takes it back to 1 and deletes the same two.
    if (testArray_.size() == 1) {
      for (size_t i = 1; i < n; ++i) testArray_.push_back(VIPArray_[i]);
      VIPRechargeView_->insertRowsAtIndexPaths(rows, platform::TableViewRowAnimation::Fade);
    } else {
      testArray_.resize(1);
      VIPRechargeView_->deleteRowsAtIndexPaths(rows, platform::TableViewRowAnimation::Fade);
    }
    VIPRechargeView_->endUpdates();
  }
  // Needed in both sections: it redraws the choice mark after a pay type tap, and the name and
  // expand mark of row 0 after an offer tap.
  VIPRechargeView_->reloadData();
  // A reload leaves no row chosen on screen: the marks show the choice.
  if (auto selected = VIPRechargeView_->indexPathForSelectedRow()) VIPRechargeView_->deselectRowAtIndexPath(*selected, false);
}

void VIPRechargeViewController::onSureClicked() {
  // Also covers the empty list, where index 0 is already out of range.
  if (payNumberSelectedIndex_ >= VIPArray_.size()) return;
  const auto& offer = VIPArray_[payNumberSelectedIndex_];
  // A key missing from the offer gives empty text instead of an error. The lambda refers to the
  // offer inside VIPArray_, so the list must not change while it is in use.
  auto text = [&offer](const char* key) {
    auto found = offer.find(key);
    return found == offer.end() ? std::string() : found->second.asString();
  };
  // A fresh product is built on each tap, so the confirmation screen owns its data and a later
  // change of offer here does not reach it. The price is made from the offer's text directly,
  // without passing through a double.
  auto product = std::make_shared<ShopProductInfo>();
  product->setCurrencyCode("RMB");
  product->setName(text("name"));
  product->setPrice(DecimalNumber::fromString(text("money")));
  product->setProductId(text("vipId"));
  shopui::push(std::make_shared<VIPRechargeConfirmViewController>(product, payType_));
}
