#!/usr/bin/python3
"""Looks at the suite's bars in the test office's Writer frame as a user of
the office would find them, and clicks their buttons (by label) or the
office's own commands (".uno:..."), through the frame's dispatch.

Usage: bars.py <port> [label or .uno:command]...
Prints "toolbar=<resource>:<labels>" for the suite's toolbars,
"menu=<labels>" for the menu bar's top-level entries and, with a nested
entry, "menu.<entry>=<labels>"; "module-menu=<labels>" for the menu bar
Writer's configuration gives new windows; then "clicked=<what>" per click.
"""
import sys

import uno
from bridge_end import run_then_exit


def labels(container):
    out = []
    for i in range(container.Count):
        props = {p.Name: p.Value for p in container.getByIndex(i)}
        out.append((props.get("Label", "") or "-", props.get("CommandURL", ""), props.get("ItemDescriptorContainer")))
    return out


def find(container, label):
    for text, url, sub in labels(container):
        if text == label:
            return url
        if sub is not None:
            hit = find(sub, label)
            if hit:
                return hit
    return None


def main(port):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    ctx = resolver.resolve(f"uno:socket,host=127.0.0.1,port={port};urp;StarOffice.ComponentContext")
    smgr = ctx.ServiceManager
    desktop = smgr.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    frame = None
    for c in desktop.Components:
        if c.supportsService("com.sun.star.text.TextDocument") and c.CurrentController:
            frame = c.CurrentController.Frame
    lm = frame.LayoutManager
    ours = []
    for e in lm.getElements():
        if "custom_qan_" in e.ResourceURL:
            s = e.getSettings(False)
            ours.append(s)
            print(f"toolbar={e.ResourceURL}:" + "|".join(t for t, _, _ in labels(s)))
    menubar = lm.getElement("private:resource/menubar/menubar").getSettings(False)
    entries = labels(menubar)
    print("menu=" + "|".join(t for t, _, _ in entries))
    for text, _, sub in entries:
        if sub is not None and text not in ("", "-") and not text.startswith("~"):
            print(f"menu.{text}=" + "|".join(t for t, _, _ in labels(sub)))
    ours.append(menubar)
    # What every later window of Writer starts from: the office's own menu bar.
    supplier = smgr.createInstanceWithContext("com.sun.star.ui.ModuleUIConfigurationManagerSupplier", ctx)
    module = supplier.getUIConfigurationManager("com.sun.star.text.TextDocument")
    print("module-menu=" + "|".join(t for t, _, _ in labels(module.getSettings("private:resource/menubar/menubar", False))))
    helper = smgr.createInstanceWithContext("com.sun.star.frame.DispatchHelper", ctx)
    for what in sys.argv[2:]:
        url = what if what.startswith(".uno:") else next((u for s in ours for u in [find(s, what)] if u), None)
        if not url:
            print(f"missing={what}")
            continue
        helper.executeDispatch(frame, url, "", 0, ())
        print(f"clicked={what}")


run_then_exit(main, int(sys.argv[1]))
