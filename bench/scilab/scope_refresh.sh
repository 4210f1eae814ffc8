#!/usr/bin/env bash
# What a scope's refresh costs in Scilab, with Scilab's figures (scilab -nw
# under Xvfb) and without graphics (scilab-cli), best of three runs each.
# Usage, from the repository root after a build:
#   bench/scilab/scope_refresh.sh [ACTIVATIONS]   (default 2000)
set -euo pipefail
cd "$(dirname "$0")/../.."
export VEXIL_LOADER="$PWD/build/scilab/vexil_loader.sce"
export VEXIL_ACTIVATIONS="${1:-2000}"
script="$PWD/bench/scilab/scope_refresh.sce"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The virtual display's software GL has no compatibility profile, the first
# JOGL asks for.
JAVA_TOOL_OPTIONS=-Djogl.disable.openglcore=true xvfb-run -a -s '-screen 0 1280x1024x24' \
  scilab -nw -nb -f "$script" < /dev/null 2>/dev/null | grep activations || true
scilab-cli -nwni -nb -f "$script" < /dev/null 2>/dev/null | grep activations || true
