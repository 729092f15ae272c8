#!/usr/bin/env python3
"""Exporter benchmark: quotecheck_exporter's reader against quotecheck's own on
the same flood, its memory over a long flood, and /metrics while it floods.

  per-tick CPU  The bundled backend floods N XAUUSD ticks (--flood N) on port
                7999. quotecheck reads them to the close, under GNU time, as in
                flood.py; the exporter reads them too, and its CPU time (from
                /proc/PID/stat) is taken the moment its tick counter reaches N,
                before it reconnects. Median of --repeat runs each.
  memory        A flood of --long ticks (10 million); the exporter's resident
                memory when its counter passes 100,000 and when it reaches the
                end.
  scrape        During that long flood, GET /metrics over one keep-alive
                connection, one after another, each timed from request to the
                whole answer by this script (its own overhead included). The
                flood takes both cores of a two-core machine; so the same is
                also timed while the backend sends --steady-rate ticks a second,
                with a core free (--steady-scrapes of them).

  before        With --before OTHER_BUILD: only this, no port 7999 needed. The
                exporter of this build and of the other (an earlier commit,
                built beside it) read the same flood of --count ticks in turn,
                --repeat interleaved rounds, from one backend on a port of its
                own: CPU per tick and RSS at the end, medians and ranges.

  share         With --share RATE,...: only this, no port 7999 needed. For
                each rate, the backend's market moving RATE times a second
                (its default, 4, is a busy live XAUUSD feed), the exporter
                scraped every 15 s as Prometheus would: its CPU share of one
                core over --seconds after the first scrape, and its largest
                RSS.

  bench/exporter_flood.py [--build build/default] [--count 2000000] [--repeat 3]
                          [--long 10000000] [--steady-rate 1000]
                          [--steady-scrapes 5000] [--before OTHER_BUILD]
                          [--share 4,100,1000 [--seconds 120]]
"""
import argparse
import http.client
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import flood  # noqa: E402  (start_backend, stop, measure)

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def rss_bytes(pid):
    return int(open(f"/proc/{pid}/statm").read().split()[1]) * PAGE


