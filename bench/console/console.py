#!/usr/bin/env python3
"""The web console's memory and its answers to many clients at once.

Each run starts two stelvaned stations side by side, alike but for the console: one with
<Web><Enabled>0 (off), one with <Web><Enabled>1 on a loopback port, its user and a password
written in the clear in StelvaneExtra.cfg (the station replaces it by its Argon2id hash when it
starts). Both relay the fleet benchmark's 1 Hz stream of 1000 B from its source to its caster
(bench/fleet/fleet.py, whose source, caster and settings this script reuses).

Per run, once both stations have logged in and settled:
  - PSS of each (/proc/PID/smaps_rollup) with the console on but never asked, and again after
    the 50 clients below have come and gone and the station has been idle for a while: the
    console's extra memory is the difference to the station with the console off;
  - whether the console's libraries are mapped (/proc/PID/maps): libevent must not be
    mapped by the station whose console is off;
  - 50 clients, each on a keep-alive connection of its own, ask GET /api/status with HTTP
    Basic at the same moment, once a second for --rounds rounds: the time from each request
    sent to its whole answer read, p50/p99/max, and any answer that is not 200.

    bench/console/console.py --stelvaned build/release/service/stelvaned --repeat 3

Standard library only. The stations are stopped by their ids (SIGTERM, then SIGKILL after 5 s)
and the scratch folder is removed unless --keep is given.
"""
import argparse
import asyncio
import base64
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fleet"))
import fleet  # noqa: E402  (the fleet benchmark's source, caster and settings)

CONSOLE_USER = "admin"
CONSOLE_PASSWORD = "bench console"
CLIENTS = 50


class Flag:
    """What fleet's source reads to mark its messages as measured: here, always."""
    value = 1


class Harness:
    """The fleet's source and caster on one asyncio loop in a thread of their own."""

    def __init__(self):
        self.loop = asyncio.new_event_loop()
        self.source = fleet.Source(Flag())
        self.caster = fleet.Caster()
        self.source_listener = fleet.listener_socket()
        self.caster_listener = fleet.listener_socket()
        self.source_port = self.source_listener.getsockname()[1]
        self.caster_port = self.caster_listener.getsockname()[1]
        self.stopped = None
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.ready = threading.Event()
        self.thread.start()
        self.ready.wait()

    def run(self):
        asyncio.set_event_loop(self.loop)

        async def main():
            self.stopped = asyncio.Event()
            servers = [
                await self.loop.create_server(lambda: fleet.SourceConnection(self.source),
                                              sock=self.source_listener),
                await self.loop.create_server(lambda: fleet.CasterConnection(self.caster),
                                              sock=self.caster_listener),
            ]
            ticker = asyncio.ensure_future(self.source.tick(self.stopped))
            self.ready.set()
            await self.stopped.wait()
            await ticker
            for server in servers:
                server.close()

        self.loop.run_until_complete(main())

    def stop(self):
        self.loop.call_soon_threadsafe(self.stopped.set)
        self.thread.join(10)


def extra_text(enabled, port):
    def e(name, value):
        return "<%s>%s</%s>\r\n" % (name, value, name)

    web = (e("Enabled", 1 if enabled else 0) + e("Listen", "127.0.0.1:%d" % port) +
           e("User", CONSOLE_USER) + e("Password", CONSOLE_PASSWORD) + e("Tls", 0) +
           e("CertFile", "") + e("KeyFile", ""))
    return ('<?xml version="1.0" encoding="UTF-8"?>\r\n<StelvaneExtra version="1">\r\n'
            "<Outputs>\r\n</Outputs>\r\n<Web>\r\n" + web + "</Web>\r\n</StelvaneExtra>\r\n")


def free_port():
    s = fleet.listener_socket()
    port = s.getsockname()[1]
    s.close()
    return port


