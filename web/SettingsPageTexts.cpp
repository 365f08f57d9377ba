/*
 * Hands out the Settings page's texts as a span over one function-local static array, so the span
 * stays valid for the program's whole run. The array is built on the first call, and C++ makes
 * that first start safe even when two threads call at once. Each text is passed through TrNoop as
 * a marked text and kept exactly as written.
 */
#include "web/SettingsPageTexts.h"

#include <array>

#include "common/TextMark.h"

namespace web {

std::span<const char* const> SettingsPageTexts() {
    // The window's own labels where the page shows the window's fields.
    static const auto kTexts = std::to_array<const char*>({
        TrNoop("CA证书文件"),
        TrNoop("NTRIP客户端"),
        TrNoop("NTRIP版本"),
        TrNoop("不变"),
        TrNoop("串口:"),
        TrNoop("串口通讯"),
        TrNoop("主输出"),
        TrNoop("保存"),
        TrNoop("十六进制"),
        TrNoop("告警"),
        TrNoop("命令"),
        TrNoop("协议"),
        TrNoop("启用"),
        TrNoop("地址"),
        TrNoop("密码"),
        TrNoop("密码:"),
        TrNoop("密钥文件"),
        TrNoop("接入点"),
        TrNoop("接入点:"),
        TrNoop("方式:"),
        TrNoop("无法读取设置"),
        TrNoop("无法连接到基准站"),
        TrNoop("显示"),
        TrNoop("有设置项不能使用，未保存任何设置；见各项旁的说明"),
        TrNoop("未能保存设置：%s"),
        TrNoop("未设置"),
        TrNoop("正在保存…"),
        TrNoop("波特率:"),
        TrNoop("用户:"),
        TrNoop("用户名"),
        TrNoop("监听地址"),
        TrNoop("秒数"),
        TrNoop("端口"),
        TrNoop("端口:"),
        TrNoop("网络客户端"),
        TrNoop("网络服务端"),
        TrNoop("网页控制台"),
        TrNoop("自动"),
        TrNoop("自动保存"),
        TrNoop("设置已保存，已重新开始运行"),
        TrNoop("证书文件"),
        TrNoop("输入"),
        TrNoop("输入 (仅NTRIP客户端模式)"),
        TrNoop("输入显示"),
        TrNoop("输出"),
        TrNoop("输出 %d"),
        TrNoop("连接选项"),
    });
    // The span only views the static array, so every caller sees the same texts in the listed
    // order.
    return kTexts;
}

}  // namespace web
