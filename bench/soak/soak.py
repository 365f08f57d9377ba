#!/usr/bin/env python3
"""Soak run of stelvaned: relay for a given number of minutes while faults are injected.

    bench/soak/soak.py --build BUILD_DIR [--minutes N] [--csv FILE]

Everything stays on loopback. The run looks like this:

    source --- input proxy --- stelvaned (mode 2, TCP client) --- caster proxy --- caster

The source sends RTCM 3 frames that carry sequence numbers; the caster checks every byte it
gets (whole valid frames in increasing order; only a connection's first and last frame may
be cut, where the connection came up or went down). The proxies inject the faults in turn,
one every few seconds once the relay has recovered from the last one: resets, stalls,
refused logins, connections closed at once, refused input connections, and, as root, a
caster link that dies without a word (nftables drops every packet of that connection while
new ones pass). For that fault the whole run moves into a network namespace of its own
(`ip netns`), so the firewall rules touch nothing else of the machine; the report gives each
fault's recovery times.

Every ten seconds the program's open descriptors (/proc/PID/fd), threads (/proc/PID/task)
and resident memory are sampled; after each fault, once the relay runs again, descriptors
and threads are compared with the first healthy sample. The report at the end says whether
the targets were met; the exit status is 0 only when they were.
"""
import argparse
import csv
import os
import selectors
import socket
import struct
import subprocess
import sys
import tempfile
import time

LOOPBACK = "127.0.0.1"
MESSAGE_TYPE = 4094  # reserved for proprietary use: no decoder takes it
CRC_TABLE = []


def _make_crc_table():
    for i in range(256):
        crc = i << 16
        for _ in range(8):
            crc <<= 1
            if crc & 0x1000000:
                crc ^= 0x1864CFB
        CRC_TABLE.append(crc & 0xFFFFFF)


_make_crc_table()


def crc24q(data):
    crc = 0
    for byte in data:
        crc = ((crc << 8) & 0xFFFFFF) ^ CRC_TABLE[((crc >> 16) ^ byte) & 0xFF]
    return crc


def frame_body(seq):
    """The frame's payload after the type: a spare nibble, the sequence number, a fill."""
    size = 30 + (seq * 7919) % 960
    fill = bytes((seq + i * 31) & 0xFF for i in range(size - 5))
    return struct.pack(">I", seq) + fill


def make_frame(seq):
    payload = bytes([MESSAGE_TYPE >> 4, (MESSAGE_TYPE & 0x0F) << 4]) + frame_body(seq)
    head = bytes([0xD3, (len(payload) >> 8) & 0x03, len(payload) & 0xFF]) + payload
    return head + crc24q(head).to_bytes(3, "big")


class Stats:
    def __init__(self):
        self.bytes_in = 0  # written by the source into the input
        self.bytes_out = 0  # relayed bytes the caster received
        self.frames_ok = 0
        self.corrupt = 0
        self.corrupt_notes = []
        self.cut_frames = 0  # frames cut where a connection came up or went down
        self.logins = 0
        self.refused_logins = 0
        self.last_seq = -1


# ---- The caster: logs in SOURCE connections, checks every relayed byte.

