"""Runs the program and the bare view against the simulator, several times
each, and prints the medians side by side. Called by startup_bench.sh inside
scripts/sim-env on a virtual display."""
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

CONTROL = "http://127.0.0.1:8090"
PAGE = "https://app.lumora.test/app/recents?apptype=saas-win&lang=en"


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


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def page_loaded(record):
    return record["path"] == "/app/events" and '"load"' in record.get("body", "")


def one_run(command, env):
    since = last_seq()
    started = time.time() * 1000
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        loaded = wait_for(page_loaded, since)
        if loaded is None:
            raise RuntimeError(f"{command[0]} never loaded the page")
        time.sleep(1.0)  # let the page's API calls settle before reading the peak
        return loaded["time_ms"] - started, peak_kib(process.pid) / 1024, since
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def startup_cost(since):
    record = wait_for(lambda r: r["host"].endswith(".log.test") and "app started" in r.get("body", ""), since, 5)
    if record is None:
        return None
    match = re.search(r"app started, cost: (\d+)\s*ms", record["body"])
    return int(match.group(1)) if match else None


def main():
    build, bare, provisioning, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    sim = subprocess.Popen([f"{build}/lumora_service_sim", provisioning], stdout=subprocess.DEVNULL)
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
            one_run([f"{build}/lumora"], program_env)  # first start: folders, attribution
        except RuntimeError as error:
            program = None
            print(f"program: {error}; only the anchor is measured")
        for _ in range(runs):  # interleaved, so that a busy moment of the machine hits both
            if program is not None:
                program.append(one_run([f"{build}/lumora"], program_env))
            anchor.append(one_run([bare, PAGE], dict(os.environ)))
        costs = [c for c in (startup_cost(since) for _, _, since in program or []) if c is not None]
    finally:
        sim.terminate()
        sim.wait()

    def median(rows, index):
        return statistics.median(row[index] for row in rows)

    if program is None:
        print(f"{'start to page load':<22} bare view {median(anchor, 0):7.0f} ms")
        print(f"{'peak memory':<22} bare view {median(anchor, 1):7.1f} MB")
        return

    load, load0 = median(program, 0), median(anchor, 0)
    memory, memory0 = median(program, 1), median(anchor, 1)
    print(f"{'start to page load':<22} program {load:7.0f} ms   bare view {load0:7.0f} ms   "
          f"ratio {load / load0:.2f} (target <= 1.15)")
    print(f"{'peak memory':<22} program {memory:7.1f} MB   bare view {memory0:7.1f} MB   "
          f"ratio {memory / memory0:.2f} (target <= 1.2)")
    if costs:
        print(f"{'start-up cost':<22} program {statistics.median(costs):7.0f} ms   (target < 150 ms, "
              f"median of {len(costs)} starts)")
    else:
        print(f"{'start-up cost':<22} not reported to the log service")
    print(f"({runs} runs each, medians)")


if __name__ == "__main__":
    main()
