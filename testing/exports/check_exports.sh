#!/usr/bin/env bash
# check_exports.sh <nm> <library> <list>: compares the symbols a shared
# library exports with its committed list (every defined dynamic symbol,
# demangled, one per line, sorted bytewise). Left out are the symbols whose
# presence or binding depends on the compiler, not on the interface: those
# of vague linkage (inline functions, template instances: nm's W, V and u)
# and type information and virtual tables (GCC emits them weak, clang
# strong); an exported class shows in its members. With CVN_UPDATE_EXPORTS=1
# the list is rewritten instead.
set -euo pipefail
nm="$1" library="$2" list="$3"

table="$("$nm" -D --defined-only -C "$library")"
exports() {
  # The linker's own layout markers are no part of an interface.
  awk '$2 !~ /^[WVuwv]$/ && $3 !~ /^(_init|_fini|_edata|_end|__bss_start)$/ {
         sub(/^[^ ]+ [^ ]+ /, "")
         if ($0 !~ /^(typeinfo for|typeinfo name for|vtable for|VTT for|construction vtable for) /) print }' \
    <<<"$table" | LC_ALL=C sort -u
}

if [ "${CVN_UPDATE_EXPORTS:-}" = 1 ]; then
  exports >"$list"
  echo "wrote $list"
  exit 0
fi
if ! diff -u --label "$list" --label "$library" "$list" <(exports); then
  cat >&2 <<MSG
$library does not export what $list says ('+': exported, not listed;
'-': listed, not exported). A name a caller binds belongs in the library's
version script and in the list (CVN_UPDATE_EXPORTS=1 ctest -R '^exports\\.'
rewrites the lists); anything else stays hidden.
MSG
  exit 1
fi
