#!/usr/bin/python3
"""Paying and sharing as a person does on the display page: kivo-peers on free ports, demo's kivo process
with a home of its own, its page in headless Chromium.

usage: app_pay_share_test.py KIVO_PEERS_EXECUTABLE KIVO_EXECUTABLE

Demo logs in. From his information screen he recharges 10 Kv coins with Alipay (the recharge screen, its
confirmation, the gateway's pay page and its "确认支付" link) and comes back to his balance grown from 100.00
to 110.00; then he buys a month of VIP the same way, and his information screen offers to renew ("续费")
while his homepage shows the VIP members' daily sign-in row. Then he shares: on the broadcast screen (a
landscape one) he calls friends through Sina Weibo, binds it on the network's login page, comes back to the
turned broadcast screen and sends the live invitation ("邀请已发送"); and in the hall's room he opens the
channel's share screen, binds Tencent Weibo from it and shares to both networks ("分享成功"), after which the
share screen closes on the room.
"""
import os
import sys
import tempfile
import time

from selenium.webdriver.common.action_chains import ActionChains

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_session  # noqa: E402
from app_session import Failure, tap_for, wait_for  # noqa: E402

# Points of the portrait screen.
BAR_RIGHT = (290, 42)  # a bar's right button: 下一步, 确定, 确认, 分享
BAR_LEFT = (28, 42)  # the back button
LEVEL_ROW = (120, 228)  # the homepage's row under the name: my information
RECHARGE_BUTTON = (268, 353)  # 充值, beside the Kv coins
VIP_BUTTON = (268, 449)  # 开通会员, once the information screen is scrolled to its end
PAY_LINK = (40, 130)  # the pay page's "确认支付"
LIVE_TAB = (53, 455)
CHANNEL_SEARCH = (160, 42)
GUIDE = (160, 300)
ROOM_MENU = (280, 42)
SHARE_CHANNEL = (273, 132)  # 分享频道 in the room's menu
TENCENT_TARGET = (58, 203)  # the share screen's second network
LOGIN_APPROVE = (22, 157)  # the network's login page: 授权
# Points of the landscape broadcast screen.
BROADCAST_BUTTON = (279, 42)  # 我要直播, the live hall's right bar button (portrait)
CALL_FRIENDS = (398, 19)  # 召集
SINA_INVITE = (141, 141)  # the call-friend panel's first network
CLOSE_BROADCAST = (452, 20)  # 关闭
LOGIN_APPROVE_BAR_HIDDEN = (26, 136)  # 授权, the status bar hidden as the broadcast screen left it


# How coloured a grey icon is at most: the mean spread of its pixels' channels.
GREY_AT_MOST = 12


def colour_of(page, centre):
    """The mean spread between the largest and the smallest channel of the pixels of the 20-point square
    around a point of the page's frame: near 0 for grey."""
    _, _, rgb = page.pixels((centre[0] - 10, centre[1] - 10, 20, 20))
    spreads = [max(rgb[i:i + 3]) - min(rgb[i:i + 3]) for i in range(0, len(rgb), 3)]
    return sum(spreads) / max(1, len(spreads))


def drag(page, x, y, dy):
    """A drag from (x, y) by dy points, as a finger scrolls."""
    w, h, _ = page.picture()
    ActionChains(page.driver).move_to_element_with_offset(page.screen, x - w / 2, y - h / 2).click_and_hold() \
        .move_by_offset(0, dy / 2).move_by_offset(0, dy / 2).release().perform()


def pay_on_page(app, page):
    """The gateway's pay page: its order and "确认支付", whose link pays and comes back to the information."""
    app.wait_texts("确认支付")

    def information(texts):
        """the information screen again, after the pay page"""
        return "确认支付" not in texts and "| 充值 |" in texts
    tap_for(app, page, *PAY_LINK, information)


def recharge(app, page):
    tap_for(app, page, *LEVEL_ROW, "| 100.00 | 充值")
    tap_for(app, page, *RECHARGE_BUTTON, "余额：100.00 Kv币")
    app.wait_texts("充值10元可获得10Kv币")
    tap_for(app, page, *BAR_RIGHT, "充值方式：支付宝")
    app.wait_texts("充值金额：10 Kv币")
    tap_for(app, page, *BAR_RIGHT, "确认支付")
    pay_on_page(app, page)
    app.wait_texts("| 110.00 | 充值")


