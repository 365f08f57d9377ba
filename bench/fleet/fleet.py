#!/usr/bin/env python3
"""Fleet benchmark: N relay processes on one machine, all relaying to one local caster.

Each station is one relay process: stelvaned (the default), or str2str as a peer to compare
with (--relays str2str). A stelvaned station has a folder of its own (settings, key), its
input (mode 2, TCP client) connects to the harness's source and its output logs in to the
harness's caster; a str2str station does the same from its command line (input
tcpcli://127.0.0.1:PORT, output ntrips://:PASSWORD@127.0.0.1:PORT/MOUNT, NTRIP 1.0). The
source sends every connection 1000 B once a second, each message stamped with its stream,
sequence number and the CLOCK_MONOTONIC time it was written. Every station logs in under a
mount point of its own; the caster checks every message and records its latency.

Reported per run: the fleet's start-up time (first process started to last station logged
in) and the time until the last was spawned, PSS per station (from /proc/PID/smaps_rollup),
the fleet's total CPU over the measured phase in % of one core, how often a station's
threads wake and what a wake-up costs (/proc/PID/task/*/schedstat and status), latency
p50/p99/max across all stations, messages lost or damaged, the harness's own CPU and the
machine's load. Several runs give the median of each figure, per relay. With several relays
(--relays stelvaned str2str) their runs alternate, so that each meets the machine's load
alike. --start-twice starts and stops the fleet once before the measured start, which then
finds every station's key and protected settings; str2str keeps nothing between starts, so
its stations start once (the row says so).

    bench/fleet/fleet.py --stelvaned build/release/service/stelvaned --stations 1000 2000 --repeat 3
    bench/fleet/fleet.py --relays stelvaned str2str --stelvaned build/release/service/stelvaned \
        --stations 200 --repeat 3

--str2str PATH gives the peer's program (default: str2str on PATH). The stations are
children of a spawner process of the harness, which stops each by its id (SIGTERM, then
SIGKILL after the grace period); the scratch folder is removed unless --keep is given.
"""
import argparse
import asyncio
import multiprocessing
import os
import resource
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

MAGIC = b"STVF"
HEADER = struct.Struct("<4sIIqB")  # magic, stream, sequence, sent ns, measured flag
MESSAGE_BYTES = 1000
SLOTS = 100  # the second is cut into 10 ms slots; each stream sends in its own slot
PASSWORD = "fleetpass"
USER = "fleet"


def message(stream, sequence, measured):
    head = HEADER.pack(MAGIC, stream, sequence, time.monotonic_ns(), 1 if measured else 0)
    return head + bytes(MESSAGE_BYTES - len(head))


# ---------------------------------------------------------------------------------------
# Source: a TCP server each station's input connects to (runs in a process of its own).


class SourceConnection(asyncio.Protocol):
    def __init__(self, source):
        self.source = source
        self.transport = None
        self.stream = 0
        self.sequence = 0

    def connection_made(self, transport):
        self.transport = transport
        self.stream = self.source.add(self)

    def connection_lost(self, exc):
        self.source.remove(self)

    def data_received(self, data):
        pass  # a relay in client mode sends nothing that matters here


class Source:
    def __init__(self, measured):
        self.measured = measured  # shared flag: messages now carry the measured mark
        self.slots = [set() for _ in range(SLOTS)]
        self.next_stream = 1
        self.measured_sent = 0

    def add(self, conn):
        stream = self.next_stream
        self.next_stream += 1
        self.slots[stream % SLOTS].add(conn)
        return stream

    def remove(self, conn):
        self.slots[conn.stream % SLOTS].discard(conn)

    async def tick(self, stop):
        slot = 0
        next_time = time.monotonic()
        while not stop.is_set():
            measured = bool(self.measured.value)
            for conn in list(self.slots[slot]):
                conn.transport.write(message(conn.stream, conn.sequence, measured))
                conn.sequence += 1
                if measured:
                    self.measured_sent += 1
            slot = (slot + 1) % SLOTS
            next_time += 1.0 / SLOTS
            await asyncio.sleep(max(0.0, next_time - time.monotonic()))


