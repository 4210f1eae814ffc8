#!/usr/bin/env bash
# Every program and library the build makes searches for libraries only in
# folders named absolutely or from its own place ($ORIGIN): an empty or
# relative entry in a run path is read by the loader as the current folder,
# where a planted library would be loaded in place of a system one.
#   run_paths.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run_paths.sh BUILD_DIR}
bad=0
checked=0
while IFS= read -r -d '' file; do
  head -c 4 "$file" 2>/dev/null | grep -q $'\x7fELF' || continue
  path=$(readelf -d "$file" 2>/dev/null | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  checked=$((checked + 1))
  [ -n "$path" ] || continue
  rest=$path
  while :; do
    entry=${rest%%:*}
    case "$entry" in
      /*|'$ORIGIN'|'$ORIGIN/'*) ;;
      *) echo "${file#"$build"/}: run path [$path] has the entry '$entry'"; bad=1 ;;
    esac
    [[ $rest == *:* ]] || break
    rest=${rest#*:}
  done
done < <(find "$build/bin" "$build/lib" "$build/python" -type f \( -name '*.so*' -o -perm -u+x \) -print0 2>/dev/null)
[ "$checked" -gt 0 ] || { echo "no program or library found under $build"; exit 1; }
exit "$bad"
