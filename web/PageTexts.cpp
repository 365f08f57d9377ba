/*
 * Supplies the texts of the console's pages in the chosen language. PageTexts lists every Chinese
 * message id the pages use; PageTextsJson maps each of them, and each Settings page text not
 * already listed, to platform::Tr's translation; FillPage fills an HTML page's {{key}} markers
 * from the same translations. Texts put into HTML are escaped for HTML, and the JSON put into a
 * script has each '<' written as an escape.
 */
#include "web/PageTexts.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/TextMark.h"
#include "platform/Translate.h"
#include "web/JsonWriter.h"
#include "web/SettingsPageTexts.h"

namespace web {

namespace {

// Escapes the characters that could start markup or end a double-quoted attribute; every other
// byte, UTF-8 included, is copied.
std::string HtmlEscaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// The JSON of the texts, safe inside a <script> element: no "</" can end it early.
std::string TextsForScript() {
    std::string json = PageTextsJson();
    std::string safe;
    for (const char c : json) {
        if (c == '<') {
            safe += "\\u003c";
        } else {
            safe += c;
        }
    }
    return safe;
}

}  // namespace

std::span<const char* const> PageTexts() {
    // Built once, on the first call, and kept for the program's life, so the returned span stays
    // valid.
    static const auto kTexts = std::to_array<const char*>({
        TrNoop("%.1f 秒"),
        TrNoop("%lld 分 %lld 秒"),
        TrNoop("%lld 小时 %lld 分"),
        TrNoop("%lld 秒"),
        TrNoop("%s %zu 颗"),
        TrNoop("10 分钟前"),
        TrNoop("CRC 错误"),
        TrNoop("GNSS 差分数据转发"),
        TrNoop("GLONASS 码相位偏差"),
        TrNoop("NMEA 语句"),
        TrNoop("NTRIP 播发"),
        TrNoop("NTRIP客户端"),
        TrNoop("Stelvane 控制台"),
        TrNoop("TCP 服务端"),
        TrNoop("UBX 帧"),
        TrNoop("不是 RTCM 3（前 8 KiB 内没有有效的帧）"),
        TrNoop("丢弃字节"),
        TrNoop("中断次数"),
        TrNoop("串口电台"),
        TrNoop("串口通讯"),
        TrNoop("主输出"),
        TrNoop("信号数"),
        TrNoop("卫星"),
        TrNoop("卫星数"),
        TrNoop("历元"),
        TrNoop("名称"),
        TrNoop("周一"),
        TrNoop("周三"),
        TrNoop("周二"),
        TrNoop("周五"),
        TrNoop("周六"),
        TrNoop("周内秒 %u"),
        TrNoop("周内秒 %u.%03u"),
        TrNoop("周四"),
        TrNoop("周日"),
        TrNoop("坐标来源"),
        TrNoop("基准站"),
        TrNoop("基准站号"),
        TrNoop("天线"),
        TrNoop("天线高"),
        TrNoop("失败"),
        TrNoop("字节"),
        TrNoop("客户端"),
        TrNoop("密码:"),
        TrNoop("尚无法判断"),
        TrNoop("尚未收到坐标（1005 或 1006）"),
        TrNoop("尚未收到基准站电文（1005、1006、1007、1008 或 1033）"),
        TrNoop("尚未收到数据"),
        TrNoop("尚未收到观测值电文"),
        TrNoop("尚未解码数据流"),
        TrNoop("已中断"),
        TrNoop("已停止"),
        TrNoop("已发送字节"),
        TrNoop("已接收字节"),
        TrNoop("已登录"),
        TrNoop("已连接"),
        TrNoop("帧外字节"),
        TrNoop("帧数"),
        TrNoop("接收机"),
        TrNoop("数据"),
        TrNoop("数据流"),
        TrNoop("方式"),
        TrNoop("无"),
        TrNoop("无法连接到基准站"),
        TrNoop("无法连接到基准站，正在重试…"),
        TrNoop("星历"),
        TrNoop("最后状态"),
        TrNoop("最近的事件"),
        TrNoop("最长中断"),
        TrNoop("最高 %s，每格 1 分钟"),
        TrNoop("有"),
        TrNoop("服务中"),
        TrNoop("未知"),
        TrNoop("本地输出 %s"),
        TrNoop("条数"),
        TrNoop("来源"),
        TrNoop("椭球高"),
        TrNoop("正在登录"),
        TrNoop("正在连接"),
        TrNoop("每秒字节数（最近 10 分钟）"),
        TrNoop("状态"),
        TrNoop("现在"),
        TrNoop("用户:"),
        TrNoop("用户名或密码错误"),
        TrNoop("电文"),
        TrNoop("电文编号"),
        TrNoop("登录"),
        TrNoop("登录失败次数过多，请 %s 秒后再试"),
        TrNoop("目标"),
        TrNoop("等待输入数据"),
        TrNoop("等待重连"),
        TrNoop("类型"),
        TrNoop("系统"),
        TrNoop("纬度"),
        TrNoop("经度"),
        TrNoop("网络客户端"),
        TrNoop("网络服务端"),
        TrNoop("被拒绝"),
        TrNoop("设置"),
        TrNoop("设置页面尚不可用"),
        TrNoop("距上次收到数据"),
        TrNoop("输入"),
        TrNoop("运行状态"),
        TrNoop("迟到"),
        TrNoop("退出登录"),
        TrNoop("重连次数"),
        TrNoop("间隔"),
        TrNoop("龄期"),
        TrNoop("，"),
    });
    return kTexts;
}

std::string PageTextsJson() {
    JsonWriter json;
    json.BeginObject();
    // Each name is the Chinese text as listed and each value platform::Tr of it, so a script's
    // t('电文') finds the shown form under the Chinese key.
    for (const char* text : PageTexts()) json.Key(text).String(platform::Tr(text));
    for (const char* text : SettingsPageTexts()) {
        // A text both lists hold is given once: JSON names are unique.
        const auto mine = PageTexts();
        // Compared by content through std::string_view, not by pointer; a text in both lists keeps
        // the entry the first loop wrote.
        if (std::find(mine.begin(), mine.end(), std::string_view(text)) != mine.end()) continue;
        json.Key(text).String(platform::Tr(text));
    }
    json.EndObject();
    return json.Text();
}

std::string FillPage(std::string_view page) {
    std::string filled;
    filled.reserve(page.size() + page.size() / 4);
    std::size_t from = 0;
    for (;;) {
        // When there is no "{{", or no "}}" after it, the loop ends and the rest of the page is
        // copied as it is.
        const std::size_t open = page.find("{{", from);
        const std::size_t close = open == std::string_view::npos ? open : page.find("}}", open);
        if (close == std::string_view::npos) break;
        // "<p>{{电文}}</p>" gives "<p>" here, then the escaped translation of 电文, then "</p>" when
        // the tail is copied after the loop.
        filled += page.substr(from, open - from);
        // Copied into a std::string so that c_str gives platform::Tr a terminated text.
        const std::string key(page.substr(open + 2, close - open - 2));
        if (key == "@lang") {
            // Only English gives "en"; any other language gives "zh-CN".
            filled += platform::CurrentLanguage() == platform::Language::kEnglish ? "en" : "zh-CN";
        } else if (key == "@texts") {
            filled += TextsForScript();
        } else {
            filled += HtmlEscaped(platform::Tr(key.c_str()));
        }
        from = close + 2;
    }
    filled += page.substr(from);
    return filled;
}

}  // namespace web
