#!/usr/bin/env python3
"""An independent writer of the groupware text files, from the tables of
the item kinds: textfile.py <kind> <strings file> <values file>.

The values file holds "item=value" lines (the value as the client reads it);
the strings file is the language library's table. The file is written to
standard output with CR LF line ends, as a text-mode writer would."""
import sys

MEMO = [(18041, 18160, True, True, False), (18046, 18161, False, True, False), (18043, 18162, True, True, False),
        (18047, 18163, True, False, False), (18048, 18164, True, False, False), (18040, 18165, False, True, False)]
CALENDAR = [(18050, 18165, False, True, False), (18053, 18173, False, False, False), (18051, 18171, False, True, False),
            (18052, 18172, False, True, False), (18054, 18174, False, False, False), (18056, 18175, True, False, False),
            (18057, 18163, True, False, False), (18058, 18164, True, False, False), (18059, 18176, False, False, False),
            (18060, 18177, False, False, False), (18055, 18178, False, False, False)]
TODO = [(18070, 18165, False, True, False), (18071, 18171, False, True, False), (18072, 18179, False, True, False),
        (18073, 18180, False, False, False), (18074, 18181, False, False, False), (18075, 18178, False, False, False)]
CONTACT_ROWS = [(18081, 18183, True, False), (18082, 18184, True, False), (18083, 18185, False, False),
                (18084, 18186, False, False), (18085, 18187, False, True), (18086, 18188, False, False),
                (18087, 18189, False, True), (18088, 18190, False, False), (18089, 18191, False, False),
                (18090, 18192, False, False), (18091, 18193, False, False), (18092, 18194, False, False),
                (18093, 18195, False, False), (18094, 18196, False, False), (18095, 18197, False, True),
                (18096, 18198, False, False), (18097, 18199, False, False), (18098, 18200, False, False),
                (18099, 18173, False, False), (18100, 18201, False, False), (18101, 18202, False, False),
                (18102, 18203, False, True), (18103, 18204, False, False), (18104, 18205, False, False),
                (18105, 18206, False, False), (18106, 18207, False, False), (18107, 18208, False, False),
                (18108, 18209, False, True), (18110, 18210, False, False), (18111, 18211, False, False),
                (18112, 18212, False, False), (18113, 18213, False, False)]
CONTACT = [(item, label, False, always, blank) for item, label, always, blank in CONTACT_ROWS]
KINDS = {1: (MEMO, 18049), 5: (MEMO, 18049), 2: (CALENDAR, 18065), 4: (TODO, 18076), 3: (CONTACT, 18109)}


def strings(path):
    table = {}
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if not line or line.startswith("#") or "\t" not in line:
            continue
        number, text = line.split("\t", 1)
        if number.isdigit():
            text = text.replace("\\\\", "\0").replace("\\t", "\t").replace("\\n", "\n").replace("\\r", "\r")
            table[int(number)] = text.replace("\0", "\\")
    return table


def common(name):
    first = name.split("/")[0]
    return first[3:] if first[:3].upper() == "CN=" else first


def main():
    kind, table = int(sys.argv[1]), strings(sys.argv[2])
    values = {}
    for line in open(sys.argv[3], encoding="utf-8").read().split("\n"):
        if "=" in line:
            key, value = line.split("=", 1)
            values[key] = value.replace("\x01", "\n")
    lines, body = KINDS[kind]
    out = ""
    for item, label, names, always, blank in lines:
        value = values.get(table.get(item, ""), "")
        if not value:
            value = values.get(table.get(item + 100, ""), "")
        if names and value:
            value = ", ".join(common(part.lstrip(" ")) for part in value.split(","))
        if value or always:
            out += "%s: %s\n" % (table[label], value)
        if blank:
            out += "\n"
    text = values.get(table[body], "")
    out += "\n%s\n" % text if text else "\n"
    sys.stdout.buffer.write(out.replace("\n", "\r\n").encode("utf-8"))


main()
