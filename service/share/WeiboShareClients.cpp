#include "service/share/WeiboShareClients.h"

#include "platform/core/MainThread.h"

namespace {
WeiboShareClients* g_clients = nullptr;  // main thread only
}  // namespace

WeiboShareClients* WeiboShareClients::current() { return g_clients; }

void WeiboShareClients::setCurrent(WeiboShareClients* clients) { g_clients = clients; }
