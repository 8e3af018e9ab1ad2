#!/usr/bin/python3
"""Adds an extension to the test office's own profile from inside the running
office (the user's repository), approving what the office asks.

Usage: add_extension.py <port> <file.oxt>   (prints "added=<identifier>")
"""
import sys

import uno
import unohelper
from com.sun.star.task import XInteractionHandler, XInteractionApprove
from com.sun.star.ucb import XCommandEnvironment

from bridge_end import run_then_exit


class Approve(unohelper.Base, XInteractionHandler):
    def handle(self, request):
        for c in request.Continuations:
            if c.queryInterface(uno.getTypeByName("com.sun.star.task.XInteractionApprove")):
                c.select()
                return


class Environment(unohelper.Base, XCommandEnvironment):
    def getInteractionHandler(self):
        return Approve()

    def getProgressHandler(self):
        return None


def main(port, oxt):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    ctx = resolver.resolve(f"uno:socket,host=127.0.0.1,port={port};urp;StarOffice.ComponentContext")
    manager = ctx.getValueByName("/singletons/com.sun.star.deployment.ExtensionManager")
    package = manager.addExtension(uno.systemPathToFileUrl(oxt), (), "user", None, Environment())
    print(f"added={package.Identifier.Value}" if package else "added=")


run_then_exit(main, int(sys.argv[1]), sys.argv[2])
