#!/usr/bin/env python3
"""The sandbox's request log (GET /log) as the distinct shapes of the requests the program sent:
the request line, the header lines and the body, with what changes from run to run (time
stamps, random numbers, uuids, tickets, keys, lengths) replaced by placeholders, one shape a
line, sorted. Two runs of the same program through the same session print the same lines."""
import json
import re
import sys

VOLATILE = [
    (re.compile(r'/qrcode/[A-Za-z0-9_=\-]+'), '/qrcode/V'),
    (re.compile(r'(uuid|ticket|skey|sid|wxsid|pass_ticket|tok|cuid|deviceid|synckey|uin|wxuin|'
                r'webwx_auth_ticket|webwx_data_ticket|DeviceID|Skey|Sid|Uin|access_token|'
                r'client_secret|client_id|lang|scan|tex|text|webwxuvid)([=:"]+)([^&;,"\s}]*)'),
     r'\1\2V'),
    (re.compile(r'@[A-Za-z0-9_@\-]+'), '@V'),
    (re.compile(r'\d+'), 'N'),
    (re.compile(r'%[0-9A-F]{2}'), '%X'),
    (re.compile(r'(%X)+'), '%X'),
]


def shape(request):
    text = request["raw_head"] + request.get("body", "")
    for pattern, replacement in VOLATILE:
        text = pattern.sub(replacement, text)
    return request["listener"] + " " + text.replace("\r\n", " | ")


def main():
    log = json.load(sys.stdin)
    for line in sorted({shape(r) for r in log["requests"]}):
        print(line)


if __name__ == "__main__":
    main()
