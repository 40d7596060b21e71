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
CARET = float(os.environ.get("LUMORA_BENCH_CARET_SECONDS", "30"))  # seconds a focused field blinks
CARET_RUNS = int(os.environ.get("LUMORA_BENCH_CARET_RUNS", "3"))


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


class WindowWatch:
    """What the X server does with top-level windows, as window_watch tells it:
    each window's maps, opacities and first drawn pixels, with clock times."""

    def __init__(self, tool):
        self.events = []
        self.lock = threading.Lock()
        self.ready = threading.Event()
        self.watch = subprocess.Popen([tool], stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        if not self.ready.wait(10):
            raise RuntimeError("window_watch never started")

    def _read(self):
        for line in self.watch.stdout:
            parts = line.split()
            if len(parts) < 3:
                continue
            if parts[1] == "ready":
                self.ready.set()
                continue
            with self.lock:
                self.events.append((float(parts[0]), parts[1], parts[2], parts[3] if len(parts) > 3 else None))

    def windows_of(self, pid, since_ms):
        """Each window of the process made since then: its events in order."""
        with self.lock:
            events = [e for e in self.events if e[0] >= since_ms]
        owned = {w for _, kind, w, value in events if kind == "pid" and value == str(pid)}
        return {w: [e for e in events if e[2] == w] for w in owned}

    def seen(self, pid, since_ms, opaque):
        """When a window of the process was first mapped with pixels drawn and
        an opacity above 0 (or, with `opaque`, of exactly 1: no property is
        opaque); None while none is."""
        found = []
        for events in self.windows_of(pid, since_ms).values():
            mapped = drawn = False
            opacity = 1.0
            for at, kind, _, value in events:
                if kind == "map":
                    mapped = True
                elif kind == "unmap":
                    mapped = False
                elif kind == "drawn":
                    drawn = True
                elif kind == "opacity":
                    opacity = 1.0 if value == "unset" else float(value)
                if mapped and drawn and (opacity >= 0.9999 if opaque else opacity > 0):
                    found.append(at)
                    break
        return min(found) if found else None

    def flicker(self, pid, since_ms):
        """What a user would see flicker in the process's windows: one mapped
        before its opacity was set (it shows, then vanishes), an opacity that
        went down other than to the 0 a fade starts from, a window that gave
        way to another."""
        faults = []
        windows = self.windows_of(pid, since_ms)
        for events in windows.values():
            mapped, opacity, unset_at_map = False, 1.0, False
            for _, kind, _, value in events:
                if kind == "map":
                    mapped, unset_at_map = True, opacity >= 0.9999
                elif kind == "unmap":
                    mapped = False
                elif kind == "opacity":
                    new = 1.0 if value == "unset" else float(value)
                    if mapped and unset_at_map and new < 0.9999:
                        faults.append("mapped before its opacity was set")
                    elif mapped and 0 < new < opacity - 1e-6:
                        faults.append(f"opacity down {opacity:.2f} -> {new:.2f}")
                    unset_at_map = False
                    opacity = new
        mapped = [w for w, events in windows.items() if any(kind == "map" for _, kind, _, _ in events)]
        if len(mapped) > 1:
            faults.append(f"{len(mapped)} windows mapped, one giving way to the next")
        return faults

    def wait_seen(self, pid, since_ms, opaque, timeout=30):
        end = time.time() + timeout
        while time.time() < end:
            at = self.seen(pid, since_ms, opaque)
            if at is not None:
                return at
            time.sleep(0.05)
        return None

    def close(self):
        self.watch.terminate()
        self.watch.wait()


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


def focus_field(field):
    """The home page focuses this field once loaded (the simulator's /focus)."""
    urllib.request.urlopen(urllib.request.Request(f"{CONTROL}/focus?field={field}", method="POST")).read()


def give_focus(windows, pid, since_ms):
    """The keyboard focus to the process's mapped window, as a click on it would give."""
    for window, events in windows.windows_of(pid, since_ms).items():
        if any(kind == "map" for _, kind, _, _ in events):
            subprocess.run(["xdotool", "windowfocus", "--sync", str(int(window, 16))], capture_output=True, timeout=10)
            return


def one_run(command, env, windows, sends_startup_record=False, caret=False):
    since = last_seq()
    started = now_ms()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        visible = windows.wait_seen(process.pid, started, opaque=False)
        loaded = wait_for(page_loaded, since)
        if loaded is None or visible is None:
            raise RuntimeError(f"{command[0]} never {'loaded the page' if visible else 'showed a window'}")
        opaque = windows.wait_seen(process.pid, started, opaque=True, timeout=10)
        note = json.loads(loaded["body"])
        if caret:
            give_focus(windows, process.pid, started)
        time.sleep(CARET if caret else SETTLE)  # the page's API calls and the first paints settle
        if sends_startup_record:
            # The record's stack is named by a short-lived child process; on a
            # busy machine it may still be at work here.
            wait_for(startup_record, since, 30)
        tree = process_tree(process.pid)
        rollups = [f"/proc/{p}/smaps_rollup" for p in tree]
        return {
            "window": visible - started,
            "opaque": (opaque if opaque is not None else float("nan")) - started,
            "script": note["first_script_at"] - started,
            "load": loaded["time_ms"] - started,
            "tree": sum(kib(r, "Pss") for r in rollups) / 1024,
            # what the tree alone holds; PSS also moves with whatever else on the
            # machine maps the same libraries
            "private": sum(kib(r, "Private_Clean") + kib(r, "Private_Dirty") for r in rollups) / 1024,
            "peak": kib(f"/proc/{process.pid}/status", "VmHWM") / 1024,
            "flicker": windows.flicker(process.pid, started),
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
    ("window", "first visible window (X server)", "ms", 0, "< 1, well ahead"),
    ("opaque", "window fully visible (opacity 1)", "ms", 0, ""),
    ("script", "start to page's first script", "ms", 0, "<= 0.88"),
    ("load", "start to page load event", "ms", 0, ""),
    ("tree", "tree PSS, page settled", "MB", 1, "<= 1.03"),
    ("private", "tree private memory (USS)", "MB", 1, ""),
    ("peak", "main process peak (VmHWM)", "MB", 1, "<= 1.05"),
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
    windows = WindowWatch(os.path.join(build, "bench", "lumora_window_watch"))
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
        caret_program, caret_anchor = [], []
        if program is not None and CARET_RUNS > 0:
            focus_field("search")
            for _ in range(CARET_RUNS):
                caret_program.append(one_run([f"{build}/lumora"], program_env, windows, True, caret=True))
                caret_anchor.append(one_run([bare, PAGE], dict(os.environ), windows, caret=True))
            focus_field("")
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
    if caret_program:
        ours, theirs = [r["tree"] for r in caret_program], [r["tree"] for r in caret_anchor]
        label = f"tree PSS, caret blinked {CARET:.0f} s"
        print(f"{label:<31} program {spread(ours, 'MB', 1):<24} bare view {spread(theirs, 'MB', 1):<24} "
              f"ratio {statistics.median(ours) / statistics.median(theirs):.2f} ({len(ours)} runs each)")
    faults = {}
    for row in program:
        for fault in set(row["flicker"]):
            faults[fault] = faults.get(fault, 0) + 1
    print(f"{'flicker (runs of ' + str(len(program)) + ')':<31} " +
          (", ".join(f"{fault}: {count}" for fault, count in sorted(faults.items())) or "none"))
    if costs:
        print(f"{'start-up cost (reported)':<31} program {spread(costs, 'ms', 0)}")
    else:
        print(f"{'start-up cost (reported)':<31} not reported to the log service")


if __name__ == "__main__":
    main()
