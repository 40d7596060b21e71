"""Runs the program and the bare view against the simulator, interleaved, and
prints each figure's median and spread side by side. Called by
startup_bench.sh inside scripts/sim-env on a virtual display."""
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

CONTROL = "http://127.0.0.1:8090"
PAGE = "https://app.lumora.test/app/recents?apptype=saas-win&lang=en"
SETTLE = float(os.environ.get("LUMORA_BENCH_SETTLE", "3.0"))  # seconds after the load event


def now_ms():
    return time.time() * 1000


def records(since):
    with urllib.request.urlopen(f"{CONTROL}/requests?since={since}") as answer:
        return json.load(answer)


def last_seq():
    found = records(0)
    return found[-1]["seq"] if found else 0


def wait_for(match, since, timeout=60):
    end = time.time() + timeout
    while time.time() < end:
        for record in records(since):
            if match(record):
                return record
        time.sleep(0.02)
    return None


class MapWatch:
    """Top-level windows as the X server maps them (MapNotify on the root),
    each with the clock time it was seen."""

    def __init__(self):
        self.maps = []
        self.lock = threading.Lock()
        self.xev = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        pending = None
        for line in self.xev.stdout:
            if line.startswith("MapNotify"):
                pending = now_ms()
                continue
            found = re.search(r"window (0x[0-9a-f]+), override (\w+)", line)
            if pending is not None and found:
                if found.group(2) == "NO":
                    with self.lock:
                        self.maps.append((pending, found.group(1)))
                pending = None

    def first_window(self, pid, since_ms, timeout=30):
        end = time.time() + timeout
        checked = set()
        while time.time() < end:
            with self.lock:
                candidates = [(t, w) for t, w in self.maps if t >= since_ms and w not in checked]
            for seen, window in candidates:
                checked.add(window)
                owner = subprocess.run(["xprop", "-id", window, "_NET_WM_PID"], capture_output=True, text=True)
                if re.search(rf"= {pid}$", owner.stdout.strip()):
                    return seen
            time.sleep(0.02)
        return None

    def close(self):
        self.xev.terminate()
        self.xev.wait()


def process_tree(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    tree, queue = [], [pid]
    while queue:
        current = queue.pop()
        tree.append(current)
        queue.extend(children.get(current, []))
    return tree


def kib(path, key):
    try:
        with open(path) as source:
            for line in source:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def page_loaded(record):
    return record["path"] == "/app/events" and '"load"' in record.get("body", "")


def startup_record(record):
    return record["host"].endswith(".log.test") and "app started" in record.get("body", "")


def one_run(command, env, windows, sends_startup_record=False):
    since = last_seq()
    started = now_ms()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = windows.first_window(process.pid, started)
        loaded = wait_for(page_loaded, since)
        if loaded is None or window is None:
            raise RuntimeError(f"{command[0]} never {'loaded the page' if window else 'showed a window'}")
        note = json.loads(loaded["body"])
        time.sleep(SETTLE)  # the page's API calls and the first paints settle
        if sends_startup_record:
            # The record's stack is named by a short-lived child process; on a
            # busy machine it may still be at work here.
            wait_for(startup_record, since, 30)
        tree = process_tree(process.pid)
        rollups = [f"/proc/{p}/smaps_rollup" for p in tree]
        return {
            "window": window - started,
            "script": note["first_script_at"] - started,
            "load": loaded["time_ms"] - started,
            "tree": sum(kib(r, "Pss") for r in rollups) / 1024,
            # what the tree alone holds; PSS also moves with whatever else on the
            # machine maps the same libraries
            "private": sum(kib(r, "Private_Clean") + kib(r, "Private_Dirty") for r in rollups) / 1024,
            "peak": kib(f"/proc/{process.pid}/status", "VmHWM") / 1024,
            "since": since,
        }
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def startup_cost(since):
    record = wait_for(startup_record, since, 5)
    if record is None:
        return None
    match = re.search(r"app started, cost: (\d+)\s*ms", record["body"])
    return int(match.group(1)) if match else None


def spread(values, unit, digits):
    return f"{statistics.median(values):.{digits}f} [{min(values):.{digits}f}-{max(values):.{digits}f}] {unit}"


ROWS = [  # key, label, unit, digits, target on the ratio of medians
    ("window", "start to first visible window", "ms", 0, "< 1, well ahead"),
    ("script", "start to page's first script", "ms", 0, "<= 1.05"),
    ("load", "start to page load event", "ms", 0, ""),
    ("tree", "tree PSS, page settled", "MB", 1, "<= 1.10"),
    ("private", "tree private memory (USS)", "MB", 1, ""),
    ("peak", "main process peak (VmHWM)", "MB", 1, "<= 1.10"),
]


def build_type(build):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as cache:
            for line in cache:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return "unknown"


def load_average():
    with open("/proc/loadavg") as source:
        return source.read().split()[0]


def main():
    build, bare, provisioning, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    load_before = load_average()
    sim = subprocess.Popen([f"{build}/lumora_service_sim", provisioning], stdout=subprocess.DEVNULL)
    windows = MapWatch()
    try:
        for _ in range(100):
            try:
                records(0)
                break
            except OSError:
                time.sleep(0.05)
        data = tempfile.mkdtemp(prefix="lumora-bench-")
        program_env = dict(os.environ, XDG_DATA_HOME=data)
        program, anchor = [], []
        try:
            one_run([f"{build}/lumora"], program_env, windows, True)  # first start: folders, attribution
        except RuntimeError as error:
            program = None
            print(f"program: {error}; only the anchor is measured")
        for _ in range(runs):  # interleaved, so that a busy moment of the machine hits both
            if program is not None:
                program.append(one_run([f"{build}/lumora"], program_env, windows, True))
            anchor.append(one_run([bare, PAGE], dict(os.environ), windows))
        costs = [c for c in (startup_cost(run["since"]) for run in program or []) if c is not None]
    finally:
        windows.close()
        sim.terminate()
        sim.wait()

    print(f"{build_type(build)} build, {runs} interleaved runs each; median [min-max]; "
          f"load average {load_before} before, {load_average()} after")
    if program is None:
        for key, label, unit, digits, _ in ROWS:
            print(f"{label:<31} bare view {spread([r[key] for r in anchor], unit, digits)}")
        return
    for key, label, unit, digits, target in ROWS:
        ours, theirs = [r[key] for r in program], [r[key] for r in anchor]
        pairs = [a / b for a, b in zip(ours, theirs)]
        ratio = statistics.median(ours) / statistics.median(theirs)
        print(f"{label:<31} program {spread(ours, unit, digits):<24} bare view {spread(theirs, unit, digits):<24} "
              f"ratio {ratio:.2f} [runs {min(pairs):.2f}-{max(pairs):.2f}]" + (f" (target {target})" if target else ""))
    if os.environ.get("LUMORA_BENCH_RAW"):
        for name, rows in (("program", program), ("bare view", anchor)):
            for row in rows:
                print(f"  {name:<9} " + " ".join(f"{key} {row[key]:.0f}" for key, *_ in ROWS))
    if costs:
        print(f"{'start-up cost (reported)':<31} program {spread(costs, 'ms', 0)}")
    else:
        print(f"{'start-up cost (reported)':<31} not reported to the log service")


if __name__ == "__main__":
    main()
