#!/usr/bin/python3
"""Says where the test office shows the docked toolbars of each shown
window, and each button of the suite's toolbars, as the office tells its
accessibility tools: a button behind the bar's overflow arrow is not shown.

Usage: shown_bars.py <port>
Prints, per document window n (from 0), "bar.<n>=<resource> <left>,<top>,<width>,<height>"
for every visible docked toolbar and "button.<n>=<label> <left>,<top>,<width>,<height> shown|hidden"
for every button of the suite's toolbars (positions on the screen).
"""
import sys

import uno
from bridge_end import run_then_exit

SHOWING = uno.getConstantByName("com.sun.star.accessibility.AccessibleStateType.SHOWING")


def showing(context):
    states = context.getAccessibleStateSet()
    return bool(states & SHOWING) if isinstance(states, int) else states.contains(SHOWING)


def rectangle(at, size):
    return f"{at.X},{at.Y},{size.Width},{size.Height}"


def main(port):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    ctx = resolver.resolve(f"uno:socket,host=127.0.0.1,port={port};urp;StarOffice.ComponentContext")
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    frames = desktop.getFrames()
    for n in range(frames.getCount()):
        frame = frames.getByIndex(n)
        try:
            if not frame.getContainerWindow().isVisible():
                continue   # a window on its way out
        except Exception:
            continue
        layout = frame.LayoutManager
        for element in layout.getElements():
            url = element.ResourceURL
            if "/toolbar/" not in url or not layout.isElementVisible(url) or not layout.isElementDocked(url):
                continue
            window = element.RealInterface
            try:
                context = window.getAccessibleContext()
                where = context.getLocationOnScreen()
                print(f"bar.{n}={url} {rectangle(where, window.getPosSize())}")
            except Exception:
                continue
            if "custom_qan_" not in url:
                continue
            for i in range(context.getAccessibleChildCount()):
                item = context.getAccessibleChild(i).getAccessibleContext()
                name = item.getAccessibleName()
                if not name:
                    continue
                shown = showing(item)
                at = item.getLocationOnScreen() if shown else uno.createUnoStruct("com.sun.star.awt.Point")
                print(f"button.{n}={name} {rectangle(at, item.getSize())} {'shown' if shown else 'hidden'}")


run_then_exit(main, int(sys.argv[1]))
