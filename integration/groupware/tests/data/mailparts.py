#!/usr/bin/python3
"""Reads a received message with Python's email package and prints, a line
each, its sender, recipients, subject, plain-text body and each attachment's
file name and content (backslashes, tabs and line ends escaped)."""

import sys
from email import policy
from email.parser import BytesParser


def esc(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n")


with open(sys.argv[1], "rb") as f:
    message = BytesParser(policy=policy.default).parse(f)
print("from\t" + esc(str(message["From"])))
print("to\t" + esc(str(message["To"])))
print("subject\t" + esc(str(message["Subject"])))
body = message.get_body(preferencelist=("plain",))
print("body\t" + esc(body.get_content() if body is not None else ""))
for part in message.iter_attachments():
    content = part.get_payload(decode=True) or b""
    print("file\t" + esc(part.get_filename() or "") + "\t" + esc(content.decode("utf-8", "replace")))
