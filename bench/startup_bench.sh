#!/usr/bin/env bash
# Whole-program figures, each beside a bare engine view loading the same page
# from the local service simulator: time from process start to the first
# visible window (as the X server has it: mapped, opacity above 0, pixels
# drawn) and to the fully visible one, to the page's first script and to its load event, the
# PSS of the whole process tree once the page settled, the main process's peak,
# and the start-up cost the program reports to the log service. $1 is the bare
# view program.
set -euo pipefail
bare=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$(dirname "$bare")/.." && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/scripts/sim-env" xvfb-run -a -s "-screen 0 1920x1080x24" \
  python3 "$root/bench/startup_bench.py" "$build" "$bare" "$root/provisioning/local.json" "${LUMORA_BENCH_RUNS:-7}"
