"""How a script on the office's bridge ends: by os._exit, whether its work
ended well or by an exception, after its output and the exception's trace
are written out.

Left to the interpreter's exit, the bridge's writer thread, still releasing
the office's objects the script went through, met the type library the exit
had already freed about one run in twenty: a segmentation fault of
binaryurpWriter after the script had printed its answer.

Usage: from bridge_end import run_then_exit; run_then_exit(main)
"""
import os
import sys
import traceback


def run_then_exit(main, *args):
    status = 0
    try:
        result = main(*args)
        if isinstance(result, int):
            status = result
    except BaseException:
        traceback.print_exc()
        status = 1
    finally:
        sys.stdout.flush()
        sys.stderr.flush()
        os._exit(status)