def run_source(listener, measured, stop, result):
    async def main():
        source = Source(measured)
        loop = asyncio.get_running_loop()
        server = await loop.create_server(lambda: SourceConnection(source), sock=listener,
                                          backlog=4096)
        stopped = asyncio.Event()
        threading.Thread(target=lambda: (stop.wait(), loop.call_soon_threadsafe(stopped.set)),
                         daemon=True).start()
        ticker = asyncio.create_task(source.tick(stopped))
        await stopped.wait()
        await ticker
        server.close()
        result.send((source.measured_sent, os.times()))

    asyncio.run(main())


# ---------------------------------------------------------------------------------------
# Caster: takes every station's SOURCE login and checks what arrives.


class CasterConnection(asyncio.Protocol):
    def __init__(self, caster):
        self.caster = caster
        self.transport = None
        self.header = b""
        self.mount = None
        self.buffer = bytearray()
        self.last = {}  # stream -> last sequence

    def connection_made(self, transport):
        self.transport = transport

    def data_received(self, data):
        now = time.monotonic_ns()
        if self.mount is None:
            self.header += data
            end = self.header.find(b"\r\n\r\n")
            if end < 0:
                if len(self.header) > 4096:
                    self.transport.abort()
                return
            line = self.header.split(b"\r\n", 1)[0].decode("latin-1")
            parts = line.split()
            if len(parts) < 3 or parts[0] != "SOURCE" or parts[1] != PASSWORD:
                self.transport.abort()
                return
            self.mount = parts[2].lstrip("/")
            self.transport.write(b"ICY 200 OK\r\n")
            self.caster.login(self.mount, now)
            data = self.header[end + 4:]
        self.buffer += data
        self.scan(now)

    def scan(self, now):
        buf = self.buffer
        pos = 0
        while True:
            start = buf.find(MAGIC, pos)
            if start < 0:
                # keep a possible beginning of a magic at the end
                keep = max(pos, len(buf) - (len(MAGIC) - 1))
                self.caster.damaged += keep - pos
                pos = keep
                break
            self.caster.damaged += start - pos
            if len(buf) - start < MESSAGE_BYTES:
                pos = start
                break
            _, stream, sequence, sent, measured = HEADER.unpack_from(buf, start)
            self.caster.arrived(self, stream, sequence, sent, measured, now)
            pos = start + MESSAGE_BYTES
        del buf[:pos]


class Caster:
    def __init__(self):
        self.logins = {}  # mount -> first login time (ns)
        self.login_count = 0
        self.latencies = []  # ns, measured messages
        self.measured_arrived = 0
        self.all_arrived = 0
        self.damaged = 0
        self.gaps = 0
        self.disordered = 0

    def login(self, mount, now):
        self.login_count += 1
        self.logins.setdefault(mount, now)

    def arrived(self, conn, stream, sequence, sent, measured, now):
        self.all_arrived += 1
        last = conn.last.get(stream)
        if last is not None:
            if sequence <= last:
                self.disordered += 1
            elif sequence > last + 1:
                self.gaps += sequence - last - 1
        conn.last[stream] = sequence
        if measured:
            self.measured_arrived += 1
            self.latencies.append(now - sent)


# ---------------------------------------------------------------------------------------
# The fleet.


def settings_text(source_port, caster_port, mount):
    def e(name, value):
        return "<%s>%s</%s>\r\n" % (name, value, name)

    inp = (e("CommType", 2) + e("COM_Port", "COM1") + e("COM_Baud", 115200) +
           e("Network_IP", "127.0.0.1") + e("Network_Port", source_port) +
           e("Network_User", USER) + e("Network_Password", "") + e("Network_MountPoint", ""))
    out = (e("Output_Server_IP", "127.0.0.1") + e("Output_Server_Port", caster_port) +
           e("Output_Server_User", USER) + e("Output_Server_Password", PASSWORD) +
           e("Output_Server_Mountpoint", mount))
    opt = e("Display", 0) + e("HEX", 0) + e("AutoSave", 0)
    return ('<?xml version="1.0" encoding="UTF-8"?>\r\n<HEAD>\r\n<Tolvisk>\r\n' +
            e("Ver", "1.0.1.1") + "<Input>\r\n" + inp + "</Input>\r\n<Output>\r\n" + out +
            "</Output>\r\n<Option>\r\n" + opt + "</Option>\r\n</Tolvisk>\r\n</HEAD>\r\n")


