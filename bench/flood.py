#!/usr/bin/env python3
"""Flood benchmark: how fast, and in how little memory, the real quotecheck
keeps up with a feed that sends ticks as fast as the socket takes them.

For each tick count it starts the bundled backend in --flood mode on port 7999
and runs three readers against it, one after the other, each with its output
to /dev/null:
  quotecheck    the real program, from two levels below the backend's root
  limit         bench/limit_reader: reads frames, writes one fixed line each
  limit+parse   the same, also running each message through Boost.JSON's
                parser (keeping nothing), as quotecheck's decoder does
  wscat         the npm WebSocket client (installed under build/ if missing)
The backend closes the feed after the flood, so every reader ends right after
its last tick. Per run: CPU seconds (user+sys) per tick, ticks per second
(ticks / wall time of the run) and peak RSS. Each reader runs --repeat times,
in turn with the others, and the run with its median CPU time is shown.

  bench/flood.py [--build build/default] [--counts 200000 2000000] [--repeat 3]
                 [--write-readme]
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


def run_all(build, counts, repeat):
    """Runs the three readers `repeat` times in turn for each count and keeps,
    per reader, the run with the median CPU time: this machine's load moves
    single runs by a fifth either way."""
    bindir = os.path.join(build, "bin")
    wscat = wscat_binary(build)
    rows = []
    for count in counts:
        root = tempfile.mkdtemp(prefix="quotecheck-flood-")
        workdir = os.path.join(root, "clients", "checker")
        os.makedirs(workdir)
        os.makedirs(os.path.join(root, "data", "ticks", "XAUUSD"))
        backend = start_backend(os.path.join(bindir, "quotecheck-backend"), root, count)
        runs = {"quotecheck": [], "limit": [], "limit+parse": [], "wscat": []}
        try:
            for _ in range(repeat):
                runs["quotecheck"].append(measure([os.path.join(bindir, "quotecheck")], workdir))
                limit = [os.path.join(bindir, "limit_reader"), str(PORT)]
                runs["limit"].append(measure(limit))
                runs["limit+parse"].append(measure(limit + ["--parse"]))
                token = login_token()
                runs["wscat"].append(measure([wscat, "-c", f"ws://127.0.0.1:{PORT}/ws?token={token}"]))
        finally:
            stop(backend)
            shutil.rmtree(root, ignore_errors=True)
        for name, results in runs.items():
            cpu, wall, rss = sorted(results)[len(results) // 2]
            rows.append((count, name, cpu, wall, rss))
    return rows


def table(rows):
    out = ["| ticks | reader | CPU s | CPU per tick | ticks/s | peak RSS |",
           "|---:|---|---:|---:|---:|---:|"]
    for count, name, cpu, wall, rss in rows:
        out.append(f"| {count:,} | {name} | {cpu:.2f} | {cpu / count * 1e6:.2f} µs | "
                   f"{count / wall:,.0f} | {rss / 1024:.1f} MiB |")
    by = {(c, n): (cpu, rss) for c, n, cpu, _, rss in rows}
    out += ["", "| ticks | CPU vs limit reader | CPU vs limit+parse | CPU vs wscat | peak RSS |",
            "|---:|---:|---:|---:|---:|"]
    for count in sorted({c for c, *_ in rows}):
        q, ws = by[(count, "quotecheck")], by[(count, "wscat")]
        limit, parsing = by[(count, "limit")], by[(count, "limit+parse")]
        out.append(f"| {count:,} | {q[0] / limit[0]:.2f}× | {q[0] / parsing[0]:.2f}× | "
                   f"{q[0] / ws[0]:.2f}× | {q[1] / 1024:.1f} MiB |")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(TOP, "build", "default"))
    parser.add_argument("--counts", type=int, nargs="+", default=[200_000, 2_000_000])
    parser.add_argument("--repeat", type=int, default=3,
                        help="runs per reader and count; the median CPU run is shown")
    parser.add_argument("--write-readme", action="store_true",
                        help="replace the flood section of bench/README.md with the result")
    args = parser.parse_args()
    result = table(run_all(args.build, args.counts, args.repeat))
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