def start_backend_anywhere(binary, root, flags):
    """The backend with `flags` on a free port of its own; returns (process, port)."""
    proc = subprocess.Popen([binary, "--port", "0", "--root", root] + flags,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    match = re.search(r"127\.0\.0\.1:(\d+)", proc.stdout.readline())
    if not match:
        proc.kill()
        sys.exit("backend did not start")
    return proc, int(match.group(1))


def start_exporter(binary, backend_port):
    proc = subprocess.Popen([binary, "-H", "127.0.0.1", "-p", str(backend_port),
                             "--web.listen-address", "127.0.0.1:0"],
                            stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
    line = proc.stderr.readline()
    match = re.search(r"on 127\.0\.0\.1:(\d+)", line)
    if not match:
        proc.kill()
        sys.exit("exporter did not start: " + line)
    return proc, int(match.group(1))


def ticks(body):
    match = re.search(r"^quotecheck_xauusd_ticks_total (\S+)$", body, re.M)
    return float(match.group(1)) if match else 0


def scrape(conn):
    conn.request("GET", "/metrics")
    res = conn.getresponse()
    return res.read().decode()


def exporter_run(bindir, backend_port, count, on_scrape=None, pause=0.02):
    """Starts the exporter against the flooding backend and scrapes until its
    counter reaches `count`; returns (CPU seconds, RSS bytes, scrapes as
    (ticks, ms))."""
    proc, port = start_exporter(os.path.join(bindir, "quotecheck_exporter"), backend_port)
    conn = http.client.HTTPConnection("127.0.0.1", port)
    timed = []
    try:
        while True:
            started = time.perf_counter()
            body = scrape(conn)
            elapsed = (time.perf_counter() - started) * 1000
            n = ticks(body)
            if n >= count:
                cpu = cpu_seconds(proc.pid)
                rss = rss_bytes(proc.pid)
                return cpu, rss, timed
            timed.append((n, elapsed))
            if on_scrape:
                on_scrape(proc.pid, n)
            time.sleep(pause)
    finally:
        conn.close()
        flood.stop(proc)


def per_tick(bindir, count, repeat):
    root = tempfile.mkdtemp(prefix="quotecheck-exporter-flood-")
    workdir = os.path.join(root, "clients", "checker")
    os.makedirs(workdir)
    os.makedirs(os.path.join(root, "data", "ticks", "XAUUSD"))
    backend = flood.start_backend(os.path.join(bindir, "quotecheck-backend"), root, count)
    quotecheck, exporter = [], []
    try:
        for _ in range(repeat):
            quotecheck.append(flood.measure([os.path.join(bindir, "quotecheck")], workdir)[0])
            exporter.append(exporter_run(bindir, flood.PORT, count)[0])
    finally:
        flood.stop(backend)
    q = sorted(quotecheck)[len(quotecheck) // 2]
    e = sorted(exporter)[len(exporter) // 2]
    return q, e


def long_flood(bindir, count):
    root = tempfile.mkdtemp(prefix="quotecheck-exporter-long-")
    backend, port = start_backend_anywhere(os.path.join(bindir, "quotecheck-backend"), root,
                                           ["--flood", str(count)])
    early = {}

    def note(pid, n):
        if n >= 100_000 and "rss" not in early:
            early["rss"] = rss_bytes(pid)

    try:
        # Back to back: the scrape latency under the flood, not between scrapes.
        cpu, rss, timed = exporter_run(bindir, port, count, note, pause=0)
    finally:
        flood.stop(backend)
    during = sorted(ms for n, ms in timed if n > 0)
    return early.get("rss", 0), rss, during


def steady_scrapes(bindir, rate, scrapes):
    """Scrape times in ms while the backend sends `rate` ticks a second."""
    root = tempfile.mkdtemp(prefix="quotecheck-exporter-steady-")
    backend, backend_port = start_backend_anywhere(os.path.join(bindir, "quotecheck-backend"),
                                                   root, ["--rate", str(rate)])
    proc, port = start_exporter(os.path.join(bindir, "quotecheck_exporter"), backend_port)
    conn = http.client.HTTPConnection("127.0.0.1", port)
    timed = []
    try:
        while ticks(scrape(conn)) < rate:  # the feed is up and flowing
            time.sleep(0.1)
        for _ in range(scrapes):
            started = time.perf_counter()
            scrape(conn)
            timed.append((time.perf_counter() - started) * 1000)
    finally:
        conn.close()
        flood.stop(proc)
        flood.stop(backend)
    return sorted(timed)


def before_after(bindir, beforedir, count, repeat):
    """CPU seconds and RSS bytes of each round, (this build's, the other's),
    interleaved: this, other, this, other..."""
    root = tempfile.mkdtemp(prefix="quotecheck-exporter-before-")
    backend, port = start_backend_anywhere(os.path.join(bindir, "quotecheck-backend"), root,
                                           ["--flood", str(count)])
    runs = {bindir: [], beforedir: []}
    try:
        for _ in range(repeat):
            for build in (bindir, beforedir):
                cpu, rss, _ = exporter_run(build, port, count)
                runs[build].append((cpu, rss))
    finally:
        flood.stop(backend)
    return runs[bindir], runs[beforedir]


def print_before_after(count, after, before):
    def row(name, runs):
        cpus = sorted(cpu for cpu, _ in runs)
        rsses = sorted(rss for _, rss in runs)
        cpu = cpus[len(cpus) // 2]
        print(f"| {name} | {cpu:.2f} ({cpus[0]:.2f}–{cpus[-1]:.2f}) | "
              f"{cpu / count * 1e6:.3f} µs | {rsses[len(rsses) // 2] / 2**20:.1f} MiB |")
        return cpu
    print(f"| exporter | CPU s for {count:,} ticks, median (min–max) | CPU per tick | RSS at the end |")
    print("|---|---:|---:|---:|")
    a = row("this build", after)
    b = row("before", before)
    print(f"\nthis build / before: {a / b:.3f}× ({(a / b - 1) * 100:+.1f}%)\n")


def share(bindir, rate, seconds):
    """(CPU share of one core, largest RSS bytes, ticks) of the exporter over
    `seconds` while the backend moves its market `rate` times a second."""
    root = tempfile.mkdtemp(prefix="quotecheck-exporter-share-")
    backend, backend_port = start_backend_anywhere(os.path.join(bindir, "quotecheck-backend"),
                                                   root, ["--rate", str(rate)])
    proc, port = start_exporter(os.path.join(bindir, "quotecheck_exporter"), backend_port)

    def scrape_anew():  # a connection of its own: an idle one is closed between scrapes
        conn = http.client.HTTPConnection("127.0.0.1", port)
        try:
            return ticks(scrape(conn))
        finally:
            conn.close()

    try:
        while scrape_anew() < 1:  # the feed is up and flowing
            time.sleep(0.1)
        cpu0, wall0, n0 = cpu_seconds(proc.pid), time.monotonic(), scrape_anew()
        rss = rss_bytes(proc.pid)
        while time.monotonic() - wall0 < seconds:
            time.sleep(min(15, max(0.0, seconds - (time.monotonic() - wall0))))
            n = scrape_anew()
            rss = max(rss, rss_bytes(proc.pid))
        cpu, wall = cpu_seconds(proc.pid) - cpu0, time.monotonic() - wall0
    finally:
        flood.stop(proc)
        flood.stop(backend)
    return cpu / wall, rss, n - n0


def print_share(rates, seconds, bindir):
    print(f"| market moves a second | XAUUSD ticks in {seconds} s | exporter CPU, share of one core "
          "| largest RSS |")
    print("|---:|---:|---:|---:|")
    for rate in rates:
        cpu, rss, n = share(bindir, rate, seconds)
        print(f"| {rate:g} | {n:,.0f} | {cpu * 100:.2f} % | {rss / 2**20:.1f} MiB |", flush=True)


def print_scrapes(what, during):
    pick = lambda p: during[min(len(during) - 1, int(len(during) * p))]
    print(f"/metrics {what}: {len(during)} scrapes, p50 {pick(0.5):.2f} ms, "
          f"p99 {pick(0.99):.2f} ms, max {during[-1]:.2f} ms\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(flood.TOP, "build", "default"))
    parser.add_argument("--count", type=int, default=2_000_000)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--long", type=int, default=10_000_000)
    parser.add_argument("--steady-rate", type=int, default=1000)
    parser.add_argument("--steady-scrapes", type=int, default=5000)
    parser.add_argument("--before", help="another build directory, for its exporter beside this one")
    parser.add_argument("--share", help="market moves a second, comma-separated: CPU share and RSS")
    parser.add_argument("--seconds", type=int, default=120)
    args = parser.parse_args()
    bindir = os.path.join(args.build, "bin")

    if args.share:
        print_share([float(r) for r in args.share.split(",")], args.seconds, bindir)
        return

    if args.before:
        after, before = before_after(bindir, os.path.join(args.before, "bin"), args.count,
                                     args.repeat)
        print_before_after(args.count, after, before)
        return

    print_scrapes(f"at {args.steady_rate:,} ticks a second",
                  steady_scrapes(bindir, args.steady_rate, args.steady_scrapes))

    early, late, during = long_flood(bindir, args.long)
    print(f"RSS after 100,000 ticks: {early / 2**20:.1f} MiB; after {args.long:,}: "
          f"{late / 2**20:.1f} MiB; growth {(late - early) / 2**20:.2f} MiB")
    if during:
        print_scrapes("during the flood", during)

    q, e = per_tick(bindir, args.count, args.repeat)
    print(f"| reader | CPU s for {args.count:,} ticks | CPU per tick |")
    print("|---|---:|---:|")
    print(f"| quotecheck | {q:.2f} | {q / args.count * 1e6:.2f} µs |")
    print(f"| quotecheck_exporter | {e:.2f} | {e / args.count * 1e6:.2f} µs |")
    print(f"\nexporter / quotecheck: {e / q:.2f}×\n")


if __name__ == "__main__":
    main()
