#!/usr/bin/env python3
"""Every message and string id that the suite's code reads exists in the
table it reads it from.

The code reads its texts from two string tables: the messages table
(QanMsgsENU.strings, the message module) and the resources table
(QanRscsENU.strings, the language resources module). This check walks the
product sources (tests left out), finds each call of a function that reads
a text by its number, resolves the number (a literal or a named constant of
the file or of the headers it includes) and checks that the table the call
reads holds it. A call that takes a module reads that module's table; the
message layer's own boxes and status lines retry a text missing there in
the messages table, so for those either table will do.

Usage: message_ids.py <source root>   (exit status 1 with the list of misses)
"""

import re
import sys
from pathlib import Path

MESSAGES = "messages"
RESOURCES = "resources"
MODULE = "module"   # the table of the module argument, without the retry
MODULE_OR_MESSAGES = "module, then messages"

# Functions that read a text by its number: (id argument places, table or
# the kind of module rule, module argument place).
READERS = {
    # The message layer (core/util/msg).
    "vyxdmmsg_messagesGetVyxMsgStringFromId": ([2], MESSAGES, None),
    "vyxdmmsg_messagesRscSNPrintf": ([2], MESSAGES, None),
    "vyxdmmsg_messagesRscVSNPrintf": ([2], MESSAGES, None),
    "vyxdmmsg_dialogsStatusMsgDisplay": ([5], MODULE_OR_MESSAGES, 2),
    "vyxdmmsg_dialogsDisplayMsg": ([3, 4], MODULE_OR_MESSAGES, 1),
    "vyxdmmsg_dialogsDisplayError": ([3, 4], MODULE_OR_MESSAGES, 1),
    "vyxdmmsg_dialogsYesAllNoneQuestion": ([2], MODULE_OR_MESSAGES, 1),
    "vyxdmmsg_dialogsPickDirectory": ([3], MODULE_OR_MESSAGES, 2),
    # The string and format routines of the platform and of the utilities.
    "plat::loadString": ([1], MODULE, 0),
    "vyxutil_utlRscFormatMsg": ([3], MODULE, 2),
    "vyxutil_utlRscVFormatMsg": ([3], MODULE, 2),
    # The client commands' own helpers (resources table).
    "rscText": ([0], RESOURCES, None),
    "rscTextOr": ([0], RESOURCES, None),
    "statusText": ([3], MODULE_OR_MESSAGES + ":resources", None),
    "statusLine": ([2], MODULE_OR_MESSAGES + ":resources", None),
    # The client dialogs' helpers.
    "showMessage": ([2, 3], MODULE_OR_MESSAGES + ":resources", None),
    # The desktop's helpers (messages table).
    "messageText": ([0], MESSAGES, None),
    "showPaneText": ([1], MESSAGES, None),
    # The library command runner's boxes, status lines and pickers
    # (resources table).
    "messageBox": ([2], RESOURCES, None),
    "showStatus": ([2], MODULE_OR_MESSAGES + ":resources", None),
    "pickFolder": ([2], MODULE_OR_MESSAGES + ":resources", None),
}

# Module arguments whose table is known.
MODULE_ARGUMENTS = {
    "resources()": RESOURCES,
    "clcmd::resources()": RESOURCES,
    "cldlg::resources()": RESOURCES,
    "{}": MESSAGES,
    "plat::ModuleHandle{}": MESSAGES,
    "ModuleHandle{}": MESSAGES,
    "nullptr": MESSAGES,
    "messageModule()": MESSAGES,
    "qanmsg::messageModule()": MESSAGES,
}

# Each reader only where it is the one named so (the helpers have plain names).
READER_FOLDERS = {
    "statusText": ("client/commands",),
    "statusLine": ("client/commands",),
    "rscText": ("client/commands",),
    "rscTextOr": ("client/commands",),
    "showMessage": ("client/dialogs",),
    "messageText": ("client/desktop",),
    "showPaneText": ("client/desktop",),
    "messageBox": ("library/lbcmd",),
    "showStatus": ("library/lbcmd",),
    "pickFolder": ("library/lbcmd",),
}

SOURCE_FOLDERS = ("platform", "core", "library", "server", "client", "designer", "services", "messaging",
                  "integration", "imaging", "viewer", "interfaces")

DECLARATION = re.compile(r"\bconstexpr\s+(?:UINT|int|unsigned|DWORD|LONG|std::uint32_t|uint32_t|std::int32_t|int32_t|"
                         r"short|SHORT|WORD)\s+(k\w+\s*=[^;]*);")
CONSTANT = re.compile(r"(k\w+)\s*=\s*(0x[0-9A-Fa-f]+|\d+)u?\s*(?:,|$)")
INCLUDE = re.compile(r'#include\s+"([^"]+)"')


