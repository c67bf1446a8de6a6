#pragma once
// The hosts of the coin shop (product list and HTTPS payment gateway), read from the configuration file's
// "shop" section.
#include <string>

// The hosts of the coin shop, read from the configuration's "shop" section each time a request is built:
//   {"shop": {"productListHost": "http://127.0.0.1:18080",   the product list (plain HTTP)
//             "gatewayHost": "https://127.0.0.1:18443"}}     the payment gateway (HTTPS only)
// Each is a scheme, host and optional port, without a trailing "/". Missing keys take these defaults, which
// point at the loopback peers of kivo-peers. A gateway host that is not an https address is refused (the
// gateway is reached only over verified TLS): the default stands in for it.
struct ShopConfig {
  std::string productListHost;
  std::string gatewayHost;

  static ShopConfig current();
  static ShopConfig defaults();
};
