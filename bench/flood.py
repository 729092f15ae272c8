#!/usr/bin/env python3
"""Flood benchmark: how fast, and in how little memory, the real quotecheck
keeps up with a feed that sends ticks as fast as the socket takes them.

For each tick count it starts the bundled backend in --flood mode on port 7999
and runs these readers against it, one after the other in rounds, each with its
output to /dev/null:
  quotecheck    the real program, from two levels below the backend's root
  before        (with --before BIN) an earlier build of quotecheck, the same way
  raw           bench/raw_reader.c: plain C, frames read, each payload written
                as a line, one write per line, no decoding
  raw batched   the same, one write per socket read
  limit         bench/limit_reader: Beast reads the frames, one fixed line each
  limit+parse   the same, also running each message through Boost.JSON's
                parser (keeping nothing), as quotecheck's decoder does
  limit+parse batched
                the same, its lines written 64 KiB at a time: the least a
                reader built on Beast and Boost.JSON costs
  wscat         the npm WebSocket client (installed under build/ if missing)
The backend closes the feed after the flood, so every reader ends right after
its last tick. Per run: CPU seconds (user+sys), wall time and peak RSS. Each
reader runs --repeat times, the readers interleaved round by round; the table
gives the median run and the range of CPU over the rounds, and the load
average before and after.

  bench/flood.py [--build build/default] [--counts 1000000] [--repeat 3]
                 [--before OLD/bin/quotecheck] [--write-readme]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PORT = 7999


def start_backend(binary, root, count):
    proc = subprocess.Popen([binary, "--port", str(PORT), "--root", root, "--flood", str(count)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    line = proc.stdout.readline()
    if "listening" not in line:
        proc.kill()
        sys.exit("backend did not start: " + line)
    return proc


def stop(proc):
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def measure(argv, cwd=None):
    """Runs argv to its end under GNU time; returns (cpu seconds, wall seconds,
    peak RSS in KiB). GNU time forks from a small process, so the peak RSS is
    the program's own, not that of this script copied by fork."""
    with tempfile.NamedTemporaryFile("r") as report, open(os.devnull, "wb") as null:
        # stdin stays open (and empty) until the reader ends: wscat quits
        # at the end of its input.
        proc = subprocess.Popen(["/usr/bin/time", "-o", report.name, "-f", "%e %U %S %M"] + argv,
                                cwd=cwd, stdout=null, stderr=null, stdin=subprocess.PIPE)
        proc.wait()
        proc.stdin.close()
        wall, user, system, rss = report.read().split()[-4:]
    return float(user) + float(system), float(wall), int(rss)


def login_token():
    body = json.dumps({"account_number": "demo-user", "password": "tulipfox"}).encode()
    req = urllib.request.Request(f"http://127.0.0.1:{PORT}/api/v1/login", data=body,
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req) as res:
        return json.load(res)["token"]


def wscat_binary(build):
    prefix = os.path.join(build, "wscat")
    binary = os.path.join(prefix, "node_modules", ".bin", "wscat")
    if not os.path.exists(binary):
        subprocess.run(["npm", "install", "--silent", "--no-audit", "--no-fund", "--prefix", prefix,
                        "wscat@6"], check=True)
    return binary


def readers(bindir, before, wscat):
    """name -> (argv, working directory: "checker" for the checker's own)."""
    raw = os.path.join(bindir, "raw_reader")
    limit = [os.path.join(bindir, "limit_reader"), str(PORT)]
    out = {"quotecheck": ([os.path.join(bindir, "quotecheck")], "checker")}
    if before:
        out["before"] = ([os.path.abspath(before)], "checker")
    out.update({
        "raw": ([raw, str(PORT), "--per-line"], None),
        "raw batched": ([raw, str(PORT), "--batched"], None),
        "limit": (limit, None),
        "limit+parse": (limit + ["--parse"], None),
        "limit+parse batched": (limit + ["--parse", "--batched"], None),
        "wscat": (None, None),  # needs a fresh token each time
    })
    return out


def run_all(build, counts, repeat, before=None):
    """Runs the readers `repeat` times in turn for each count: this machine's
    load moves single runs by a fifth either way, so rounds are interleaved
    and the median and range kept."""
    bindir = os.path.join(build, "bin")
    wscat = wscat_binary(build)
    rows = []
    for count in counts:
        root = tempfile.mkdtemp(prefix="quotecheck-flood-")
        workdir = os.path.join(root, "clients", "checker")
        os.makedirs(workdir)
        os.makedirs(os.path.join(root, "data", "ticks", "XAUUSD"))
        backend = start_backend(os.path.join(bindir, "quotecheck-backend"), root, count)
        table_of = readers(bindir, before, wscat)
        runs = {name: [] for name in table_of}
        try:
            for _ in range(repeat):
                for name, (argv, where) in table_of.items():
                    if argv is None:
                        argv = [wscat, "-c", f"ws://127.0.0.1:{PORT}/ws?token={login_token()}"]
                    runs[name].append(measure(argv, workdir if where == "checker" else None))
        finally:
            stop(backend)
            shutil.rmtree(root, ignore_errors=True)
        for name, results in runs.items():
            ordered = sorted(results)
            cpu, wall, rss = ordered[len(ordered) // 2]
            rows.append((count, name, cpu, ordered[0][0], ordered[-1][0], wall, rss))
    return rows


def table(rows, loads):
    out = [f"load average (1 min) before {loads[0]:.2f}, after {loads[1]:.2f}", "",
           "| ticks | reader | CPU s, median (min–max) | CPU per tick | ticks/s | peak RSS |",
           "|---:|---|---:|---:|---:|---:|"]
    for count, name, cpu, low, high, wall, rss in rows:
        out.append(f"| {count:,} | {name} | {cpu:.2f} ({low:.2f}–{high:.2f}) | "
                   f"{cpu / count * 1e6:.2f} µs | {count / wall:,.0f} | {rss / 1024:.1f} MiB |")
    by = {(c, n): (cpu, rss) for c, n, cpu, _, _, _, rss in rows}
    names = [n for c, n, *_ in rows if c == rows[0][0] and n not in ("quotecheck",)]
    out += ["", "| ticks | " + " | ".join(f"quotecheck vs {n}" for n in names) + " |",
            "|---:|" + "---:|" * len(names)]
    for count in sorted({c for c, *_ in rows}):
        q = by[(count, "quotecheck")][0]
        out.append(f"| {count:,} | " + " | ".join(f"{q / by[(count, n)][0]:.2f}×" for n in names)
                   + " |")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(TOP, "build", "default"))
    parser.add_argument("--counts", type=int, nargs="+", default=[1_000_000])
    parser.add_argument("--before", help="an earlier quotecheck binary, run in the same rounds")
    parser.add_argument("--repeat", type=int, default=3,
                        help="runs per reader and count; the median CPU run is shown")
    parser.add_argument("--write-readme", action="store_true",
                        help="replace the flood section of bench/README.md with the result")
    args = parser.parse_args()
    load_before = os.getloadavg()[0]
    rows = run_all(args.build, args.counts, args.repeat, args.before)
    result = table(rows, (load_before, os.getloadavg()[0]))
    print(result)
    if args.write_readme:
        path = os.path.join(TOP, "bench", "README.md")
        text = open(path).read()
        start, end = "<!-- flood:start -->", "<!-- flood:end -->"
        before, rest = text.split(start, 1)
        _, after = rest.split(end, 1)
        open(path, "w").write(before + start + "\n" + result + "\n" + end + after)


if __name__ == "__main__":
    main()
