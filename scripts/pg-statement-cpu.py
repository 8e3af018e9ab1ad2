#!/usr/bin/env python3
"""The database's processor time by statement, from a PostgreSQL server log
written with "-c log_statement_stats=on -c log_min_error_statement=log": each
bind and execute message's user and system time, summed by its statement
(a COMMIT by the statement its session ran before it), so that a change's
cost to the database is counted statement by statement in one run, which the
machine's load moves far less than it moves a run's operations a second.

    QAN_TEST_PG_LOG=/tmp/run.log \\
    QAN_TEST_PG_OPTIONS="-c log_statement_stats=on -c log_min_error_statement=log" \\
      scripts/with-postgres.sh build/reltests/bench/soap_bench --benchmark_filter=...
    scripts/pg-statement-cpu.py /tmp/run.log --per "WITH hf_item_new"

--per TEXT divides by how often the statement starting with TEXT ran (an
add's write: once a loop of the soap benchmark); --minus LOG takes off a
shorter run's log (the same case with fewer loops: the set-up goes);
--top N lines (default 30). The figures hold only the messages' own work,
not the waits for the next message; the statistics themselves cost each
message a few microseconds. The bind column holds a statement's parse and
bind messages; a bind also drops the portal of the statement before it.
"""

import argparse
import collections
import re

MESSAGE = re.compile(r"\[(\d+)\] LOG:  (BIND|EXECUTE|PARSE) MESSAGE STATISTICS")
USAGE = re.compile(r"!\t([0-9.]+) s user, ([0-9.]+) s system")
STATEMENT = re.compile(r"\[(\d+)\] STATEMENT:  (.*)")


def read(path, width):
    """Seconds and counts by (statement, message kind)."""
    seconds = collections.defaultdict(float)
    runs = collections.Counter()
    last = {}            # a session's last statement executed, for its COMMIT
    pending = {}         # a session's message whose statement comes next
    session = None
    with open(path, errors="replace") as log:
        for line in log:
            if m := MESSAGE.search(line):
                session = m.group(1)
                pending[session] = [m.group(2), None]
            elif (m := USAGE.search(line)) and session in pending:
                pending[session][1] = float(m.group(1)) + float(m.group(2))
            elif (m := STATEMENT.search(line)) and m.group(1) in pending:
                kind, cpu = pending.pop(m.group(1))
                if cpu is None:
                    continue
                text = " ".join(m.group(2).split())
                if text == "COMMIT":
                    text = "COMMIT after " + last.get(m.group(1), "?")
                elif kind == "EXECUTE":
                    last[m.group(1)] = text[: width - 13]
                seconds[(text[:width], kind)] += cpu
                runs[(text[:width], kind)] += 1
    return seconds, runs


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("log")
    p.add_argument("--minus")
    p.add_argument("--per")
    p.add_argument("--top", type=int, default=30)
    p.add_argument("--width", type=int, default=90)
    a = p.parse_args()
    seconds, runs = read(a.log, a.width)
    if a.minus:
        less, fewer = read(a.minus, a.width)
        for k in less:
            seconds[k] -= less[k]
            runs[k] -= fewer[k]
    unit, name = 1.0, "in all"
    if a.per:
        unit = sum(n for (text, kind), n in runs.items() if kind == "EXECUTE" and text.startswith(a.per))
        name = "a run of '%s'" % a.per
        if unit <= 0:
            raise SystemExit("no statement starts with " + repr(a.per))
    by = collections.defaultdict(lambda: [0.0, 0.0, 0])    # bind, execute, executions
    for (text, kind), s in seconds.items():
        by[text][0 if kind != "EXECUTE" else 1] += s
        if kind == "EXECUTE":
            by[text][2] += runs[(text, kind)]
    total = sum(b + e for b, e, _ in by.values())
    print("messages' processor time %.1f us %s (%d runs)" % (total / unit * 1e6, name, unit))
    print("%9s %6s %6s %9s %9s  statement" % ("us", "share", "runs", "bind us", "exec us"))
    for text, (b, e, n) in sorted(by.items(), key=lambda kv: -(kv[1][0] + kv[1][1]))[: a.top]:
        print("%9.1f %5.1f%% %6.2f %9.1f %9.1f  %s" % ((b + e) / unit * 1e6, 100 * (b + e) / total, n / unit,
                                                      b / unit * 1e6, e / unit * 1e6, text))


if __name__ == "__main__":
    main()
