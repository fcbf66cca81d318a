/*
 * Builds the XML of receipt notices, pictures and friend requests as a sync reply carries it. The
 * two receipt functions differ in their description and link, and both hand them to app_message
 * for the common envelope. Every builder first puts the plain XML together and then passes the
 * whole of it through escape_content once, so callers give unescaped values and must not escape
 * the result again. Pictures and friend requests also draw fresh random identifiers on each call.
 */
#include "notices.h"

#include "random_text.h"

namespace sandbox {

// Works in one pass over the input, so the "&" of an entity it has just written is never escaped
// again. "a<b" followed by a line break becomes "a&lt;b<br/>": the break tag itself stays
// unescaped, which sets it apart from the tags of the message. Quotes pass through unchanged, and
// so do the bytes of Chinese characters, since in UTF-8 none of them equals one of the four
// characters handled.
std::string escape_content(const std::string& text) {
    std::string escaped;
    // A tenth more than the input as a first guess; the string still grows by itself when more is
    // needed.
    escaped.reserve(text.size() * 11 / 10);
    for (char c : text) {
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
            case '\n':
                escaped += "<br/>";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

namespace {

// The url and the digest each go in twice, once for the message and once for its single item, and
// the copies have to agree. The values stand in CDATA sections, so the "&" between the parameters
// of a link can stay raw at this level. The result is still plain XML; the callers escape it.
std::string app_message(const std::string& title, const std::string& description,
                        const std::string& url, const std::string& digest) {
    return "<?xml version=\"1.0\"?>\n"
           "<msg>\n"
           "\t<appmsg appid=\"\" sdkver=\"0\">\n"
           "\t\t<title><![CDATA[" +
           title +
           "]]></title>\n"
           "\t\t<des><![CDATA[" +
           description +
           "]]></des>\n"
           "\t\t<action></action>\n"
           "\t\t<type>5</type>\n"
           "\t\t<showtype>1</showtype>\n"
           "\t\t<content></content>\n"
           "\t\t<contentattr>0</contentattr>\n"
           "\t\t<url><![CDATA[" +
           url +
           "]]></url>\n"
           "\t\t<lowurl></lowurl>\n"
           "\t\t<appattach>\n\t\t\t<totallen>0</totallen>\n\t\t\t<attachid></attachid>\n"
           "\t\t\t<fileext></fileext>\n\t\t</appattach>\n"
           "\t\t<extinfo></extinfo>\n"
           "\t\t<mmreader>\n"
           "\t\t\t<category type=\"0\" count=\"1\">\n"
           "\t\t\t\t<name><![CDATA[微信支付]]></name>\n"
           "\t\t\t\t<topnew>\n\t\t\t\t\t<cover><![CDATA[]]></cover>\n"
           "\t\t\t\t\t<width>0</width>\n\t\t\t\t\t<height>0</height>\n"
           "\t\t\t\t\t<digest><![CDATA[" +
           digest +
           "]]></digest>\n\t\t\t\t</topnew>\n"
           "\t\t\t\t<item>\n"
           "\t\t\t\t\t<itemshowtype>4</itemshowtype>\n"
           "\t\t\t\t\t<title><![CDATA[收款到账通知]]></title>\n"
           "\t\t\t\t\t<url><![CDATA[" +
           url +
           "]]></url>\n"
           "\t\t\t\t\t<digest><![CDATA[" +
           digest +
           "]]></digest>\n"
           "\t\t\t\t\t<pub_time>0</pub_time>\n"
           "\t\t\t\t</item>\n"
           "\t\t\t</category>\n"
           "\t\t\t<publisher>\n\t\t\t\t<username><![CDATA[wxzhifu]]></username>\n"
           "\t\t\t\t<nickname><![CDATA[微信支付]]></nickname>\n\t\t\t</publisher>\n"
           "\t\t\t<template_header>\n"
           "\t\t\t\t<title><![CDATA[收款到账通知]]></title>\n"
           "\t\t\t\t<display_name><![CDATA[]]></display_name>\n"
           "\t\t\t\t<show_icon_and_display_name>0</show_icon_and_display_name>\n"
           "\t\t\t</template_header>\n"
           "\t\t\t<template_detail>\n"
           "\t\t\t\t<template_show_type>1</template_show_type>\n"
           "\t\t\t</template_detail>\n"
           "\t\t</mmreader>\n"
           "\t\t<thumburl><![CDATA[https://mmbiz.qpic.cn/mmbiz_png/pay/0]]></thumburl>\n"
           "\t\t<template_id><![CDATA[ey45ZWkUmYUBk_fMgxBLvyaFqVop1rmoWLFd56OsU]]></template_id>\n"
           "\t</appmsg>\n"
           "\t<fromusername>gh_3dfda90e39d6</fromusername>\n"
           "\t<appinfo>\n\t\t<version>0</version>\n\t\t<appname><![CDATA[微信支付]]></appname>\n"
           "\t\t<isforceupdate>1</isforceupdate>\n\t</appinfo>\n"
           "</msg>\n";
}

}  // namespace

// An amount of "12.50" shows up three times: in the title as 微信支付收款12.50元, in the description as
// 收款金额：￥12.50, and in the digest as 收款金额￥12.50. The amount is text and is copied as given, without
// rounding or formatting. The link carries the time stamp and openid but leaves transid empty.
std::string receipt_with_timestamp(const std::string& amount, const std::string& remark,
                                   const std::string& summary, const std::string& timestamp,
                                   const std::string& openid) {
    std::string description = "收款金额：￥" + amount + "\n";
    // Without a remark the whole line is left out, label included, so the summary follows the
    // amount directly.
    if (!remark.empty()) description += "付款方留言：" + remark + "\n";
    description += "汇总：" + summary + "\n备注：收款成功，已存入零钱。点击可查看详情";
    const std::string url =
        "https://payapp.weixin.qq.com/payf2f/jumpf2fbill?timestamp=" + timestamp +
        "&openid=" + openid + "&transid=&tpl=0";
    // Escaping comes last and covers everything: the line breaks of the description turn into
    // "<br/>", and each "&" in the link into "&amp;".
    return escape_content(
        app_message("微信支付收款" + amount + "元", description, url, "收款金额￥" + amount));
}

// The order number goes both into the text and into the trans_id of the link, so the two always
// match. Unlike the remark of the other notice, the nickname line is written even when the name is
// empty.
std::string receipt_with_order(const std::string& amount, const std::string& nick_name,
                               const std::string& time_text, const std::string& order_no,
                               const std::string& summary) {
    // The summary lands in the middle of a sentence, between 截止该单， and ，可点击查看详情, so it should come
    // without closing punctuation.
    const std::string description = "收款金额：￥" + amount + "\n顾客昵称：" + nick_name +
                                    "\n买单时间：" + time_text + "\n交易单号：" + order_no +
                                    "\n截止该单，" + summary + "，可点击查看详情";
    const std::string url =
        "https://payapp.weixin.qq.com/sjt/bill/detail?trans_id=" + order_no + "&from=template";
    return escape_content(
        app_message("收款到账" + amount + "元", description, url, "收款金额￥" + amount));
}

// The same length is given for the picture and its thumbnail. The key and the md5 are random
// rather than worked out from any picture, so two calls with the same length give different
// contents.
std::string picture_content(std::size_t length) {
    return escape_content("<?xml version=\"1.0\"?>\n<msg>\n\t<img length=\"" +
                          std::to_string(length) + "\" hdlength=\"0\" aeskey=\"" + random_hex(32) +
                          "\" encryver=\"1\" md5=\"" + random_hex(32) + "\" cdnthumblength=\"" +
                          std::to_string(length) +
                          "\" cdnthumbheight=\"96\" cdnthumbwidth=\"96\" />\n</msg>\n");
}

// Each call makes up a new sender name, so two requests with the same nickname look like two
// different people. The nickname is used as fromnickname and again in the greeting, 我是 followed by
// the name, while the ticket is copied unchanged into its attribute.
std::string friend_request_content(const std::string& nick_name, const std::string& ticket) {
    return escape_content(
        "<msg fromusername=\"wxid_" + random_alnum(14) + "\" encryptusername=\"v1_" +
        random_hex(48) + "@stranger\" fromnickname=\"" + nick_name + "\" content=\"我是" +
        nick_name +
        "\" fullpy=\"\" shortpy=\"\" imagestatus=\"3\" scene=\"30\" country=\"CN\""
        " province=\"\" city=\"\" sign=\"\" percard=\"1\" sex=\"0\" alias=\"\""
        " weibo=\"\" albumflag=\"0\" albumstyle=\"0\" albumbgimgid=\"\" snsflag=\"1\""
        " snsbgimgid=\"\" snsbgobjectid=\"0\" mhash=\"" +
        random_hex(32) + "\" mfullhash=\"" + random_hex(32) +
        "\" bigheadimgurl=\"\" smallheadimgurl=\"\""
        " ticket=\"" +
        ticket +
        "\" opcode=\"2\" googlecontact=\"\" qrticket=\"\""
        " chatroomusername=\"\" sourceusername=\"\" sourcenickname=\"\"><brandlist"
        " count=\"0\" ver=\"0\"></brandlist></msg>");
}

}  // namespace sandbox
