#!/usr/bin/env bash
# Runs a command with a sans-serif face taller than DejaVu Sans: fontconfig is
# told to pass the DejaVu faces over, so that "sans-serif" and "DejaVu Sans"
# come out as Nimbus Sans (fonts-urw-base35), as they do on a system without
# fonts-dejavu-core. The windows' layout checks run once more this way: a
# person's desktop face may be any face, and no label may be cut by it.
#
#   scripts/with-taller-face.sh build/test/tests/client_dialogs_tests
set -euo pipefail
export FONTCONFIG_FILE="$(cd "$(dirname "$0")" && pwd)/taller-face.conf"
exec "$@"