class Station:
    def __init__(self, program, folder, harness, mount, console):
        self.console = console
        self.port = free_port()
        self.mount = mount
        os.makedirs(os.path.join(folder, ".config"), mode=0o700)
        with open(os.path.join(folder, "Stelvane.cfg"), "w") as f:
            f.write(fleet.settings_text(harness.source_port, harness.caster_port, mount))
        with open(os.path.join(folder, "StelvaneExtra.cfg"), "w") as f:
            f.write(extra_text(console, self.port))
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, ".config"),
                   XDG_DATA_HOME=os.path.join(folder, "data"))
        self.log = open(os.path.join(folder, "stelvaned.log"), "w")
        self.proc = subprocess.Popen([program, "--dir", folder], env=env, stdout=self.log,
                                     stderr=subprocess.STDOUT)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()

    def rollup(self):
        """Pss, Rss and private kB from smaps_rollup."""
        values = {}
        with open("/proc/%d/smaps_rollup" % self.proc.pid) as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                    values[parts[0][:-1]] = int(parts[1])
        return {"pss": values.get("Pss", 0), "rss": values.get("Rss", 0),
                "private": values.get("Private_Clean", 0) + values.get("Private_Dirty", 0)}

    def by_mapping(self):
        """{mapping name: (Pss kB, Private_Dirty kB)} from /proc/PID/smaps."""
        sums = {}
        name = None
        with open("/proc/%d/smaps" % self.proc.pid) as f:
            for line in f:
                parts = line.split()
                if not parts[0].endswith(":"):  # a mapping's first line
                    name = os.path.basename(parts[5]) if len(parts) > 5 else "[anonymous]"
                    sums.setdefault(name, [0, 0])
                elif parts[0] == "Pss:":
                    sums[name][0] += int(parts[1])
                elif parts[0] == "Private_Dirty:":
                    sums[name][1] += int(parts[1])
        return sums

    def run_ns(self):
        """Time on a CPU of the station's threads, ns (/proc/PID/task/*/schedstat)."""
        tasks = "/proc/%d/task" % self.proc.pid
        total = 0
        for task in os.listdir(tasks):
            with open(os.path.join(tasks, task, "schedstat")) as f:
                total += int(f.read().split()[0])
        return total

    def maps_console_library(self):
        with open("/proc/%d/maps" % self.proc.pid) as f:
            return "libevent" in f.read()


async def ask_status(port, rounds, clients):
    """clients keep-alive connections; each round all of them send GET /api/status at once.
    Returns (latencies in ms, answers that were not 200)."""
    auth = base64.b64encode(("%s:%s" % (CONSOLE_USER, CONSOLE_PASSWORD)).encode()).decode()
    request = ("GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAuthorization: Basic %s\r\n"
               "Accept: application/json\r\n\r\n" % (port, auth)).encode()
    conns = [await asyncio.open_connection("127.0.0.1", port) for _ in range(clients)]

    async def one(conn):
        reader, writer = conn
        start = time.monotonic_ns()
        writer.write(request)
        head = await reader.readuntil(b"\r\n\r\n")
        status = int(head.split(b" ", 2)[1])
        length = 0
        for line in head.split(b"\r\n"):
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":", 1)[1])
        await reader.readexactly(length)
        return (time.monotonic_ns() - start) / 1e6, status

    latencies, bad = [], []
    next_round = time.monotonic()
    for _ in range(rounds):
        results = await asyncio.wait_for(asyncio.gather(*(one(c) for c in conns)), 10)
        for ms, status in results:
            latencies.append(ms)
            if status != 200:
                bad.append(status)
        next_round += 1.0
        await asyncio.sleep(max(0.0, next_round - time.monotonic()))
    for _, writer in conns:
        writer.close()
        await writer.wait_closed()
    return latencies, bad


def print_differences(title, offs, ons):
    print("%s, per mapping where the stations differ (kB): PSS off, PSS on, private dirty "
          "off, private dirty on" % title, file=sys.stderr)
    zero = [0, 0]
    for name in sorted(set(offs) | set(ons),
                       key=lambda n: -(ons.get(n, zero)[0] - offs.get(n, zero)[0])):
        a, b = offs.get(name, zero), ons.get(name, zero)
        if a != b:
            print("  %-28s %6d %6d %6d %6d" % (name, a[0], b[0], a[1], b[1]), file=sys.stderr)