def read_table(path):
    ids = set()
    for line in path.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        number, _, _ = line.partition("\t")
        if number.strip().isdigit():
            ids.add(int(number))
    return ids


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def constants_of(text):
    found = {}
    for declaration in DECLARATION.findall(text):
        for name, value in CONSTANT.findall(declaration.strip()):
            found[name] = int(value, 0)
    return found


def split_arguments(text, start):
    """The arguments of the call whose '(' is at start; None when unbalanced."""
    depth, current, arguments = 0, [], []
    i = start
    while i < len(text):
        c = text[i]
        if c in "([{":
            depth += 1
            if depth > 1:
                current.append(c)
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                arguments.append("".join(current).strip())
                return arguments
            current.append(c)
        elif c == "," and depth == 1:
            arguments.append("".join(current).strip())
            current = []
        elif c == '"':
            j = i + 1
            while j < len(text) and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            current.append(text[i:j + 1])
            i = j
        else:
            current.append(c)
        i += 1
    return None


def resolve(argument, known):
    """The numbers an id argument can take: a literal, a named constant, or
    either side of a choice between them; None when it cannot be told."""
    choice = re.fullmatch(r"([^?]+)\?([^:]+):([^:?]+)", argument.replace("::", "#"))
    if choice:
        sides = [resolve(side.replace("#", "::"), known) for side in choice.groups()[1:]]
        return None if None in sides else [n for side in sides for n in side]
    value = argument.strip()
    value = re.sub(r"^static_cast<\w+>\((.*)\)$", r"\1", value).strip()
    if re.fullmatch(r"(0x[0-9A-Fa-f]+|\d+)u?", value):
        return [int(value.rstrip("u"), 0)]
    name = value.split("::")[-1]
    if re.fullmatch(r"k\w+", name) and name in known:
        return [known[name]]
    return None


def included(path, texts, root):
    """The project headers a source includes, directly or through others,
    nearest first."""
    order, seen, queue = [], {path}, [path]
    while queue:
        current = queue.pop(0)
        for include in INCLUDE.findall(texts.get(current, "")):
            header = root / include
            if header in texts and header not in seen:
                seen.add(header)
                order.append(header)
                queue.append(header)
    return order


def main(root):
    root = Path(root)
    tables = {MESSAGES: read_table(root / "resources" / "QanMsgsENU.strings"),
              RESOURCES: read_table(root / "resources" / "QanRscsENU.strings")}
    sources = []
    for folder in SOURCE_FOLDERS:
        base = root / folder
        if base.is_dir():
            sources += [p for p in base.rglob("*") if p.suffix in (".cpp", ".h") and "tests" not in p.parts
                        and "bench" not in p.parts]
    texts = {p: strip_comments(p.read_text(encoding="utf-8", errors="replace")) for p in sources}
    own = {p: constants_of(t) for p, t in texts.items()}

    reader_names = "|".join(re.escape(n) for n in READERS)
    call = re.compile(r"(?<![\w.>])(" + reader_names + r")\s*\(")
    misses, checked = [], 0
    for path, text in texts.items():
        relative = path.relative_to(root).as_posix()
        known = {}
        for header in reversed(included(path, texts, root)):
            known.update(own[header])
        known.update(own[path])
        for match in call.finditer(text):
            name = match.group(1)
            folders = READER_FOLDERS.get(name)
            if folders and not relative.startswith(folders):
                continue
            before = text[max(0, match.start() - 40):match.start()]
            if re.search(r"(?:\b(?:void|int|HRESULT|DWORD|std::string|bool|auto)\s+(?:\w+::)*|::)$", before):
                continue   # the helper's own definition or a member of another class
            arguments = split_arguments(text, match.end() - 1)
            if arguments is None:
                continue
            places, rule, module_place = READERS[name]
            if rule.startswith(MODULE_OR_MESSAGES + ":"):
                accepted = {rule.split(":")[1], MESSAGES}
            elif rule == MODULE_OR_MESSAGES or rule == MODULE:
                if module_place >= len(arguments):
                    continue
                table = MODULE_ARGUMENTS.get(arguments[module_place].replace(" ", ""))
                if table is None:
                    continue
                accepted = {table} | ({MESSAGES} if rule == MODULE_OR_MESSAGES else set())
            else:
                accepted = {rule}
            line = text.count("\n", 0, match.start()) + 1
            for place in places:
                if place >= len(arguments):
                    continue
                numbers = resolve(arguments[place], known)
                for number in numbers or []:
                    if number == 0:
                        continue
                    checked += 1
                    if not any(number in tables[t] for t in accepted):
                        misses.append(f"{relative}:{line}: {name} reads {number} ({arguments[place]}) from the "
                                      f"{' or '.join(sorted(accepted))} table, which has no such text")
    for miss in sorted(misses):
        print(miss)
    print(f"{checked} text ids checked, {len(misses)} missing")
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2]))
