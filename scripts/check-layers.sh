#!/usr/bin/env bash
# Checks that no source file includes a header of a higher layer. From the bottom:
#   0 records and protocols   sdk/ (not sdk/kit) protocols/
#   1 platform                platform/
#   2 layers and libraries    settings/ support/ devices/ transports/ ui/ locale/ client/ sdk/kit/
#                             (not client/kntmon) demos/*/scene/
#   3 server                  server/
#   4 programs                everything else, and every tests/, fuzz/ and bench/ folder
# An include is resolved to the tracked header whose path ends with it, looked for first beside
# the including file, then in its own top folder, then anywhere; system headers are not ours.
# Prints each offending include and exits 1 if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files -- '*.c' '*.cpp' '*.h' | awk '
function rank_of(path) {
  path = "/" path
  if (path ~ /\/(tests|fuzz)\// || path ~ /^\/bench\//) return 4
  if (path ~ /^\/sdk\/kit\//) return 2
  if (path ~ /^\/(sdk|protocols)\//) return 0
  if (path ~ /^\/platform\//) return 1
  if (path ~ /^\/client\/kntmon\//) return 4
  if (path ~ /^\/(settings|support|devices|transports|ui|locale|client)\//) return 2
  if (path ~ /^\/demos\/[^\/]+\/scene\//) return 2
  if (path ~ /^\/server\//) return 3
  return 4
}
function dir_of(path) { return path ~ /\// ? substr(path, 1, match(path, /\/[^\/]*$/) - 1) : "" }
function top_of(path) { return substr(path, 1, index(path, "/") - 1) }
function resolve(from, name,    n, list, i) {
  if (!(name in by_suffix)) return ""
  n = split(by_suffix[name], list, " ")
  for (i = 1; i <= n; i++) if (list[i] == dir_of(from) "/" name) return list[i]
  for (i = 1; i <= n; i++) if (top_of(list[i]) == top_of(from)) return list[i]
  return list[1]
}
BEGIN {
  split("records and protocols|platform|layers|server|programs", layer_names, "|")
}
{
  files[++count] = $0
  if ($0 !~ /\.h$/) next
  suffix = $0
  while (1) {
    by_suffix[suffix] = by_suffix[suffix] $0 " "
    if (index(suffix, "/") == 0) break
    suffix = substr(suffix, index(suffix, "/") + 1)
  }
}
END {
  for (f = 1; f <= count; f++) {
    file = files[f]
    line = 0
    while ((getline text < file) > 0) {
      line++
      if (text !~ /^[ \t]*#[ \t]*include[ \t]*[<"]/) continue
      name = text
      sub(/^[ \t]*#[ \t]*include[ \t]*[<"]/, "", name)
      sub(/[>"].*$/, "", name)
      header = resolve(file, name)
      if (header == "" || rank_of(header) <= rank_of(file)) continue
      printf "%s:%d: includes %s (%s) from the %s layer\n", file, line, header,
        layer_names[rank_of(header) + 1], layer_names[rank_of(file) + 1]
      breaks++
    }
    close(file)
  }
  if (breaks) {
    printf "check-layers: %d include(s) of a higher layer\n", breaks
    exit 1
  }
  printf "check-layers: no include of a higher layer (%d files)\n", count
}'
