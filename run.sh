#!/usr/bin/env bash
# Sets up, builds and starts Pallarizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
exec build/cli/pallarizer-cli --help
