#!/usr/bin/env python3
"""Local output benchmark: many clients of one relay's TCP server on loopback.

The relay under test is stelvaned with a local output of kind tcp (its input in mode 2, a
TCP client of the harness's source; its main output logs in to the harness's sink caster,
as a station's does), or str2str as the peer to compare with (-in tcpcli://127.0.0.1:SRC
-out tcpsvr://:PORT; it has no caster uplink to feed, which spares it that work).

The source sends a chunk of --chunk bytes --rate times a second, made of valid RTCM 3 frames
(message 4090, CRC-24Q) of 1000 B, each carrying its sequence number and the CLOCK_MONOTONIC
time its chunk was handed to the socket. --clients clients connect to the relay's server and
are accepted before the warm-up (2 s) begins; then --seconds of measured chunks follow. Every
client parses its frames, checks their order and their bytes, and keeps the latency of each
measured frame (arrival minus stamp). The clients run in --client-procs processes of their
own (4), the source in another, so that neither's work delays the other.

Reported per run: the clients served, measured frames received and lost over all clients,
damaged or misordered frames, the worst client's p99 latency and the p50/p99/max over all,
the relay's CPU (its threads' run time from /proc/PID/task/*/schedstat, in ns, where
/proc/PID/stat counts 10 ms ticks) over the measured phase, per MB handed to
the clients, and the load average. With several relays their runs alternate, so that each
meets the machine's load alike.

    bench/local/local.py --stelvaned build/release/service/stelvaned --relays stelvaned str2str \\
        --clients 100 --repeat 3

With --client-binary (build/.../bench/local/stelvane-local-clients) every client is read by
one C++ process on one epoll loop instead, timing each frame from the moment its last byte
was read; --connect-gap is then divided by four, as for four processes connecting at once.
"""
import argparse
import multiprocessing
import os
import selectors
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fleet"))
import fleet  # noqa: E402  (settings_text, wakeups, percentile, loadavg)

FRAME_BYTES = 1000
PAYLOAD_BYTES = FRAME_BYTES - 6
STAMP = struct.Struct(">2sIqB")  # message number 4090 and 4 spare bits, sequence, ns, measured
FILLER = bytes(range(256)) * 4
WARMUP_SECONDS = 2


def crc24q_table():
    table = []
    for i in range(256):
        crc = i << 16
        for _ in range(8):
            crc <<= 1
            if crc & 0x1000000:
                crc ^= 0x1864CFB
        table.append(crc & 0xFFFFFF)
    return table


CRC_TABLE = crc24q_table()


def crc24q(data):
    crc = 0
    for byte in data:
        crc = ((crc << 8) & 0xFFFFFF) ^ CRC_TABLE[(crc >> 16) ^ byte]
    return crc


def make_frame(sequence, sent_ns, measured):
    payload = STAMP.pack(b"\xff\xa0", sequence, sent_ns, 1 if measured else 0)
    payload += FILLER[:PAYLOAD_BYTES - len(payload)]
    head = bytes([0xD3, PAYLOAD_BYTES >> 8, PAYLOAD_BYTES & 0xFF])
    return head + payload + crc24q(head + payload).to_bytes(3, "big")


# ---------------------------------------------------------------------------------------
# Source: a TCP server the relay's input connects to (a process of its own).