class CasterSession:
    def __init__(self, caster, sock):
        self.caster = caster
        self.sock = sock
        self.request = b""
        self.buf = bytearray()
        self.logged_in = False
        self.synced = False

    def on_data(self, data):
        if not self.logged_in:
            self.request += data
            end = self.request.find(b"\r\n\r\n")
            if end < 0:
                return True
            if self.caster.refusing():
                self.caster.stats.refused_logins += 1
                self.sock.sendall(b"ERROR - Bad Password\r\n")
                return False
            self.sock.sendall(b"ICY 200 OK\r\n")
            self.logged_in = True
            self.caster.stats.logins += 1
            data = self.request[end + 4:]
        self.buf += data
        self.caster.stats.bytes_out += len(data)
        self.parse()
        return True

    def frame_at(self, pos):
        """(length, seq) of a whole valid frame of the stream at pos; None when it is not
        one; 0 when more bytes are needed to tell."""
        buf = self.buf
        if len(buf) - pos < 9:
            return 0
        if buf[pos] != 0xD3:
            return None
        length = (((buf[pos + 1] & 0x03) << 8) | buf[pos + 2]) + 6
        if len(buf) - pos < length:
            return 0
        frame = bytes(buf[pos:pos + length])
        if crc24q(frame[:-3]) != int.from_bytes(frame[-3:], "big"):
            return None
        seq = struct.unpack(">I", frame[5:9])[0]
        if frame != make_frame(seq):
            return None
        return (length, seq)

    def corrupt(self, note):
        stats = self.caster.stats
        stats.corrupt += 1
        if len(stats.corrupt_notes) < 10:
            stats.corrupt_notes.append(note)

    def parse(self):
        stats = self.caster.stats
        if not self.synced:
            # The connection may come up in the middle of a chunk: skip to the first frame.
            pos = 0
            while pos < len(self.buf):
                found = self.frame_at(pos)
                if found == 0:
                    break
                if found is not None:
                    self.synced = True
                    break
                pos += 1
            if pos > 1100:
                self.corrupt("%d leading bytes that are no frame" % pos)
            if pos:
                stats.cut_frames += 1
            del self.buf[:pos]
            if not self.synced:
                return
        while True:
            found = self.frame_at(0)
            if found == 0:
                return
            if found is None:
                self.corrupt("a damaged frame after frame %d" % stats.last_seq)
                self.synced = False
                del self.buf[:1]
                self.parse()
                return
            length, seq = found
            if seq <= stats.last_seq:
                self.corrupt("frame %d after frame %d" % (seq, stats.last_seq))
            stats.last_seq = max(stats.last_seq, seq)
            stats.frames_ok += 1
            del self.buf[:length]

    def on_close(self):
        if self.buf:
            # Cut where the connection went down: it must be the head of a frame.
            head = bytes(self.buf)
            if head[0] != 0xD3 or len(head) >= (((head[1] & 3) << 8 | head[2]) + 6 if len(head) > 2 else 9):
                self.corrupt("%d trailing bytes that begin no frame" % len(head))
            else:
                self.caster.stats.cut_frames += 1


class Caster:
    def __init__(self, loop, stats):
        self.loop = loop
        self.stats = stats
        self.refuse_until = 0.0
        self.listener = loop.listen(self.on_accept)
        self.port = self.listener.getsockname()[1]
        self.sessions = {}

    def refusing(self):
        return time.monotonic() < self.refuse_until

    def on_accept(self, sock):
        session = CasterSession(self, sock)
        self.sessions[sock] = session
        self.loop.watch(sock, lambda: self.on_readable(session))

    def on_readable(self, session):
        try:
            data = session.sock.recv(65536)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            data = b""
        if data and session.on_data(data):
            return
        session.on_close()
        self.loop.close(session.sock)
        del self.sessions[session.sock]

    def live_sessions(self):
        return sum(1 for s in self.sessions.values() if s.logged_in)


# ---- The source: a listener that streams frames to whoever connects.

class Source:
    FRAMES_PER_TICK = 6
    TICK = 0.05  # about 60 kB/s

    def __init__(self, loop, stats):
        self.loop = loop
        self.stats = stats
        self.next_seq = 0
        self.listener = loop.listen(self.on_accept)
        self.port = self.listener.getsockname()[1]
        self.peers = {}  # socket -> the rest of the frame being written
        loop.every(self.TICK, self.tick)

    def on_accept(self, sock):
        self.peers[sock] = b""
        self.loop.watch(sock, lambda: self.on_readable(sock))

    def on_readable(self, sock):
        try:
            if sock.recv(4096):
                return
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            pass
        self.loop.close(sock)
        self.peers.pop(sock, None)

    def tick(self):
        for sock in list(self.peers):
            pending = self.peers[sock]
            for _ in range(self.FRAMES_PER_TICK):
                if not pending:
                    pending = make_frame(self.next_seq)
                    self.next_seq += 1
                try:
                    n = sock.send(pending)
                except (BlockingIOError, InterruptedError):
                    break
                except OSError:
                    self.loop.close(sock)
                    self.peers.pop(sock, None)
                    pending = None
                    break
                self.stats.bytes_in += n
                pending = pending[n:]
                if pending:
                    break
            if pending is not None and sock in self.peers:
                self.peers[sock] = pending


# ---- The fault proxy: forwards one way's data, and misbehaves on command.

