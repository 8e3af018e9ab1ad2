#!/usr/bin/python3
"""Sends a command URL to the office's desktop, as a menu entry would, and
prints what the command's handler answered.

Usage: dispatch.py <port> <url>   (prints "dispatched=<url>", then "state=<n>" and
"result=<text>", empty when none)
"""
import sys

import uno
from bridge_end import run_then_exit


def main(port, url):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    ctx = resolver.resolve(f"uno:socket,host=127.0.0.1,port={port};urp;StarOffice.ComponentContext")
    smgr = ctx.ServiceManager
    desktop = smgr.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    helper = smgr.createInstanceWithContext("com.sun.star.frame.DispatchHelper", ctx)
    result = helper.executeDispatch(desktop, url, "", 0, ())
    print(f"dispatched={url}")
    # A handler that tells the result gives its event: the state and the text.
    text = getattr(result, "Result", None)
    print(f"state={getattr(result, 'State', '')}")
    print(f"result={text if isinstance(text, str) else ''}")


run_then_exit(main, int(sys.argv[1]), sys.argv[2])
