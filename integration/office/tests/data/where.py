#!/usr/bin/python3
"""Says where on the screen the test office shows a menu of its menu bars,
or an entry of that menu, as the office tells its accessibility tools. Only
the menu bars are looked through, so that a toolbar button of the same name
is never taken for the menu's entry. Run it only while the office's thread is
its own (a question open in the office keeps the office from answering).

Usage: where.py <port> <menu> [<entry>]   (prints "<left>,<top>,<width>,<height>"
of the first such menu or entry shown, or nothing)
"""
import sys

import uno
from bridge_end import run_then_exit

ROLE = "com.sun.star.accessibility.AccessibleRole."
MENU_BAR = uno.getConstantByName(ROLE + "MENU_BAR")
MENU = uno.getConstantByName(ROLE + "MENU")
ENTRIES = tuple(uno.getConstantByName(ROLE + r) for r in ("MENU_ITEM", "CHECK_MENU_ITEM", "RADIO_MENU_ITEM", "MENU"))
# Where no menu bar is: the document (a spreadsheet's table alone offers
# hundreds of cells, each a call over the bridge, which on a loaded machine
# took the look past its time), its panes and the toolbars.
SKIPPED = tuple(uno.getConstantByName(ROLE + r)
                for r in ("DOCUMENT", "DOCUMENT_TEXT", "DOCUMENT_SPREADSHEET", "DOCUMENT_PRESENTATION", "TABLE",
                          "PARAGRAPH", "SCROLL_PANE", "TOOL_BAR"))
SHOWING = uno.getConstantByName("com.sun.star.accessibility.AccessibleStateType.SHOWING")


def children(context):
    try:
        count = context.getAccessibleChildCount()
    except Exception:
        return
    for i in range(min(count, 400)):
        try:
            yield context.getAccessibleChild(i).getAccessibleContext()
        except Exception:
            continue


def showing(context):
    states = context.getAccessibleStateSet()
    return (states & SHOWING) if isinstance(states, int) else states.contains(SHOWING)


def menu_bars(context, depth=0):
    if depth > 6:
        return
    for child in children(context):
        try:
            role = child.getAccessibleRole()
        except Exception:
            continue
        if role == MENU_BAR:
            yield child
        elif role not in SKIPPED:
            yield from menu_bars(child, depth + 1)


def named(context, name, roles):
    for child in children(context):
        try:
            if child.getAccessibleRole() in roles and child.getAccessibleName() == name and showing(child):
                return child
        except Exception:
            continue
    return None


def where(port, menu, entry):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    ctx = resolver.resolve(f"uno:socket,host=127.0.0.1,port={port};urp;StarOffice.ComponentContext")
    toolkit = ctx.ServiceManager.createInstanceWithContext("com.sun.star.awt.Toolkit", ctx)
    for i in range(toolkit.getTopWindowCount()):
        try:
            bars = list(menu_bars(toolkit.getTopWindow(i).getAccessibleContext()))
        except Exception:
            continue
        for bar in bars:
            found = named(bar, menu, (MENU,))
            if found is not None and entry:
                found = named(found, entry, ENTRIES)
            if found is not None:
                at = found.getLocationOnScreen()
                size = found.getSize()
                return f"{at.X},{at.Y},{size.Width},{size.Height}"
    return ""


run_then_exit(lambda: print(where(int(sys.argv[1]), sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "")))