class FaultProxy:
    """Listens for the client side and connects each client to the target. data_from_client
    tells which side sends the data (the caster proxy's client is stelvaned, the input
    proxy's target is the source): a stall stops reading from that side."""

    def __init__(self, loop, target_port, data_from_client):
        self.loop = loop
        self.target_port = target_port
        self.data_from_client = data_from_client
        self.listener = loop.listen(self.on_accept)
        self.port = self.listener.getsockname()[1]
        self.pairs = []
        self.close_new_until = 0.0
        self.stall_until = 0.0
        loop.every(0.2, self.resume_when_due)

    def on_accept(self, client):
        if time.monotonic() < self.close_new_until:
            self.loop.close(client)
            return
        upstream = socket.create_connection((LOOPBACK, self.target_port), timeout=2)
        upstream.setblocking(False)
        pair = {"client": client, "upstream": upstream}
        self.pairs.append(pair)
        self.loop.watch(client, lambda: self.forward(pair, client, upstream))
        self.loop.watch(upstream, lambda: self.forward(pair, upstream, client))
        if self.stalled():
            self.loop.pause(self.data_side(pair))

    def data_side(self, pair):
        return pair["client"] if self.data_from_client else pair["upstream"]

    def stalled(self):
        return time.monotonic() < self.stall_until

    def forward(self, pair, src, dst):
        try:
            data = src.recv(65536)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            data = b""
        if not data:
            self.drop(pair, reset=False)
            return
        try:
            dst.setblocking(True)
            dst.settimeout(5)
            dst.sendall(data)
            dst.setblocking(False)
        except OSError:
            self.drop(pair, reset=False)

    def drop(self, pair, reset):
        if pair not in self.pairs:
            return
        self.pairs.remove(pair)
        for sock in (pair["client"], pair["upstream"]):
            if reset:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.loop.close(sock)

    def reset_all(self):
        for pair in list(self.pairs):
            self.drop(pair, reset=True)

    def die_silently(self, cutter):
        """Every packet of the live connections to the client side is dropped from now on;
        the proxy lets its own ends go (their FIN never reaches the client) so that the far
        side sees the session end, as a caster would once its own timeout has passed."""
        for pair in list(self.pairs):
            cutter.cut(pair["client"].getpeername()[1])
            self.drop(pair, reset=False)

    def stall(self, seconds):
        self.stall_until = time.monotonic() + seconds
        for pair in self.pairs:
            self.loop.pause(self.data_side(pair))

    def resume_when_due(self):
        if self.stall_until and not self.stalled():
            self.stall_until = 0.0
            for pair in self.pairs:
                self.loop.resume(self.data_side(pair))


# ---- Silent death: a network namespace of the run's own and nftables.

NETNS_ENV = "STELVANE_SOAK_NETNS"


def enter_own_namespace():
    """As root, re-runs this script in a network namespace of its own and returns its exit
    status; None when the run stays where it is (not root, or already inside)."""
    if os.geteuid() != 0 or os.environ.get(NETNS_ENV):
        return None
    name = "stelvane-soak-%d" % os.getpid()
    if subprocess.run(["ip", "netns", "add", name]).returncode != 0:
        print("cannot make a network namespace; the silent-death fault is left out",
              file=sys.stderr)
        return None
    try:
        subprocess.run(["ip", "-n", name, "link", "set", "lo", "up"], check=True)
        env = dict(os.environ, **{NETNS_ENV: name})
        return subprocess.run(["ip", "netns", "exec", name, sys.executable] + sys.argv,
                              env=env).returncode
    finally:
        subprocess.run(["ip", "netns", "delete", name])


class LinkCutter:
    """An nftables table whose input hook drops every packet to or from the cut ports."""
    TABLE = "stelvane_soak_cut"

    def __init__(self):
        self.active = False

    def cut(self, port):
        if not self.active:
            subprocess.run(["nft", "add", "table", "inet", self.TABLE], check=True)
            subprocess.run(["nft", "add", "chain", "inet", self.TABLE, "input",
                            "{ type filter hook input priority 0 ; policy accept ; }"],
                           check=True)
            self.active = True
        for direction in ("sport", "dport"):
            subprocess.run(["nft", "add", "rule", "inet", self.TABLE, "input", "tcp",
                            direction, str(port), "drop"], check=True)

    def restore(self):
        if self.active:
            subprocess.run(["nft", "delete", "table", "inet", self.TABLE])
            self.active = False


