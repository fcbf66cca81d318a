#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/: replies and files as the service, the sandbox
and the test fixtures have them. Run once; findings are added beside the seeds by hand."""
import base64
import json
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def gbk(text):
    return text.encode("gbk")


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as out:
        out.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def notice_first(amount, stamp, message, total="今日第3笔收款，共计￥30.00"):
    return ("&lt;msg&gt;&lt;appmsg&gt;&lt;title&gt;微信支付收款" + amount +
            "元&lt;/title&gt;&lt;des&gt;收款金额：￥" + amount + "<br/>付款方留言：" + message +
            "<br/>汇总：" + total + "<br/>备注：收款成功&lt;/des&gt;&lt;url&gt;https://payapp.weixin"
            ".qq.com/payf2f/jumpf2fbill?timestamp=" + stamp + "&amp;openid=o1&lt;/url&gt;"
            "&lt;/appmsg&gt;")


def notice_second(amount, order, nickname):
    return ("&lt;msg&gt;&lt;appmsg&gt;&lt;des&gt;收款金额：￥" + amount + "<br/>顾客昵称：" +
            nickname + "<br/>买单时间：2018-03-24 09:05:00<br/>交易单号：" + order +
            "<br/>截止该单，今日共收款2笔，合计￥18.80，可点击查看详情&lt;/des&gt;&lt;/appmsg&gt;")


SYNC_KEY = {"Count": 3, "List": [{"Key": 1, "Val": 690000001}, {"Key": 2, "Val": 690000003},
                                 {"Key": 1000, "Val": 1766275200}]}


def message(msg_type, content, sender="@pay", msg_id="1001"):
    return {"MsgId": msg_id, "FromUserName": sender, "ToUserName": "@self", "MsgType": msg_type,
            "Content": content, "Status": 3, "ImgStatus": 1, "CreateTime": 1766275200,
            "RecommendInfo": {"UserName": "", "NickName": "", "Ticket": ""}}


def sync_reply(messages, ret=0):
    return json.dumps({"BaseResponse": {"Ret": ret, "ErrMsg": ""}, "AddMsgCount": len(messages),
                       "AddMsgList": messages, "ModContactCount": 0, "ModContactList": [],
                       "SyncKey": SYNC_KEY, "SyncCheckKey": SYNC_KEY}, ensure_ascii=False)


INIT_REPLY = json.dumps({
    "BaseResponse": {"Ret": 0, "ErrMsg": ""}, "Count": 2,
    "ContactList": [{"Uin": 0, "UserName": "@pay", "NickName": "微信支付", "MemberList": []}],
    "SyncKey": SYNC_KEY,
    "User": {"Uin": 1000001, "UserName": "@self", "NickName": "澜禾小店", "HeadImgUrl": "/icon"},
    "ChatSet": "filehelper,weixin", "SKey": "@crypt_1_skey", "ClientVersion": 637929001},
    ensure_ascii=False)

AVATAR = base64.b64encode(bytes(range(48))).decode()
HEADERS = ("HTTP/1.1 200 OK\r\nContent-Type: text/javascript\r\n"
           "Set-Cookie: wxuin=1000001; Domain=127.0.0.1; Path=/; Expires=Mon, 21-Dec-2026 00:00:00 GMT\r\n"
           "set-cookie: wxloadtime=deleted; Domain=127.0.0.1; Path=/\r\n"
           "Set-Cookie: webwx_data_ticket=gSd3x; Secure; HttpOnly\r\n\r\n")
REDIRECT = ("window.code=200;\nwindow.redirect_uri=\"https://wx.qq.com/cgi-bin/mmwebwx-bin/"
            "webwxnewloginpage?ticket=A1b2&uuid=Qe4f&lang=zh_CN&scan=1766275200\";")
TICKET = ("<error><ret>0</ret><message></message><skey>@crypt_1_skey</skey><wxsid>sid</wxsid>"
          "<wxuin>1000001</wxuin><pass_ticket>p%2Bq</pass_ticket><isgrayscale>1</isgrayscale></error>")
REFUSED = ("<error><ret>1203</ret><message>当前登录环境异常。为了你的帐号安全，暂时不能登录web微信。"
           "</message></error>")

# The session target: a step byte (0 QR code, 1 poll, 2 tickets, 3 init, 4 sync check, 5 sync;
# +0x40: several replies, separated by NUL; +0x80: the body broke off), then the reply.
session_seeds = {
    "qr-code": (0, 'window.QRLogin.code = 200; window.QRLogin.uuid = "Qe4f-Ab==";'),
    "qr-refused": (0, 'window.QRLogin.code = 400; window.QRLogin.error = "appid error";'),
    "poll-waiting": (1, "window.code=408;"),
    "poll-scanned": (1, "window.code=201;window.userAvatar = 'data:img/jpg;base64," + AVATAR + "';"),
    "poll-confirmed": (1, REDIRECT),
    "poll-confirmed-cookies": (1, HEADERS + REDIRECT),
    "poll-expired": (1, "window.code=400;"),
    "tickets": (2, HEADERS + TICKET),
    "tickets-refused": (2, REFUSED),
    "init": (3, INIT_REPLY),
    "init-refused": (3, json.dumps({"BaseResponse": {"Ret": 1101, "ErrMsg": ""}, "Count": 0,
                                    "SyncKey": {"Count": 0, "List": []}, "User": {}})),
    "check-news": (4, 'window.synccheck={retcode:"0",selector:"2"}'),
    "check-quiet": (4, 'window.synccheck={retcode:"0",selector:"0"}'),
    "check-lost": (4, 'window.synccheck={retcode:"1101",selector:"0"}'),
    "check-proxy-page": (4, "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\n\r\n"
                            "<html><body><h1>502 Bad Gateway</h1></body></html>"),
    "sync-receipt": (5, sync_reply([message(49, notice_first("12.50", "1766275200", "谢谢"))])),
    "sync-receipt-second": (5, sync_reply([message(49, notice_second("6.80", "420000123456", "老顾客"))])),
    "sync-text-picture": (5, sync_reply([message(1, "你好"),
                                         message(3, "&lt;img length=\"1234\" hdlength=\"0\" /&gt;"),
                                         {**message(37, ""), "RecommendInfo": {
                                             "UserName": "@asker", "NickName": "新朋友", "Ticket": "v2_t"}}])),
    "sync-empty": (5, sync_reply([])),
    "sync-broken": (0x85, sync_reply([message(49, notice_first("1", "1766275200", "x"))])[:120]),
}
for name, (step, reply) in session_seeds.items():
    write("wx_session", name, bytes([step]) + reply.encode("utf-8"))
# Each request its own reply: the QR code's three, then a poll; a sync with a picture, then a check.
write("wx_session", "qr-code-then-poll", b"\x40" + b"\0".join(part.encode("utf-8") for part in [
    HEADERS + "<html></html>", 'window.QRLogin.code = 200; window.QRLogin.uuid = "Qe4f";',
    "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n\xff\xd8", REDIRECT]))
write("wx_session", "sync-picture-then-check", b"\x45" + sync_reply(
    [message(3, "&lt;img length=\"12\" /&gt;")]).encode("utf-8") + b"\0" +
    b"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n\xff\xd8\xff\0" +
    b'window.synccheck={retcode:"0",selector:"2"}')

# The JSON target: a path, NUL, the document (GBK, as the session hands it on).
json_seeds = {
    "init": ("User.NickName", INIT_REPLY),
    "sync": ("AddMsgList[0].Content", sync_reply([message(49, notice_first("12.50", "1", "谢"))])),
    "sync-key": ("SyncKey.List[2].Val", json.dumps({"SyncKey": SYNC_KEY})),
    "escapes": ("a", '{"a":"\\u4e2d\\ud83d\\ude00\\n\\"","b":[1,-2.5e3,true,false,null]}'),
    "nested": ("x[0][0]", '{"x":[[[[[[{"y":[]}]]]]]]}'),
    "numbers": ("n", '{"n":12345678901234567890,"m":1e400,"k":-0.0}'),
    "top-array": ("[1]", '[{"a":1},"two",3]'),
    "bare": ("", '"just a string"'),
    "deep-limit": ("[0][0]", "[" * 512 + "]" * 512),
    "deep-past-limit": ("", "[" * 513 + "]" * 513),
    "deep-objects": ("a.a.a", '{"a":' * 512 + "1" + "}" * 512),
}
for name, (path, document) in json_seeds.items():
    write("json_object", name, gbk(path) + b"\0" + document.encode("gbk", "replace"))

# The regex target: a choice byte (below 0x80 one of the program's patterns; from 0x80 the
# pattern is the first piece), the replacement, NUL, the subject.
regex_seeds = {
    "charset": (0, "$1", '<html><head><meta http-equiv="Content-Type" content="text/html; charset=gb2312"></head>'),
    "charset-utf8": (7, "[$&]", '<meta charset="utf-8"><meta charset=big5>'),
    "code": (1, "$1$$", "window.code=200;window.code=408;"),
    "backtrack": (2, "$1", "a" * 40 + "b"),
    "csv": (3, "$3,$2,$1", "one,two,three"),
    "gbk": (4, "$2", gbk("收款￥12.50 收款￥3").decode("latin-1")),
}
for name, (choice, replacement, subject) in regex_seeds.items():
    write("regex_object", name, bytes([choice]) + replacement.encode("latin-1") + b"\0" +
          subject.encode("latin-1"))
write("regex_object", "own-pattern", b"\x81(\\w+)@(\\w+)\0$2 at $1\0user@example mail@host")
write("regex_object", "own-pattern-bad", b"\x8f(?<=a+)b[\0$1\0aaab")

write("receipt_notice", "first", gbk(notice_first("12.50", "1766275200", "谢谢老板")))
write("receipt_notice", "second", gbk(notice_second("6.80", "420000123456", "老顾客")))
write("receipt_notice", "first-cut", gbk(notice_first("0.01", "17662", "")[:90]))
write("receipt_notice", "no-amount", gbk("&lt;msg&gt;&lt;appmsg&gt;&lt;des&gt;转账&lt;/des&gt;"))

cookie_seeds = {
    "login": ("", HEADERS),
    "held": ("wxuin=1000001; wxsid=abc; webwx_data_ticket=old",
             "HTTP/1.1 200 OK\r\nSet-Cookie: wxsid=new; Path=/\r\nSET-COOKIE:  mm_lang = zh_CN \r\n\r\n"),
    "deleted": ("a=1; b=2", "HTTP/1.1 302 Found\r\nSet-Cookie: a=deleted\r\nSet-Cookie: b\r\n"
                            "Set-Cookie: =x\r\nSet-Cookie:\r\n\r\n"),
    "gbk": ("名字=值", "HTTP/1.1 200 OK\r\nSet-Cookie: 名=澜禾; Expires=x\n\n"),
}
for name, (current, block) in cookie_seeds.items():
    write("cookies", name, gbk(current) + b"\0" + gbk(block))

header_seeds = {
    "init": ("Content-Type", "application/json", "Host: wx.qq.com\r\nConnection: keep-alive\r\n"
             "Accept: application/json, text/plain, */*\r\nContent-Type: text/plain\r\nReferer: https://wx.qq.com/"),
    "secondary": ("Referer", "", "Host:wx2.qq.com\r\nOrigin:https://wx2.qq.com\r\nReferer:https://wx2.qq.com/?&lang=zh_CN\r\n"),
    "bare-lines": ("X-New", "1", "\n\r\n\rHost\r\n: empty\r\nCookie: a=b; c=d\r\n\r\n"),
    "gbk": ("名", "值", "名: 旧值\r\n　名　:　全角\r\n"),
}
for name, (header, value, text) in header_seeds.items():
    write("header_lines", name, gbk(header) + b"\0" + gbk(value) + b"\0" + gbk(text))

write("code_page", "gbk", b"\x00" + gbk("微信收款到账一十二点五元，欢迎再次光临！") + b"\x80")
write("code_page", "utf8", b"\x06" + "澜禾 receipt 😀 \u00e9".encode("utf-8"))
write("code_page", "broken", b"\x03\x81\xff\xc3\x28\xe2\x82\xed\xa0\x80\xf4\x90\x80\x80\xa1")
write("code_page", "utf16", b"\x01" + "收款".encode("utf-16-le") + b"\x00\xd8")

write("page_charset", "gb2312", b'<html><meta http-equiv="Content-Type" content="text/html; charset=gb2312">' + gbk("收款"))
write("page_charset", "utf8", '<meta charset="utf-8"><p>收款</p>'.encode("utf-8"))
write("page_charset", "unknown", b"<meta charset=x-nothing-known>\xff\xfe")
write("page_charset", "utf16", b"<meta charset=UTF-16>" + "页".encode("utf-16-le") + b"\x00")

for name, url in {
    "https": "https://wx.qq.com/cgi-bin/mmwebwx-bin/webwxinit?r=-123&lang=zh_CN",
    "port": "https://127.0.0.1:9443/qrcode/Qe4f",
    "bare": "login.wx.qq.com:bad/path",
    "ipv6": "http://[::1]:8080/?q=1#frag",
    "user": "https://user:pw@Host.Example:99999",
    "redirect": "//wx2.qq.com",
}.items():
    write("url_parts", name, url)

write("base64", "avatar", b"\x00" + AVATAR.encode())
write("base64", "unpadded", b"\x01QUJDRA")
write("base64", "spaces", b"\x00QU JD\r\nRA ==\r\n")
write("base64", "junk", b"\x01*&^%$#==abc=")

SETTINGS = gbk("[设置]\r\n重启=1\r\n")
write("profile_file", "settings", gbk("设置") + b"\0" + gbk("重启") + b"\0" + SETTINGS)
write("profile_file", "quoted", b"Main\0Key\0; comment\r\n[main]\r\n  key  =  \"quoted value\"  \r\n[other]\nkey=2")
write("profile_file", "empty", b"s\0k\0")
write("profile_file", "no-newline", b"[a]\0b\0[a]\r\nb=")

CONFIG = """[hosts]                 ; each may carry a port
web = 127.0.0.1:9443
login = 127.0.0.1:9444
push = webpush.wx.qq.com
[speech]
client_id = id
client_secret = secret
offline_voice = false
[network]
ca_file = /tmp/lanhe-demo/ca.pem
"""
write("config", "sandbox", CONFIG)
write("config", "broken", "# comment\n[hosts\nweb\n= x\n[unknown]\nkey = value\n[speech]\noffline_voice = maybe\n\xef\xbb\xbf")
write("config", "crlf", "\ufeff[HOSTS]\r\nWEB = wx.qq.com \r\nqr=\r\n")
# The settings rewrite: a choice byte (the key), the value, a NUL, then the file.
write("config_update", "plain", b"\x00id-1\x00[speech]\nclient_id = old ; key\n")
write("config_update", "crlf",
      b"\x01secret\x00\xef\xbb\xbf[speech]\r\nclient_secret = a\r\n[hosts]\r\nclient_secret = b\r\n")

STORED = ("lanhe-session 1\ncookies=wxuin=42; webwx_auth_ticket=CIsBEN\nskey=@crypt_ab12\n"
          "wxsid=Sid+/=x\nwxuin=42\npass_ticket=p%2B\ndevice_id=e123456789012345\n"
          "session_host=wx.qq.com\npush_host=webpush.wx.qq.com\nsync_key=1_100|2_200\n"
          "user_name=@a1\nnick_name=")
write("stored_session", "live", gbk(STORED + "澜禾=shop\nsaved_at=1766300000\n"))
write("stored_session", "cut", gbk(STORED)[:120])
write("stored_session", "push-only",
      b"lanhe-session 1\ncookies=wxuin=42\nskey=\nwxsid=\nwxuin=42\npass_ticket=\ndevice_id=\n"
      b"session_host=wx.qq.com\npush_host=\nsync_key=\nuser_name=\nnick_name=\nsaved_at=1\n")
write("stored_session", "twice", gbk(STORED + "x\nsaved_at=1\nskey=again\n"))

write("push_login", "all-ok", b'{"ret":"0","msg":"all ok","uuid":"Qe4f_9Ab=="}')
write("push_login", "refused", b'{"ret":"1","msg":"refused"}')
write("push_login", "number-ret", b'{"ret":0,"uuid":"a"}')
write("push_login", "bad-uuid", b'{"ret":"0","uuid":"a b\\r\\nX-Y: 1"}')

def wav(samples, rate=16000, channels=1, bits=16):
    import struct
    data = b"".join(struct.pack("<h", s) for s in samples)
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * channels * bits // 8,
                        channels * bits // 8, bits) + b"data" + struct.pack("<I", len(data)) + data)


TONE = [int(8000 * __import__("math").sin(i / 5)) for i in range(800)]
write("wav_clip", "tone", wav([0] * 200 + TONE + [0] * 200))
write("wav_clip", "cut", wav(TONE)[:300])
write("wav_clip", "stereo", wav(TONE, channels=2))
write("wav_clip", "hum", wav([200] * 800))