def buy_vip(app, page):
    drag(page, 160, 400, -300)
    tap_for(app, page, *VIP_BUTTON, "会员支付")
    app.wait_texts("余额 : 110.00 Kv币")
    app.wait_texts("一个月会员")
    tap_for(app, page, *BAR_RIGHT, "会员时长 : 一个月会员")
    app.wait_texts("充值方式 : 支付宝")
    tap_for(app, page, *BAR_RIGHT, "确认支付")
    pay_on_page(app, page)
    # The membership shows at once on the information screen the pay page came back to, and on the homepage.
    app.wait_texts("续费")
    tap_for(app, page, *BAR_LEFT, "VIP每日签到")


def invite_from_broadcast(app, page):
    tap_for(app, page, *LIVE_TAB, "搜索频道")
    tap_for(app, page, *BROADCAST_BUTTON, "召集")
    wait_for("the page turned to the landscape", lambda: (page.picture()[2] == "landscapeRight", page.picture()))
    tap_for(app, page, *CALL_FRIENDS, "召集朋友来围观")
    # Sina Weibo is not bound yet: the tap opens its login page.
    tap_for(app, page, *SINA_INVITE, "新浪微博登录")
    tap_for(app, page, *LOGIN_APPROVE_BAR_HIDDEN, "绑定成功")
    wait_for("the broadcast screen turned again", lambda: (page.picture()[2] == "landscapeRight", page.picture()))
    tap_for(app, page, *CALL_FRIENDS, "召集朋友来围观")
    tap_for(app, page, *SINA_INVITE, "邀请已发送")
    tap_for(app, page, *CLOSE_BROADCAST, "搜索频道")
    wait_for("the page upright again", lambda: (page.picture()[2] == "portrait", page.picture()))


def share_channel(app, page):
    tap_for(app, page, *CHANNEL_SEARCH, "频道号或频道名称")
    page.type("1001\n")
    wait_for("the hall's room", lambda: ("Lobby" in app.texts(), app.texts()), 30)
    page.tap(*GUIDE)
    tap_for(app, page, *ROOM_MENU, "分享频道")
    tap_for(app, page, *SHARE_CHANNEL, "你还可以输入")
    text = "我正在使用#手机Kivo#，《Lobby》挺有意思，快来和我一起围观吧。进入链接:http://"
    if text not in app.texts():
        raise Failure("the share screen's text is not the channel's: %s" % app.texts())
    # Sina Weibo, bound on the broadcast screen, is chosen already; Tencent Weibo is bound from here: its
    # icon, grey while unbound, shows in its colours on the page once the screen has the binding.
    page.show_current()
    if colour_of(page, TENCENT_TARGET) > GREY_AT_MOST:
        raise Failure("the unbound network's icon is not grey on the page")
    tap_for(app, page, *TENCENT_TARGET, "腾讯微博登录")
    tap_for(app, page, *LOGIN_APPROVE, "绑定成功")
    app.wait_texts("你还可以输入")
    wait_for("the bound network's icon coloured on the page",
             lambda: (lambda c: (c > GREY_AT_MOST, c))(colour_of(page, TENCENT_TARGET)), 5)
    tap_for(app, page, *BAR_RIGHT, "分享成功")
    wait_for("the room again", lambda: (
        "你还可以输入" not in app.texts() and "Lobby" in app.texts(), app.texts()), 10)


def main():
    if len(sys.argv) != 3:
        print("usage: app_pay_share_test.py KIVO_PEERS_EXECUTABLE KIVO_EXECUTABLE")
        return 2
    started = time.time()
    work = tempfile.mkdtemp(prefix="kivo-app-pay-share-")
    peers = app = page = None
    laps = []
    try:
        peers, config = app_session.start_peers(sys.argv[1], work)
        app = app_session.App(sys.argv[2], work, "demo", config)
        page = app_session.Page(work, "demo", app.address)
        app_session.log_in(app, page, "demo", "demo")
        for name, step in (("recharge", recharge), ("VIP", buy_vip), ("live invitation", invite_from_broadcast),
                           ("channel share", share_channel)):
            began = time.time()
            step(app, page)
            laps.append("%s %.1f s" % (name, time.time() - began))
    except Exception as failure:  # noqa: BLE001 (a browser error fails the test the same way)
        app_session.report_failure(failure, {"demo": app} if app else {})
        return 1
    finally:
        app_session.close([page] if page else [], [app] if app else [], peers, work)
    print("app pay and share test passed in %.1f s (%s)" % (time.time() - started, ", ".join(laps)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