class Stelvaned:
    """A station as stelvaned: a folder with its settings, its key and its own XDG folders."""

    name = "stelvaned"
    keeps_settings = True  # its key and protected password are made at the first start

    def __init__(self, path):
        self.path = path

    def make_station(self, folder, source_port, caster_port, mount):
        """Makes the station's folder; returns its command line and environment."""
        os.makedirs(os.path.join(folder, ".config"), mode=0o700)
        with open(os.path.join(folder, "Stelvane.cfg"), "w") as f:
            f.write(settings_text(source_port, caster_port, mount))
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, ".config"),
                   XDG_DATA_HOME=os.path.join(folder, "data"))
        return [self.path, "--dir", folder], env


class Str2str:
    """A station as str2str: everything is on its command line, nothing kept between starts."""

    name = "str2str"
    keeps_settings = False

    def __init__(self, path):
        self.path = path

    def make_station(self, folder, source_port, caster_port, mount):
        os.makedirs(folder, mode=0o700)  # its working folder, for anything it might write
        return [self.path, "-in", "tcpcli://127.0.0.1:%d" % source_port,
                "-out", "ntrips://:%s@127.0.0.1:%d/%s" % (PASSWORD, caster_port, mount)
                ], dict(os.environ)


RELAYS = {"stelvaned": Stelvaned, "str2str": Str2str}


