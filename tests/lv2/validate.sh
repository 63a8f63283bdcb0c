#!/usr/bin/env bash
# validate.sh BUNDLE: checks the bundle's .ttl files with sord_validate against the schemas of
# LV2 and its vocabularies that lv2-dev installs.
set -euo pipefail
bundle="${1:?usage: $0 BUNDLE}"
schemas="${LV2_SCHEMA_DIR:-/usr/lib/lv2}"
mapfile -t schema_files < <(find "$schemas" -name '*.ttl' | sort)
(( ${#schema_files[@]} )) || { echo "validate: no LV2 schema files under $schemas (lv2-dev)" >&2; exit 1; }
mapfile -t own < <(find "$bundle" -maxdepth 1 -name '*.ttl' | sort)
(( ${#own[@]} >= 3 )) || { echo "validate: expected manifest.ttl, dsp.ttl and ui.ttl in $bundle" >&2; exit 1; }
out="$(sord_validate "${schema_files[@]}" "${own[@]}" 2>&1)" || { echo "$out" >&2; exit 1; }
# sord_validate reports some findings as warnings without failing; none are accepted.
if grep -q "^error\|^warning" <<< "$out"; then echo "$out" >&2; exit 1; fi
echo "validate: ${#own[@]} files of $bundle against ${#schema_files[@]} schema files: $(tail -n 1 <<< "$out")"
