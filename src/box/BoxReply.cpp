#include "box/BoxReply.h"

#include <array>

namespace {

struct TReplyCode {
    std::string_view Code;
    TBoxReplyKind Kind;
    bool ClearsPendingOp;
    std::string_view Message;
};

// In the order the box's replies are tested. No two codes share their compared bytes,
// so the first match is the only match.
constexpr std::array<TReplyCode, 9> kReplies{{
    {"ATZOK", TBoxReplyKind::Status, true, "摘机成功"},
    {"ATHOK", TBoxReplyKind::Status, true, "挂机成功"},
    {"ATDOK", TBoxReplyKind::DialDone, false, {}},
    {"ATCOK", TBoxReplyKind::Status, true, "关闭蜂鸣成功"},
    {"ATOOK", TBoxReplyKind::Status, true, "打开蜂鸣成功"},
    {"ATEOK", TBoxReplyKind::Status, true, "来电显示信号较弱设置成功"},
    {"ATSOK", TBoxReplyKind::Status, true, "来电显示信号较强设置成功"},
    {"ATRING", TBoxReplyKind::Status, false, "有电话呼入..."},
    {"ATWRON", TBoxReplyKind::Status, true, "错误的命令"},
}};

}  // namespace

TBoxReply InterpretBoxLine(std::string_view line) {
    if (line.size() < 3) return {};
    if (line.starts_with("ATN")) return {TBoxReplyKind::CallerNumber, line.substr(3)};
    if (line.starts_with("ATCID")) return {TBoxReplyKind::CallerNumber, line.substr(5)};
    for (const TReplyCode& reply : kReplies)
        if (line.starts_with(reply.Code)) return {reply.Kind, reply.Message, reply.ClearsPendingOp};
    return {};
}