def wait_logged_in(harness, mounts, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if all(m in harness.caster.logins for m in mounts):
            return True
        time.sleep(0.1)
    return False


def one_run(args, scratch, number):
    harness = Harness()
    stations = []
    try:
        load = fleet.loadavg()
        off = Station(args.stelvaned, os.path.join(scratch, "off%d" % number), harness,
                      "OFF%d" % number, False)
        on = Station(args.stelvaned, os.path.join(scratch, "on%d" % number), harness,
                     "ON%d" % number, True)
        stations = [off, on]
        if not wait_logged_in(harness, [off.mount, on.mount], 30):
            raise RuntimeError("a station did not log in to the caster")
        time.sleep(args.settle)
        row = {"load": load, "off": off.rollup(), "on_unasked": on.rollup(),
               "off_maps": off.maps_console_library(), "on_maps": on.maps_console_library()}
        if args.smaps:
            print_differences("run %d, console never asked" % number, off.by_mapping(),
                              on.by_mapping())
        # The first Basic request checks the password's hash (64 MiB, once); a page logs in once.
        latencies, bad = asyncio.run(ask_status(on.port, 1, 1))
        if bad:
            raise RuntimeError("the console answered %s" % bad)
        cpu_before = on.run_ns(), off.run_ns()
        latencies, bad = asyncio.run(ask_status(on.port, args.rounds, CLIENTS))
        cpu_after = on.run_ns(), off.run_ns()
        # What the answers cost the station: its CPU beyond the same relay's without them.
        extra_ns = (cpu_after[0] - cpu_before[0]) - (cpu_after[1] - cpu_before[1])
        row["us_per_answer"] = extra_ns / 1000.0 / max(1, len(latencies))
        latencies.sort()
        row.update(p50=statistics.median(latencies), p99=fleet.percentile(latencies, 99),
                   max=latencies[-1], answers=len(latencies), bad=len(bad))
        time.sleep(args.settle)
        row["fds_after"] = (len(os.listdir("/proc/%d/fd" % off.proc.pid)),
                            len(os.listdir("/proc/%d/fd" % on.proc.pid)))
        print("run %d: descriptors after the clients, off / on: %d / %d" % (
            (number,) + row["fds_after"]), file=sys.stderr)
        row["off_after"] = off.rollup()
        row["on_after"] = on.rollup()
        if args.smaps:
            print_differences("run %d, after the clients" % number, off.by_mapping(),
                              on.by_mapping())
        row["lost"] = harness.caster.gaps + harness.caster.disordered
        return row
    finally:
        for station in stations:
            station.stop()
        harness.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--stelvaned", required=True)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--rounds", type=int, default=20, help="rounds of 50 requests")
    parser.add_argument("--settle", type=float, default=5.0, help="idle seconds before PSS")
    parser.add_argument("--smaps", action="store_true",
                        help="print where the two stations' memory differs, per mapping")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix="stelvane-console-bench.")
    rows = []
    try:
        for number in range(1, args.repeat + 1):
            row = one_run(args, scratch, number)
            rows.append(row)
            print("run %d done (load %s)" % (number, row["load"]), file=sys.stderr)
    finally:
        if args.keep:
            print("scratch folder kept: " + scratch, file=sys.stderr)
        else:
            shutil.rmtree(scratch, ignore_errors=True)

    print("| run | load before | PSS off kB | PSS on, unasked kB | extra kB | PSS off / on after "
          "the clients kB | extra kB | private off / on kB | libevent mapped off / on | "
          "50 clients: answers | p50 ms | p99 ms | max ms | not 200 | CPU µs per answer | "
          "stream gaps |")
    print("|" + "---|" * 16)
    for i, r in enumerate(rows, 1):
        print("| %d | %s | %d | %d | %d | %d / %d | %d | %d / %d | %s / %s | %d | %.2f | %.2f | "
              "%.2f | %d | %.0f | %d |" % (
                  i, r["load"], r["off"]["pss"], r["on_unasked"]["pss"],
                  r["on_unasked"]["pss"] - r["off"]["pss"], r["off_after"]["pss"],
                  r["on_after"]["pss"], r["on_after"]["pss"] - r["off_after"]["pss"],
                  r["off_after"]["private"], r["on_after"]["private"],
                  "yes" if r["off_maps"] else "no", "yes" if r["on_maps"] else "no",
                  r["answers"], r["p50"], r["p99"], r["max"], r["bad"], r["us_per_answer"],
                  r["lost"]))
    med = statistics.median
    extra_unasked = med(r["on_unasked"]["pss"] - r["off"]["pss"] for r in rows)
    extra_after = med(r["on_after"]["pss"] - r["off_after"]["pss"] for r in rows)
    p99 = med(r["p99"] for r in rows)
    print("| **median** | | | | %d | | %d | | | | %.2f | %.2f | %.2f | | %.0f | |" % (
        extra_unasked, extra_after, med(r["p50"] for r in rows), p99, med(r["max"] for r in rows),
        med(r["us_per_answer"] for r in rows)))
    print()
    print("Load average after: %s" % fleet.loadavg())
    met_memory = max(extra_unasked, extra_after) <= 1024
    met_clients = p99 <= 50 and all(r["bad"] == 0 for r in rows)
    print("| target | measured | result |\n|---|---|---|")
    print("| idle station: console's extra PSS ≤ 1 MB | %d kB unasked, %d kB after the clients "
          "(medians) | %s |" % (extra_unasked, extra_after, "pass" if met_memory else "**FAIL**"))
    print("| 50 clients at once: p99 ≤ 50 ms, all answered 200 | %.2f ms (median of the runs' "
          "p99) | %s |" % (p99, "pass" if met_clients else "**FAIL**"))
    return 0 if met_memory and met_clients else 1


if __name__ == "__main__":
    sys.exit(main())
