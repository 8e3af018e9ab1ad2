#!/usr/bin/python3
"""Says where on the screen the test office shows what a person looks for,
as the office tells its accessibility tools: the menu and toolbar entries of
its windows and the entries of any menu open there, by their names. Run it
only while the office's thread is its own (a question open in the office
keeps the office from answering).

Usage: where.py <port>   (prints "<name>=<left>,<top>,<width>,<height>" for
each shown entry)
"""
import sys
import uno

MENU_ROLES = tuple(uno.getConstantByName("com.sun.star.accessibility.AccessibleRole." + r)
                   for r in ("MENU_BAR", "MENU", "MENU_ITEM", "CHECK_MENU_ITEM", "RADIO_MENU_ITEM", "POPUP_MENU",
                             "PUSH_BUTTON", "TOGGLE_BUTTON", "TOOL_BAR"))
# The document's own content is no place a person looks for a command.
SKIPPED = tuple(uno.getConstantByName("com.sun.star.accessibility.AccessibleRole." + r)
                for r in ("DOCUMENT", "DOCUMENT_TEXT", "PARAGRAPH", "SCROLL_PANE"))
SHOWING = uno.getConstantByName("com.sun.star.accessibility.AccessibleStateType.SHOWING")


def walk(context, out, depth=0):
    if depth > 12:
        return
    try:
        count = context.getAccessibleChildCount()
    except Exception:
        return
    for i in range(min(count, 400)):
        try:
            child = context.getAccessibleChild(i).getAccessibleContext()
        except Exception:
            continue
        try:
            role = child.getAccessibleRole()
            name = child.getAccessibleName()
            states = child.getAccessibleStateSet()
            showing = (states & SHOWING) if isinstance(states, int) else states.contains(SHOWING)
        except Exception:
            continue
        if role in MENU_ROLES and name and showing:
            try:
                at = child.getLocationOnScreen()
                size = child.getSize()
                out.append(f"{name}={at.X},{at.Y},{size.Width},{size.Height}")
            except Exception:
                pass
        if role not in SKIPPED:
            walk(child, out, depth + 1)


port = int(sys.argv[1])
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
ctx = resolver.resolve(f"uno:socket,host=127.0.0.1,port={port};urp;StarOffice.ComponentContext")
smgr = ctx.ServiceManager
toolkit = smgr.createInstanceWithContext("com.sun.star.awt.Toolkit", ctx)
out = []
for i in range(toolkit.getTopWindowCount()):
    window = toolkit.getTopWindow(i)
    try:
        walk(window.getAccessibleContext(), out)
    except Exception:
        continue
print("\n".join(out))
