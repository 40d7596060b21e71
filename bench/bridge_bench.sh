#!/usr/bin/env bash
# The bridge bench needs the engine on a display and the simulated network.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=$1
shift
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu --no-sandbox}"
export QT_QPA_PLATFORM=xcb
exec "$root/scripts/sim-env" xvfb-run -a -s "-screen 0 1920x1080x24" "$binary" "$@"