# ---- A small loop over selectors with periodic timers.

class Loop:
    def __init__(self):
        self.selector = selectors.DefaultSelector()
        self.timers = []  # [next, period, fn]
        self.callbacks = {}
        self.paused = set()

    def listen(self, on_accept):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind((LOOPBACK, 0))
        sock.listen(64)
        sock.setblocking(False)

        def accept():
            try:
                conn, _ = sock.accept()
            except (BlockingIOError, InterruptedError):
                return
            conn.setblocking(False)
            on_accept(conn)

        self.watch(sock, accept)
        return sock

    def watch(self, sock, fn):
        self.callbacks[sock] = fn
        self.selector.register(sock, selectors.EVENT_READ, fn)

    def pause(self, sock):
        if sock in self.callbacks and sock not in self.paused:
            self.selector.unregister(sock)
            self.paused.add(sock)

    def resume(self, sock):
        if sock in self.paused:
            self.paused.discard(sock)
            self.selector.register(sock, selectors.EVENT_READ, self.callbacks[sock])

    def close(self, sock):
        if sock in self.callbacks and sock not in self.paused:
            self.selector.unregister(sock)
        self.callbacks.pop(sock, None)
        self.paused.discard(sock)
        sock.close()

    def every(self, period, fn):
        self.timers.append([time.monotonic() + period, period, fn])

    def run_for(self, seconds):
        end = time.monotonic() + seconds
        while True:
            now = time.monotonic()
            if now >= end:
                return
            wait = min([end] + [t[0] for t in self.timers]) - now
            for key, _ in self.selector.select(max(0.0, wait)):
                if key.fileobj in self.callbacks:
                    key.data()
            now = time.monotonic()
            for timer in self.timers:
                if timer[0] <= now:
                    timer[0] = now + timer[1]
                    timer[2]()


# ---- The program under test.