def cpu_ticks(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime
    except OSError:
        return None


def thread_wakeups(task):
    """(ns run on a CPU, times it went to sleep by itself) of one thread's /proc folder."""
    with open(task + "/schedstat") as f:
        run_ns = int(f.read().split()[0])
    with open(task + "/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return run_ns, int(line.split()[1])
    raise ValueError("no voluntary_ctxt_switches in " + task)


def wakeups(pid):
    """(ns run on a CPU, times a thread went to sleep by itself) summed over all of a
    process's threads, or None. Each sleep ends in one wake-up; being preempted is not one.
    All threads, since a relay may do its work outside the main thread."""
    tasks = "/proc/%d/task" % pid
    try:
        pairs = [thread_wakeups(os.path.join(tasks, t)) for t in os.listdir(tasks)]
    except (OSError, ValueError):
        return None  # the process or one of its threads went away while it was read
    return sum(p[0] for p in pairs), sum(p[1] for p in pairs)


def pss_kib(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


def percentile(sorted_values, p):
    if not sorted_values:
        return float("nan")
    index = min(len(sorted_values) - 1, max(0, int(round(p / 100.0 * len(sorted_values))) - 1))
    return sorted_values[index]


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def listener_socket():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(4096)
    s.setblocking(False)
    return s


def log(text):
    print("fleet: " + text, file=sys.stderr, flush=True)


async def run_once(args, relay, stations, scratch):
    """One run of a fleet of relay stations; returns a dict of figures."""
    loop = asyncio.get_running_loop()
    caster = Caster()
    caster_sock = listener_socket()
    caster_port = caster_sock.getsockname()[1]
    server = await loop.create_server(lambda: CasterConnection(caster), sock=caster_sock,
                                      backlog=4096)

    source_sock = listener_socket()
    source_port = source_sock.getsockname()[1]
    ctx = multiprocessing.get_context("fork")
    measured = ctx.Value("b", 0)
    stop_source = ctx.Event()
    result_recv, result_send = ctx.Pipe(duplex=False)
    source = ctx.Process(target=run_source, args=(source_sock, measured, stop_source, result_send))
    source.start()
    source_sock.close()

    launches = []
    for i in range(stations):
        folder = os.path.join(scratch, "st%05d" % i)
        argv, env = relay.make_station(folder, source_port, caster_port, "F%05d" % i)
        launches.append((argv, env, folder, os.path.join(folder, relay.name + ".log")))

    fleet = None  # the spawner of the stations running now

    async def start_fleet():
        """Starts every station; returns the seconds until the last was started, the seconds
        until the last logged in (None if not all did) and how many did."""
        nonlocal fleet
        caster.logins.clear()
        t0 = time.monotonic_ns()
        fleet = Spawner(ctx, launches, args.grace)
        deadline = time.monotonic() + args.startup_limit
        while len(caster.logins) < stations and time.monotonic() < deadline:
            await asyncio.sleep(0.1)
        spawned_ns = await loop.run_in_executor(None, fleet.wait_spawned)
        last = (max(caster.logins.values()) - t0) / 1e9 if caster.logins else None
        return ((spawned_ns - t0) / 1e9, last if len(caster.logins) == stations else None,
                len(caster.logins))

    load_before = loadavg()
    figures = {"stations": stations, "relay": relay.name, "load_before": load_before}
    try:
        if args.start_twice and not relay.keeps_settings:
            figures["started_once"] = True  # nothing it keeps would differ at a second start
        elif args.start_twice:
            # The first start makes each station's key and protects its password; the
            # measured run starts the same folders again, as after a reboot.
            spawn_s, startup_s, logged_in = await start_fleet()
            figures["first_startup_s"] = startup_s
            log("%d %s stations, first start: %d logged in, last after %s s; stopping" %
                (stations, relay.name, logged_in, fmt(startup_s)))
            statuses = await loop.run_in_executor(None, fleet.stop)
            log("first start: exit status %s" % statuses)
        spawn_s, startup_s, logged_in = await start_fleet()
        figures["logged_in"] = logged_in
        figures["startup_s"] = startup_s
        figures["spawn_s"] = spawn_s
        log("%d %s stations: %d logged in, last after %s s (all started after %.1f s)" %
            (stations, relay.name, logged_in, fmt(startup_s), spawn_s))

        await asyncio.sleep(args.settle)
        pids = fleet.pids
        cpu0 = await loop.run_in_executor(None, lambda: [cpu_ticks(p) for p in pids])
        sched0 = await loop.run_in_executor(None, lambda: [wakeups(p) for p in pids])
        measured.value = 1
        m0 = time.monotonic()
        harness0 = os.times()
        await asyncio.sleep(args.seconds / 2)
        pss = await loop.run_in_executor(None, lambda: [pss_kib(p) for p in pids])
        await asyncio.sleep(max(0.0, args.seconds - (time.monotonic() - m0)))
        measured.value = 0
        cpu1 = await loop.run_in_executor(None, lambda: [cpu_ticks(p) for p in pids])
        sched1 = await loop.run_in_executor(None, lambda: [wakeups(p) for p in pids])
        elapsed = time.monotonic() - m0
        harness1 = os.times()
        await asyncio.sleep(3)  # what is still on its way arrives
        stop_source.set()
        measured_sent, source_times = await loop.run_in_executor(None, result_recv.recv)
        figures["load_after"] = loadavg()

        hz = os.sysconf("SC_CLK_TCK")
        ticks = sum(b - a for a, b in zip(cpu0, cpu1) if a is not None and b is not None)
        figures["cpu_pct"] = 100.0 * ticks / hz / elapsed
        # The stations' wake-ups: how often a station runs at all, and what each costs.
        pairs = [(a, b) for a, b in zip(sched0, sched1) if a is not None and b is not None]
        wakes = sum(b[1] - a[1] for a, b in pairs)
        figures["wakes_per_s"] = wakes / elapsed / len(pairs) if pairs else None
        figures["us_per_wake"] = (sum(b[0] - a[0] for a, b in pairs) / 1e3 / wakes
                                  if wakes else None)
        # The scheduler's own count of the time every thread ran: tick samples (cpu_pct)
        # under-count processes that wake briefly.
        figures["sched_cpu_pct"] = (100.0 * sum(b[0] - a[0] for a, b in pairs) / 1e9 / elapsed
                                    if pairs else None)
        figures["wake_pairs"] = len(pairs)
        figures["wakes"] = wakes
        figures["harness_cpu_pct"] = 100.0 * ((harness1.user - harness0.user) +
                                              (harness1.system - harness0.system)) / elapsed
        figures["source_cpu_s"] = source_times.user + source_times.system
        alive = [v for v in pss if v is not None]
        figures["pss_mean_kib"] = statistics.mean(alive) if alive else None
        figures["pss_max_kib"] = max(alive) if alive else None
        figures["pss_total_mib"] = sum(alive) / 1024.0
        lat = sorted(caster.latencies)
        figures["p50_ms"] = percentile(lat, 50) / 1e6
        figures["p99_ms"] = percentile(lat, 99) / 1e6
        figures["max_ms"] = (lat[-1] / 1e6) if lat else float("nan")
        figures["measured_sent"] = measured_sent
        # Wake-ups per message a station relayed (every station gets the same messages).
        per_station_sent = measured_sent / len(pids) if pids else 0
        figures["wakes_per_msg"] = (figures["wakes"] / figures["wake_pairs"] / per_station_sent
                                    if per_station_sent and figures["wake_pairs"] else None)
        figures["measured_arrived"] = caster.measured_arrived
        figures["lost"] = measured_sent - caster.measured_arrived
        figures["gaps"] = caster.gaps
        figures["disordered"] = caster.disordered
        figures["damaged_bytes"] = caster.damaged
        figures["logins"] = caster.login_count
    finally:
        stop_source.set()
        figures["exit_codes"] = await loop.run_in_executor(None, fleet.stop) if fleet else {}
        source.join(10)
        if source.is_alive():
            source.kill()
        server.close()
    return figures


def run_spawner(launches, grace, report, stop):
    """The parent of one start of the fleet, in a process of its own, so that spawning does
    not wait for the harness's other work: starts every station, reports their ids and the
    time the last was started, and stops them all when told to, reporting exit statuses."""
    procs = []
    try:
        for argv, env, folder, log_path in launches:
            with open(log_path, "ab") as out:
                procs.append(subprocess.Popen(argv, stdout=out, stderr=subprocess.STDOUT,
                                              env=env, cwd=folder, stdin=subprocess.DEVNULL))
        report.send(([p.pid for p in procs], time.monotonic_ns()))
        stop.wait()
    finally:
        report.send(stop_fleet(procs, grace))


class Spawner:
    def __init__(self, ctx, launches, grace):
        self.reports, report = ctx.Pipe(duplex=False)
        self.stop_event = ctx.Event()
        self.process = ctx.Process(target=run_spawner,
                                   args=(launches, grace, report, self.stop_event))
        self.process.start()
        report.close()
        self.pids = []
        self.spawned_ns = None

    def wait_spawned(self):
        if self.spawned_ns is None:
            self.pids, self.spawned_ns = self.reports.recv()
        return self.spawned_ns

    def stop(self):
        """Every station stopped; their exit statuses by count."""
        self.stop_event.set()
        try:
            self.wait_spawned()
            codes = self.reports.recv()
        except EOFError:
            codes = {"spawner lost": len(self.pids)}
        self.process.join()
        return codes


def stop_fleet(procs, grace):
    """SIGTERM to each of our stations, SIGKILL to those still there after the grace time."""
    for p in procs:
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
    deadline = time.monotonic() + grace
    for p in procs:
        try:
            p.wait(timeout=max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
    codes = {}
    for p in procs:
        codes[p.returncode] = codes.get(p.returncode, 0) + 1
    return codes


def fmt(value, pattern="%.1f"):
    return "n/a" if value is None else pattern % value


def report(runs):
    rows = []
    for r in runs:
        startup = fmt(r["startup_s"])
        if "first_startup_s" in r:
            startup += " (first start %s)" % fmt(r["first_startup_s"])
        elif r.get("started_once"):
            startup += " (started once: keeps no settings)"
        rows.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s "
                    "| %d of %d | %s | %s | %s |" % (
            r.get("label", r["stations"]), r["relay"], startup, fmt(r.get("spawn_s")),
            fmt(r["pss_mean_kib"] and r["pss_mean_kib"] / 1024, "%.2f"),
            fmt(r["pss_max_kib"] and r["pss_max_kib"] / 1024, "%.2f"), fmt(r["cpu_pct"]),
            fmt(r.get("sched_cpu_pct")),
            fmt(r.get("wakes_per_s"), "%.2f"), fmt(r.get("wakes_per_msg"), "%.3f"),
            fmt(r.get("us_per_wake"), "%.0f"),
            fmt(r["p50_ms"], "%.2f"), fmt(r["p99_ms"], "%.2f"), fmt(r["max_ms"], "%.1f"),
            "%d (gaps %d, damaged B %d)" % (r["lost"], r["gaps"], r["damaged_bytes"]),
            r["logged_in"], r["stations"], fmt(r["harness_cpu_pct"]),
            r["load_before"] + " / " + r.get("load_after", "?"),
            ", ".join("%s: %d" % (k, v) for k, v in sorted(r["exit_codes"].items(), key=str))))
    return rows


HEAD = ("| stations | relay | start-up s | all spawned s | PSS MB/station | PSS max MB "
        "| fleet CPU % of a core (ticks) | fleet CPU % of a core (schedstat) "
        "| wake-ups/s per station | wake-ups per message | µs per wake-up "
        "| p50 ms | p99 ms | max ms | lost messages | logged in | harness CPU % "
        "| load before / after | exit status: count |\n|" + "---|" * 19)


def median_row(runs):
    def med(key):
        values = [r[key] for r in runs if r.get(key) is not None]
        return statistics.median(values) if values else None

    m = {k: med(k) for k in ("startup_s", "spawn_s", "wakes_per_s", "us_per_wake",
                             "sched_cpu_pct", "wakes_per_msg",
                             "pss_mean_kib", "pss_max_kib", "cpu_pct", "p50_ms", "p99_ms",
                             "max_ms", "harness_cpu_pct")}
    m.update(stations=runs[0]["stations"], label="**%d median**" % runs[0]["stations"],
             relay=runs[0]["relay"], lost=sum(r["lost"] for r in runs),
             gaps=sum(r["gaps"] for r in runs),
             damaged_bytes=sum(r["damaged_bytes"] for r in runs),
             logged_in=min(r["logged_in"] for r in runs), load_before="median of %d" % len(runs),
             load_after="runs", exit_codes={})
    if any("first_startup_s" in r for r in runs):
        m["first_startup_s"] = med("first_startup_s")
    m["started_once"] = any(r.get("started_once") for r in runs)
    for r in runs:
        for k, v in r["exit_codes"].items():
            m["exit_codes"][k] = m["exit_codes"].get(k, 0) + v
    return m


def make_relays(args):
    """The relays to run, in the order their runs alternate."""
    paths = {"stelvaned": args.stelvaned, "str2str": args.str2str}
    relays = []
    for name in dict.fromkeys(args.relays):  # each once, in the given order
        if not paths[name]:
            sys.exit("fleet: --%s PATH is needed to run %s stations" % (name, name))
        path = os.path.abspath(paths[name])
        if not os.access(path, os.X_OK):  # found here, not as one failure per station
            sys.exit("fleet: %s is not an executable program" % path)
        relays.append(RELAYS[name](path))
    return relays


def run_and_clean(args, relay, stations):
    scratch = tempfile.mkdtemp(prefix="stelvane-fleet-")
    try:
        return asyncio.run(run_once(args, relay, stations, scratch))
    finally:
        if args.keep:
            log("kept " + scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--relays", nargs="+", choices=sorted(RELAYS), default=["stelvaned"],
                        help="what each station is; several alternate run by run")
    parser.add_argument("--stelvaned")
    parser.add_argument("--str2str", default=shutil.which("str2str"))
    parser.add_argument("--stations", type=int, nargs="+", default=[1000])
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--seconds", type=float, default=60, help="measured phase")
    parser.add_argument("--settle", type=float, default=5, help="after the last login")
    parser.add_argument("--startup-limit", type=float, default=180)
    parser.add_argument("--grace", type=float, default=30, help="SIGTERM to SIGKILL")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--start-twice", action="store_true",
                        help="start and stop the fleet once before the measured start "
                        "(stelvaned only: str2str keeps nothing between starts)")
    args = parser.parse_args()
    relays = make_relays(args)

    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    need = 2 * max(args.stations) + 100
    if hard < need:
        sys.exit("fleet: %d descriptors needed, the limit is %d" % (need, hard))

    print("Machine: %d cores, load %s at the start; %s" %
          (os.cpu_count(), loadavg(), ", ".join("%s %s" % (r.name, r.path) for r in relays)))
    print()
    print(HEAD)
    status = 0
    for n in args.stations:
        runs = {r.name: [] for r in relays}
        # Runs of the relays alternate, so that each meets the machine's load alike.
        for _ in range(args.repeat):
            for relay in relays:
                figures = run_and_clean(args, relay, n)
                runs[relay.name].append(figures)
                for row in report([figures]):
                    print(row, flush=True)
                if figures["lost"] != 0 or figures["logged_in"] != n:
                    status = 1
        if args.repeat > 1:
            for relay in relays:
                for row in report([median_row(runs[relay.name])]):
                    print(row, flush=True)
    sys.exit(status)


if __name__ == "__main__":
    main()
