#include "browser/internal_pages.h"

namespace internal_pages {

const std::string_view shared_style =
    "\n"
    "html{background:#ffffff}\n"
    "body{margin:0;color:#0d0d0d;font-family:Inter,system-ui,sans-serif;font-size:14px;line-height:1.5}\n"
    "a{color:#0a4ceb;text-decoration:none}\n"
    "h1{font-size:28px;font-weight:700;letter-spacing:-0.5px;margin:0 0 4px}\n"
    "h2{font-size:15px;font-weight:600;margin:0 0 10px}\n"
    ".muted{color:#64748b}\n"
    ".card{background:#ffffff;border:1px solid #e7e7e7;border-radius:12px;padding:18px 20px;margin:0 0 16px}\n"
    "input{font-size:14px;padding:9px 12px;background:#ffffff;color:#0d0d0d;border:1px solid #d0d5dd;border-radius:10px}\n"
    "select{font-size:14px;padding:8px 10px;border:1px solid #d0d5dd;border-radius:10px;background:#ffffff;color:#0d0d0d}\n"
    "input[type=checkbox]{padding:0;width:16px;height:16px;border:0;vertical-align:middle;margin:0 4px 0 0}\n"
    "label{white-space:nowrap}\n"
    "button{font-size:14px;font-weight:600;padding:9px 16px;background:#0d0d0d;color:#ffffff;border:0;border-radius:10px}\n"
    "button.ghost{background:#f6f7f9;color:#344054;border:1px solid #e7e7e7}\n"
    "button.danger{background:#d92d20;color:#ffffff}\n"
    "@media (prefers-color-scheme: dark){\n"
    "html,body{background:#0c0c0e!important;color:#f4f4f5!important}\n"
    "a{color:#8ab4ff}\n"
    "h1,h2,b,strong{color:#f4f4f5}\n"
    ".name,.title,.origin,.pw.shown{color:#f4f4f5!important}\n"
    ".user,.pw,.card label,.about{color:#d4d4d8!important}\n"
    ".muted,.sub,.meta,.host,.when,.size{color:#a1a1aa!important}\n"
    ".card{background:#16161a!important;border-color:#2a2a30!important}\n"
    ".opt,.row,.item,.dl,.about,.tile,.entry{color:#f4f4f5!important;border-color:#26262c!important}\n"
    ".row:hover,.opt:hover,.item:hover,.entry:hover,.tile:hover{background:#1e1e23!important}\n"
    "input,select,textarea{background:#1e1e23!important;color:#f4f4f5!important;border-color:#3f3f46!important}\n"
    "button{background:#c6fe1e!important;color:#0d0d0d!important}\n"
    "button.ghost,.btn,.act{background:#1e1e23!important;color:#e4e4e7!important;border-color:#3f3f46!important}\n"
    "button.danger,.act.danger{background:#3b1412!important;color:#f97066!important}\n"
    ".radio{border-color:#52525b!important}\n"
    ".on .radio{border-color:#c6fe1e!important} .on .dot{background:#c6fe1e!important}\n"
    ".sw{background:#3f3f46!important} .sw .k{background:#e4e4e7!important}\n"
    ".sw.on{background:#c6fe1e!important} .sw.on .k{background:#0d0d0d!important}\n"
    ".go{color:#71717a!important}\n"
    ".notice{background:#c6fe1e!important;color:#004f32!important}\n"
    ".tiles a,.list{background:#16161a!important;border-color:#2a2a30!important;color:#d4d4d8!important}\n"
    ".tiles a:hover{background:#1e1e23!important}\n"
    ".tiles a span,.fav{background:#26262c!important;color:#f4f4f5!important}\n"
    ".mark{background:#1e1e23!important}\n"
    ".problem{background:#3b1412!important;color:#f97066!important;border-color:#5c1d17!important}\n"
    ".list>*{border-color:#26262c!important}\n"
    "}\n";

namespace {

constexpr std::string_view kPrivateRules =
    "html,body{background:#0d0d0d;color:#ffffff} .wrap{max-width:640px;margin:0 auto;padding:110px 24px 60px}\n"
    ".badge{display:inline-block;background:#c6fe1e;color:#0d0d0d;font-weight:700;font-size:12px;"
    "border-radius:999px;padding:4px 12px;margin-bottom:18px}\n"
    "h1{color:#ffffff;font-size:34px;margin:0 0 12px} p{color:#98a2b3;line-height:1.6}\n"
    ".grid{display:flex;gap:16px;margin-top:28px}\n"
    ".card{flex:1;background:#1a1a1a;border:1px solid #2a2a2a;border-radius:14px;padding:18px 20px}\n"
    ".card h3{margin:0 0 10px;font-size:14px;color:#ffffff} .card li{color:#98a2b3;font-size:13px;margin:6px 0}\n"
    ".ok h3{color:#c6fe1e}\n";

constexpr std::string_view kPrivateBody =
    "<div class=\"wrap\">\n"
    "<span class=\"badge\">Private tab</span>\n"
    "<h1>You're browsing privately</h1>\n"
    "<p>Other people using this device won't see this activity. Downloads and bookmarks you make are kept.</p>\n"
    "<div class=\"grid\">\n"
    "<div class=\"card ok\"><h3>Larkspan won't save</h3><ul><li>Your browsing history</li><li>Cookies and site "
    "data</li><li>Information entered in forms</li></ul></div>\n"
    "<div class=\"card\"><h3>Still visible to</h3><ul><li>Websites you visit</li><li>Your employer or "
    "school</li><li>Your internet provider</li></ul></div>\n"
    "</div></div></body></html>";

}  // namespace

std::string private_tab_page() {
  std::string html = "<!doctype html><html><head><title>Private tab</title><style>";
  html += shared_style;
  html += kPrivateRules;
  html += "</style></head><body>";
  html += kPrivateBody;
  return html;
}

}  // namespace internal_pages
