#pragma once
// Receipt notices as the service sends them in the content of an application message, in
// GBK, for tests that list receipts.
#include <string>

#include "text/encoding.h"

namespace lanhe::testing {

// First layout: the payer's message, the running total and a time stamp and the payer's
// openid inside the link.
inline Text first_layout_notice(const std::string& amount, const std::string& stamp,
                                const std::string& message,
                                const std::string& total = "今日第3笔收款，共计￥30.00",
                                const std::string& openid = "o1") {
    return gbk("&lt;msg&gt;&lt;appmsg&gt;&lt;title&gt;微信支付收款" + amount +
               "元&lt;/title&gt;&lt;des&gt;收款金额：￥" + amount + "<br/>付款方留言：" + message +
               "<br/>汇总：" + total +
               "<br/>备注：收款成功&lt;/des&gt;&lt;url&gt;https://payapp.weixin.qq.com/payf2f/"
               "jumpf2fbill?timestamp=" +
               stamp + "&amp;openid=" + openid + "&lt;/url&gt;&lt;/appmsg&gt;");
}

// Second layout: the customer's nickname, the time of the order and its number.
inline Text second_layout_notice(const std::string& amount, const std::string& order,
                                 const std::string& nickname) {
    return gbk("&lt;msg&gt;&lt;appmsg&gt;&lt;des&gt;收款金额：￥" + amount + "<br/>顾客昵称：" +
               nickname + "<br/>买单时间：2018-03-24 09:05:00<br/>交易单号：" + order +
               "<br/>截止该单，今日共收款2笔，合计￥18.80，可点击查看详情&lt;/des&gt;"
               "&lt;/appmsg&gt;");
}

}  // namespace lanhe::testing
