// The payment gateway's and the product list's answers as the coin shop reads them: the first byte picks
// the reader (the gateway answer's pairs and "data" object, the product list, a decimal text), the rest is
// the body; every record read is walked whole.
#include <cstdint>
#include <string>

#include "platform/core/Log.h"
#include "service/shop/ShopModel.h"

namespace {
size_t sink = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const bool quiet = [] {
    platform::Logger::setMinimumLevel(platform::LogLevel::Assert);
    return true;
  }();
  (void)quiet;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      for (const auto& [key, value] : PayGatewayClient::dictionaryWithResponseString(body))
        sink += key.size() + value.size();
      std::optional<platform::Error> error;
      const platform::Value answer = PayGatewayClient::dataDictionaryWithString(body, &error);
      sink += error ? static_cast<size_t>(error->code) : answer.toJson().size();
      break;
    }
    case 1: {
      static ShopModel* model = new ShopModel;
      for (const auto& product : model->productsWithBody(body)) {
        sink += product->productId().value_or("").size() + product->name().value_or("").size();
        if (product->price()) sink += product->price()->multiply(3).stringValue().size();
        if (product->createDate()) sink += static_cast<size_t>(product->createDate()->micros() & 0xff);
      }
      break;
    }
    default:
      if (auto number = DecimalNumber::fromString(body)) sink += number->multiply(*number).stringValue().size();
      break;
  }
  return 0;
}
