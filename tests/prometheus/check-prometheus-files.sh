#!/usr/bin/env bash
# The shipped Prometheus files read by Debian's promtool: the rules checked and run against
# our test file, the scrape configuration checked with its files where it expects them.
# Exit 77 (skipped) when promtool is not installed.
set -euo pipefail
root=$1
command -v promtool >/dev/null || { echo "promtool (Debian's prometheus) is not installed"; exit 77; }
files=$root/packaging/prometheus
promtool check rules "$files/stelvane-rules.yml"
(cd "$root/tests/prometheus" && promtool test rules stelvane-rules.test.yml)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$files/stelvane-rules.yml" "$files/stelvane-stations.yml" "$work/"
sed "s|/etc/prometheus/|$work/|g" "$files/prometheus.yml" >"$work/prometheus.yml"
promtool check config "$work/prometheus.yml"
