#include "testing/peers/http/RegistrationHttp.h"

#include "testing/support/html/HtmlEscaped.h"

namespace kivotest {

namespace {

std::string page(const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width\"><title>注册</title></head><body>" +
         body + "</body></html>";
}

std::string form(const std::string& note, const std::string& username) {
  std::string body = "<h1>注册Kivo通行证</h1>";
  if (!note.empty()) body += "<p class=\"error\">" + htmlEscaped(note) + "</p>";
  body += std::string("<form method=\"post\" action=\"") + RegistrationHttp::kPath +
          "\">"
          "<p><label>用户名 <input type=\"text\" name=\"username\"" +
          (username.empty() ? std::string() : " value=\"" + htmlEscaped(username) + "\"") +
          "></label></p>"
          "<p><label>密码 <input type=\"password\" name=\"password\"></label></p>"
          "<p><label>确认密码 <input type=\"password\" name=\"password2\"></label></p>"
          "<p><input type=\"submit\" value=\"注册\"></p></form>";
  return page(body);
}

HttpResponse html(int status, std::string body) { return HttpResponse::text(status, std::move(body), "text/html; charset=utf-8"); }

}  // namespace

std::map<std::string, std::string> RegistrationHttp::parseForm(const std::string& body) {
  std::map<std::string, std::string> fields;
  size_t start = 0;
  while (start < body.size()) {
    size_t amp = body.find('&', start);
    if (amp == std::string::npos) amp = body.size();
    const std::string pair = body.substr(start, amp - start);
    if (!pair.empty()) {
      const size_t eq = pair.find('=');
      fields[HttpPeer::urlDecode(pair.substr(0, eq))] =
          eq == std::string::npos ? "" : HttpPeer::urlDecode(pair.substr(eq + 1));
    }
    start = amp + 1;
  }
  return fields;
}

RegistrationHttp::RegistrationHttp(HttpPeer& peer, Registrar registrar) {
  peer.route("GET", kPath, [](const HttpRequest&) { return html(200, form("", "")); });
  peer.route("POST", kPath, [registrar = std::move(registrar)](const HttpRequest& request) {
    auto fields = parseForm(request.body);
    const std::string username = fields["username"], password = fields["password"];
    if (username.empty() || password.empty()) return html(400, form("请填写用户名和密码", username));
    if (password != fields["password2"]) return html(400, form("两次输入的密码不一致", username));
    if (password.size() < kMinimumPasswordLength) return html(400, form("密码至少6位", username));
    if (!registrar || !registrar(username, password)) return html(409, form("该用户名已被注册", username));
    return html(200, page("<h1>注册成功</h1><p>您的Kivo通行证：" + htmlEscaped(username) +
                          "</p><p>请返回手机Kivo登录。</p>"));
  });
}

}  // namespace kivotest