def run_source(listener, chunk_bytes, rate, seconds, connected, go, measuring, done):
    conn, _ = listener.accept()
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    connected.set()
    frames_per_chunk = max(1, chunk_bytes // FRAME_BYTES)
    # A trickle until the clients are in, so that the relay logs in and starts its outputs.
    sequence = 0
    while not go.wait(0.5):
        conn.sendall(make_frame(sequence, time.monotonic_ns(), False))
        sequence += 1
    period = 1.0 / rate
    chunks = int((WARMUP_SECONDS + seconds) * rate)
    warmup = int(WARMUP_SECONDS * rate)
    start = time.monotonic()
    for i in range(chunks):
        target = start + i * period
        delay = target - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        measured = i >= warmup
        if i == warmup:
            measuring.set()
        now = time.monotonic_ns()
        data = b"".join(make_frame(sequence + k, now, measured) for k in range(frames_per_chunk))
        sequence += frames_per_chunk
        conn.sendall(data)
    done.set()
    time.sleep(30)  # held open until the harness ends this process
    conn.close()


# ---------------------------------------------------------------------------------------
# Sink caster: takes the stelvaned station's login and discards its stream.


def run_sink(listener, stop):
    listener.settimeout(0.2)
    conns = []
    while not stop.is_set():
        try:
            conn, _ = listener.accept()
            conn.settimeout(0.2)
            conns.append(conn)
        except socket.timeout:
            pass
        for conn in list(conns):
            try:
                data = conn.recv(65536)
                if data.startswith(b"SOURCE") or data.startswith(b"POST"):
                    conn.sendall(b"ICY 200 OK\r\n")
                if not data:
                    conns.remove(conn)
            except socket.timeout:
                pass
            except OSError:
                conns.remove(conn)
    for conn in conns:
        conn.close()


# ---------------------------------------------------------------------------------------
# Clients (a process of their own).


class ClientState:
    def __init__(self, sock):
        self.sock = sock
        self.buffer = bytearray()
        self.last_sequence = None
        self.latencies = []
        self.measured = 0
        self.damaged = 0
        self.misordered = 0
        self.closed = False

    def parse(self, now_ns):
        buf = self.buffer
        pos = 0
        while True:
            start = buf.find(b"\xd3", pos)
            if start < 0:
                pos = len(buf)
                break
            if start > pos and self.last_sequence is not None:
                self.damaged += 1  # bytes between frames after the first frame
            if len(buf) - start < FRAME_BYTES:
                pos = start
                break
            frame = bytes(buf[start:start + FRAME_BYTES])
            pos = start + FRAME_BYTES
            body = frame[3:3 + PAYLOAD_BYTES]
            msg, sequence, sent_ns, measured = STAMP.unpack_from(body)
            if (frame[1:3] != bytes([PAYLOAD_BYTES >> 8, PAYLOAD_BYTES & 0xFF]) or
                    msg != b"\xff\xa0" or body[STAMP.size:] != FILLER[:PAYLOAD_BYTES - STAMP.size]):
                self.damaged += 1
                continue
            if self.last_sequence is not None and sequence != self.last_sequence + 1:
                self.misordered += 1
            self.last_sequence = sequence
            if measured:
                self.measured += 1
                self.latencies.append((now_ns - sent_ns) / 1e6)
        del buf[:pos]


def run_clients(port, count, expected, ready, done, deadline_seconds, gap, result):
    sel = selectors.DefaultSelector()
    clients = []
    # One after the other, a gap apart: a crowd connecting at once overflows a listener's
    # backlog, and a client that never sends is then left half-open, never accepted.
    for _ in range(count):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.settimeout(5)
        state = ClientState(s)
        clients.append(state)
        try:
            s.connect(("127.0.0.1", port))
            s.setblocking(False)
            sel.register(s, selectors.EVENT_READ, state)
        except OSError:
            state.closed = True
        time.sleep(gap)
    ready.set()
    end = None
    while True:
        if done.is_set() and end is None:
            end = time.monotonic() + deadline_seconds
        if end is not None and (time.monotonic() > end or
                                all(c.measured >= expected or c.closed for c in clients)):
            break
        for key, _ in sel.select(0.1):
            state = key.data
            try:
                data = state.sock.recv(262144)
            except BlockingIOError:
                continue
            except OSError:
                data = b""
            if not data:
                state.closed = True
                sel.unregister(state.sock)
                continue
            now = time.monotonic_ns()
            state.buffer += data
            state.parse(now)
    rows = []
    for c in clients:
        lat = sorted(c.latencies)
        rows.append((c.measured, c.damaged, c.misordered, c.measured == 0,
                     fleet.percentile(lat, 50), fleet.percentile(lat, 99),
                     lat[-1] if lat else float("nan"), lat))
        c.sock.close()
    result.put(rows)


# ---------------------------------------------------------------------------------------
# Relays.


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def start_stelvaned(path, folder, source_port, caster_port, local_port, clients):
    os.makedirs(os.path.join(folder, ".config"), mode=0o700)
    with open(os.path.join(folder, "Stelvane.cfg"), "w") as f:
        f.write(fleet.settings_text(source_port, caster_port, "BENCH"))
    with open(os.path.join(folder, "StelvaneExtra.cfg"), "w") as f:
        f.write('<StelvaneExtra version="1"><LocalOutputs><LocalOutput><Enabled>1</Enabled>'
                "<Kind>tcp</Kind><Listen>127.0.0.1:%d</Listen><MaxClients>%d</MaxClients>"
                "</LocalOutput></LocalOutputs></StelvaneExtra>" % (local_port, clients + 8))
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, ".config"),
               XDG_DATA_HOME=os.path.join(folder, "data"))
    return subprocess.Popen([path, "--dir", folder], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def start_str2str(path, folder, source_port, caster_port, local_port, clients):
    os.makedirs(folder, mode=0o700)
    return subprocess.Popen([path, "-in", "tcpcli://127.0.0.1:%d" % source_port,
                             "-out", "tcpsvr://:%d" % local_port], cwd=folder,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wait_listening(port, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


def one_run(args, relay, clients, scratch):
    ctx = multiprocessing.get_context("fork")
    source_listener = fleet.listener_socket()
    source_listener.setblocking(True)
    sink_listener = fleet.listener_socket()
    sink_listener.setblocking(True)
    source_port = source_listener.getsockname()[1]
    sink_port = sink_listener.getsockname()[1]
    local_port = free_port()
    connected, go, measuring, done = (ctx.Event() for _ in range(4))
    source = ctx.Process(target=run_source, args=(source_listener, args.chunk, args.rate,
                                                  args.seconds, connected, go, measuring,
                                                  done))
    source.start()
    stop_sink = threading.Event()
    sink = threading.Thread(target=run_sink, args=(sink_listener, stop_sink), daemon=True)
    sink.start()
    folder = os.path.join(scratch, "%s-%d-%d" % (relay, clients, time.monotonic_ns()))
    start = start_stelvaned if relay == "stelvaned" else start_str2str
    proc = start(args.stelvaned if relay == "stelvaned" else args.str2str, folder, source_port,
                 sink_port, local_port, clients)
    row = {"relay": relay, "clients": clients, "load": fleet.loadavg()}
    try:
        if not connected.wait(20) or not wait_listening(local_port, 20):
            row["error"] = "the relay did not connect or listen"
            return row
        time.sleep(1)  # the probe connection of wait_listening is gone
        expected = int(args.seconds * args.rate) * max(1, args.chunk // FRAME_BYTES)
        if args.client_binary:
            return measure_with_binary(args, proc, row, local_port, clients, expected, go,
                                       measuring, done)
        result = ctx.Queue()
        # The clients are spread over a few processes, so that reading them is not one core's
        # queue: each process's latency includes its own turn at the socket.
        procs = max(1, min(args.client_procs, clients))
        readies = [ctx.Event() for _ in range(procs)]
        client_procs = [
            ctx.Process(target=run_clients,
                        args=(local_port, clients // procs + (1 if i < clients % procs else 0),
                              expected, readies[i], done, 10, args.connect_gap, result)) for i in range(procs)
        ]
        for client_proc in client_procs:
            client_proc.start()
        for event in readies:
            event.wait(60 + clients * args.connect_gap)
        time.sleep(0.5)  # every connection accepted before the warm-up
        go.set()
        measuring.wait(60)
        run0 = fleet.wakeups(proc.pid)
        t0 = time.monotonic()
        done.wait(args.seconds + 60)
        run1 = fleet.wakeups(proc.pid)
        elapsed = time.monotonic() - t0
        rows = [r for _ in client_procs for r in result.get(timeout=120)]
        for client_proc in client_procs:
            client_proc.join(10)
        row["load"] = fleet.loadavg()
        served = [r for r in rows if not r[3]]
        row["served"] = len(served)
        row["expected"] = expected * clients
        row["received"] = sum(r[0] for r in rows)
        row["damaged"] = sum(r[1] for r in rows)
        row["misordered"] = sum(r[2] for r in rows)
        every = sorted(x for r in served for x in r[7])
        row["p50"] = fleet.percentile(every, 50)
        row["p99"] = fleet.percentile(every, 99)
        row["max"] = every[-1] if every else float("nan")
        row["worst_p99"] = max((r[5] for r in served), default=float("nan"))
        cpu = (run1[0] - run0[0]) / 1e9 if run0 and run1 else float("nan")
        mb = row["received"] * FRAME_BYTES / 1e6
        row["cpu_s"] = cpu
        row["cpu_pct"] = 100.0 * cpu / elapsed if elapsed > 0 else float("nan")
        row["cpu_ms_per_mb"] = 1000.0 * cpu / mb if mb else float("nan")
        return row
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        source.terminate()
        source.join(10)
        stop_sink.set()
        sink.join(5)
        source_listener.close()
        sink_listener.close()


def measure_with_binary(args, proc, row, local_port, clients, expected, go, measuring, done):
    """The clients in one process of stelvane-local-clients (one epoll loop in C++)."""
    readers = subprocess.Popen(
        [args.client_binary, "--port", str(local_port), "--clients", str(clients),
         "--expected", str(expected), "--gap-ms", str(args.connect_gap * 1000 / 4),
         "--linger", "10"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        if readers.stdout.readline().strip() != "ready":
            row["error"] = "the clients did not start"
            return row
        time.sleep(0.5)  # every connection accepted before the warm-up
        go.set()
        measuring.wait(60)
        run0 = fleet.wakeups(proc.pid)
        t0 = time.monotonic()
        done.wait(args.seconds + 60)
        run1 = fleet.wakeups(proc.pid)
        elapsed = time.monotonic() - t0
        readers.stdin.write("done\n")
        readers.stdin.flush()
        out, _ = readers.communicate(timeout=120)
    finally:
        if readers.poll() is None:
            readers.kill()
            readers.wait()
    rows = []
    every = None
    for line in out.splitlines():
        parts = line.split()
        if parts and parts[0] == "client":
            measured, damaged, misordered = (int(x) for x in parts[1:4])
            p50, p99, high = (float(x) for x in parts[4:7])
            rows.append((measured, damaged, misordered, measured == 0, p50, p99, high))
        elif parts and parts[0] == "all":
            every = [float(x) for x in parts[2:5]]
    row["load"] = fleet.loadavg()
    served = [r for r in rows if not r[3]]
    row["served"] = len(served)
    row["expected"] = expected * clients
    row["received"] = sum(r[0] for r in rows)
    row["damaged"] = sum(r[1] for r in rows)
    row["misordered"] = sum(r[2] for r in rows)
    row["p50"], row["p99"], row["max"] = every or [float("nan")] * 3
    row["worst_p99"] = max((r[5] for r in served), default=float("nan"))
    cpu = (run1[0] - run0[0]) / 1e9 if run0 and run1 else float("nan")
    mb = row["received"] * FRAME_BYTES / 1e6
    row["cpu_s"] = cpu
    row["cpu_pct"] = 100.0 * cpu / elapsed if elapsed > 0 else float("nan")
    row["cpu_ms_per_mb"] = 1000.0 * cpu / mb if mb else float("nan")
    # Where the relay's time goes: its CPU per chunk (the fan-out to every client) and how
    # often it went to sleep and was woken.
    chunks = args.seconds * args.rate
    row["cpu_ms_per_chunk"] = 1000.0 * cpu / chunks if chunks else float("nan")
    row["wakeups_per_s"] = (run1[1] - run0[1]) / elapsed if run0 and run1 and elapsed > 0 \
        else float("nan")
    return row


def show(row):
    if "error" in row:
        return "%-9s %4d clients: %s" % (row["relay"], row["clients"], row["error"])
    lost = row["expected"] - row["received"]
    return ("%-9s %4d clients: served %d, frames %d of %d (lost %d), damaged %d, misordered %d; "
            "latency ms worst-client p99 %.2f, all p50 %.2f p99 %.2f max %.2f; "
            "CPU %.3f s (%.1f%% of a core), %.1f ms per MB; load %s" %
            (row["relay"], row["clients"], row["served"], row["received"], row["expected"], lost,
             row["damaged"], row["misordered"], row["worst_p99"], row["p50"], row["p99"],
             row["max"], row["cpu_s"], row["cpu_pct"], row["cpu_ms_per_mb"], row["load"]) +
            ("; relay CPU %.2f ms per chunk, %.0f wake-ups/s" %
             (row["cpu_ms_per_chunk"], row["wakeups_per_s"]) if "wakeups_per_s" in row else ""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--stelvaned", default="build/test/service/stelvaned")
    parser.add_argument("--str2str", default=shutil.which("str2str") or "str2str")
    parser.add_argument("--relays", nargs="+", default=["stelvaned", "str2str"])
    parser.add_argument("--clients", nargs="+", type=int, default=[100])
    parser.add_argument("--rate", type=float, default=10.0, help="chunks a second")
    parser.add_argument("--chunk", type=int, default=5000, help="bytes a chunk")
    parser.add_argument("--seconds", type=float, default=20.0, help="measured seconds")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--client-procs", type=int, default=4,
                        help="processes the clients are spread over")
    parser.add_argument("--connect-gap", type=float, default=0.02,
                        help="seconds between two connects of one client process")
    parser.add_argument("--client-binary", default="",
                        help="stelvane-local-clients: every client in one C++ epoll process "
                             "in place of the Python client processes")
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="stelvane-local-bench-")
    try:
        print("chunks: %d B at %.1f Hz, %.0f s measured; load before %s" %
              (args.chunk, args.rate, args.seconds, fleet.loadavg()), flush=True)
        for clients in args.clients:
            for _ in range(args.repeat):
                for relay in args.relays:
                    print(show(one_run(args, relay, clients, scratch)), flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