class Service:
    def __init__(self, loop, build, workdir, input_port, caster_port):
        # The password key lives in the run's own folder, not in the user's configuration.
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(workdir, "config"))
        subprocess.run([os.path.join(build, "tools", "stelvane-demo-settings"), workdir,
                        str(input_port), str(caster_port)], check=True, env=env)
        self.proc = subprocess.Popen(
            [os.path.join(build, "service", "stelvaned"), "--dir", workdir,
             "--restart-delay-ms", "2000"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self.lines = []
        self.errors = []
        self.partial = {self.proc.stdout: b"", self.proc.stderr: b""}
        for pipe in (self.proc.stdout, self.proc.stderr):
            os.set_blocking(pipe.fileno(), False)
            loop.watch(pipe, lambda p=pipe: self.read(loop, p))

    def read(self, loop, pipe):
        data = pipe.read()
        if not data:
            if data is not None:
                loop.close(pipe)
            return
        text = self.partial[pipe] + data
        *whole, self.partial[pipe] = text.split(b"\n")
        target = self.lines if pipe is self.proc.stdout else self.errors
        target.extend(line.decode("utf-8", "replace") for line in whole)

    def count(self, part):
        return sum(1 for line in self.lines if part in line)

    def sample(self):
        pid = self.proc.pid
        rss = 0
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
        return (len(os.listdir("/proc/%d/fd" % pid)), len(os.listdir("/proc/%d/task" % pid)), rss)


FAULTS = [
    # name, what it does to the proxies / the caster
    ("caster resets the connection", lambda r: r.caster_proxy.reset_all()),
    ("caster stops reading for 8 s", lambda r: r.caster_proxy.stall(8)),
    ("input source resets", lambda r: r.input_proxy.reset_all()),
    ("caster refuses the login", lambda r: r.refuse_logins(60)),
    ("input stalls for 8 s", lambda r: r.input_proxy.stall(8)),
    ("caster accepts and closes at once", lambda r: r.close_uplinks_at_once(60)),
    ("input refuses connections for 5 s", lambda r: r.refuse_input(5)),
    ("caster stops reading for 40 s (beyond the stall time)", lambda r: r.caster_proxy.stall(40)),
    ("caster link dies silently", lambda r: r.caster_proxy.die_silently(r.cutter)),
]
SILENT_DEATH = "caster link dies silently"
# How stelvaned says the uplink failed.
UPLINK_FAILURE_TEXTS = ("发送失败", "读取错误")


class Run:
    def __init__(self, args):
        self.loop = Loop()
        self.stats = Stats()
        self.caster = Caster(self.loop, self.stats)
        self.source = Source(self.loop, self.stats)
        self.caster_proxy = FaultProxy(self.loop, self.caster.port, data_from_client=True)
        self.input_proxy = FaultProxy(self.loop, self.source.port, data_from_client=False)
        self.workdir = tempfile.mkdtemp(prefix="stelvane-soak-")
        self.service = Service(self.loop, args.build, self.workdir, self.input_proxy.port,
                               self.caster_proxy.port)
        self.samples = []
        self.start = time.monotonic()
        self.baseline = None
        self.after_fault = []  # (fault, fds, threads) once recovered
        self.unrecovered = []
        self.cutter = LinkCutter()
        self.faults = [f for f in FAULTS
                       if f[0] != SILENT_DEATH or os.environ.get(NETNS_ENV)]
        self.recovery = {}  # fault -> [(seconds to the failure text or None, to relaying)]
        self.loop.every(10, self.take_sample)

    def refuse_logins(self, seconds):
        self.caster.refuse_until = time.monotonic() + seconds
        self.caster_proxy.reset_all()

    def close_uplinks_at_once(self, seconds):
        self.caster_proxy.close_new_until = time.monotonic() + seconds
        self.caster_proxy.reset_all()

    def refuse_input(self, seconds):
        self.input_proxy.close_new_until = time.monotonic() + seconds
        self.input_proxy.reset_all()

    def alive(self):
        return self.service.proc.poll() is None

    def take_sample(self):
        if not self.alive():
            return
        fds, threads, rss = self.service.sample()
        s = self.stats
        self.samples.append({
            "seconds": round(time.monotonic() - self.start), "fds": fds, "threads": threads,
            "rss_kib": rss, "bytes_in": s.bytes_in, "bytes_out": s.bytes_out,
            "frames_ok": s.frames_ok, "corrupt": s.corrupt, "logins": s.logins})

    def relaying(self, since_bytes, amount=20000):
        return (self.caster.live_sessions() == 1 and len(self.source.peers) == 1 and
                self.stats.bytes_out - since_bytes >= amount)

    def wait_relaying(self, limit):
        """Runs until the relay has moved fresh bytes through one session of each side."""
        end = time.monotonic() + limit
        mark = self.stats.bytes_out
        while time.monotonic() < end and self.alive():
            self.loop.run_for(0.5)
            if self.caster.live_sessions() != 1 or len(self.source.peers) != 1:
                mark = self.stats.bytes_out
            elif self.relaying(mark):
                return True
        return False

    def uplink_failures(self):
        return sum(self.service.count(text) for text in UPLINK_FAILURE_TEXTS)

    def wait_noticed(self, failures_before, injected, limit=60):
        """Seconds from the fault to the uplink's failure text, or None when none came."""
        end = injected + limit
        while time.monotonic() < end and self.alive():
            self.loop.run_for(0.2)
            if self.uplink_failures() > failures_before:
                return time.monotonic() - injected
        return None

    def healthy_sample(self):
        self.loop.run_for(2)  # the fault's sockets and threads have had time to go
        fds, threads, _ = self.service.sample()
        return fds, threads

    def run(self, minutes):
        deadline = self.start + minutes * 60
        if not self.wait_relaying(60):
            print("the relay never started", file=sys.stderr)
            return
        self.baseline = self.healthy_sample()
        index = 0
        while time.monotonic() < deadline and self.alive():
            name, inject = self.faults[index % len(self.faults)]
            index += 1
            failures_before = self.uplink_failures()
            injected = time.monotonic()
            inject(self)
            print("%5ds  fault: %s" % (injected - self.start, name), flush=True)
            noticed = self.wait_noticed(failures_before, injected) if name == SILENT_DEATH else None
            self.loop.run_for(3)
            # Caster faults wait for the uplink's reconnect check (every 55 s).
            recovered = self.wait_relaying(150)
            self.cutter.restore()
            if not recovered:
                self.unrecovered.append(name)
                continue
            self.recovery.setdefault(name, []).append((noticed, time.monotonic() - injected))
            if not self.alive():
                break
            fds, threads = self.healthy_sample()
            self.after_fault.append((name, fds, threads))
        self.loop.run_for(2)
        self.take_sample()

    def stop(self):
        if self.alive():
            self.service.proc.terminate()
            try:
                self.service.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.service.proc.kill()
                self.service.proc.wait()
        self.loop.run_for(0.5)


def report(run, minutes, csv_path):
    s = run.stats
    svc = run.service
    status = svc.proc.returncode
    first_minute = [x for x in run.samples if x["seconds"] >= 60]
    rss_growth = (max(x["rss_kib"] for x in first_minute) - first_minute[0]["rss_kib"]
                  if first_minute else 0)
    off_baseline = [(n, f, t) for (n, f, t) in run.after_fault
                    if run.baseline and (f, t) != run.baseline]
    lines = [
        "Soak run: %d minutes, %d faults injected (%d recovered)" % (
            minutes, len(run.after_fault) + len(run.unrecovered), len(run.after_fault)),
        "  stelvaned exit status after SIGTERM: %s" % status,
        "  bytes in (source)      %12d" % s.bytes_in,
        "  bytes out (caster)     %12d   whole frames %d, cut at connection edges %d" % (
            s.bytes_out, s.frames_ok, s.cut_frames),
        "  corrupted or misordered %11d   %s" % (s.corrupt, "; ".join(s.corrupt_notes)),
        "  logins accepted %d, refused %d; uplink connects reported %d, send failures %d, "
        "read errors %d, disconnects %d" % (
            s.logins, s.refused_logins, svc.count("成功!") - svc.count("参考站DEMO连接成功"),
            svc.count("发送失败"), svc.count("读取错误"), svc.count("断开连接!")),
        "  chunks refused (queue-full episodes) %d; input connections lost %d; restarts %d" % (
            svc.count("丢弃数据"), svc.count("连接被断开"), svc.count("pressing Start again")),
        "  warnings on standard error: %d%s" % (
            len(svc.errors), (" (first: %s)" % svc.errors[0]) if svc.errors else ""),
        "  descriptors / threads at baseline: %s; after every fault: %s" % (
            "%d / %d" % run.baseline if run.baseline else "-",
            "back to baseline" if not off_baseline else "OFF %s" % off_baseline[:5]),
        "  resident memory: %s KiB at 1 min, %s KiB max after, growth %d KiB" % (
            first_minute[0]["rss_kib"] if first_minute else "-",
            max(x["rss_kib"] for x in first_minute) if first_minute else "-", rss_growth),
        "  faults not recovered within 150 s: %s" % (run.unrecovered or "none"),
        "  recovery, seconds from the fault to fresh data through one session each side:",
    ]
    for name, times in run.recovery.items():
        relaying = [t for (_, t) in times]
        line = "    %-55s n=%d  max %.1f  median %.1f" % (
            name, len(times), max(relaying), sorted(relaying)[len(relaying) // 2])
        noticed = [n for (n, _) in times if n is not None]
        if name == SILENT_DEATH:
            line += "; failure printed after max %s s" % (
                "%.1f" % max(noticed) if noticed else "-")
            if len(noticed) < len(times):
                line += " (%d without a failure text)" % (len(times) - len(noticed))
        lines.append(line)
    if not any(name == SILENT_DEATH for name, _ in run.faults):
        lines.append("    (silent death left out: it needs root for its namespace and nftables)")
    met = (status == 0 and s.corrupt == 0 and not off_baseline and rss_growth < 1024
           and not run.unrecovered and run.after_fault)
    lines.append("  targets %s" % ("MET" if met else "NOT MET"))
    print("\n".join(lines))
    if csv_path and run.samples:
        with open(csv_path, "w", newline="") as out:
            writer = csv.DictWriter(out, fieldnames=list(run.samples[0]))
            writer.writeheader()
            writer.writerows(run.samples)
    return met


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="build folder with stelvaned")
    parser.add_argument("--minutes", type=float, default=30)
    parser.add_argument("--csv", help="write the samples here")
    args = parser.parse_args()
    status = enter_own_namespace()
    if status is not None:
        return status
    run = Run(args)
    try:
        run.run(args.minutes)
    finally:
        run.stop()
    return 0 if report(run, args.minutes, args.csv) else 1


if __name__ == "__main__":
    sys.exit(main())
