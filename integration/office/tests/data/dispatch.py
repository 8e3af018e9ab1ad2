#!/usr/bin/python3
"""Sends a command URL to the test office as a program beside it would: to
the office's desktop through the dispatch helper, whatever document is (or
is not) open.

Usage: dispatch.py <port> <url>   (prints "dispatched=<url>")
"""
import os
import sys
import uno

port, url = int(sys.argv[1]), sys.argv[2]
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
ctx = resolver.resolve(f"uno:socket,host=127.0.0.1,port={port};urp;StarOffice.ComponentContext")
smgr = ctx.ServiceManager
desktop = smgr.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
helper = smgr.createInstanceWithContext("com.sun.star.frame.DispatchHelper", ctx)
helper.executeDispatch(desktop, url, "", 0, ())
print(f"dispatched={url}")
sys.stdout.flush()
# The bridge's threads do not always end cleanly at the interpreter's exit.
os._exit(0)
