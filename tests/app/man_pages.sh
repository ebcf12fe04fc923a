#!/usr/bin/env bash
# The manual pages in packaging/ keep up with the programs: every option a program accepts (the
# option names its command-line reader compares against) is in its --help and in its page, every
# option and command the help names is in the page, a program that prints no help fails, and man
# renders the pages without a warning (where man is there).
# Usage: man_pages.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
TOOL="$2"
SRC="$3"
BIN="$(dirname "$PANEL")"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"

# printed_help FILE NAME WORD: NAME printed a help, one that names WORD (a silent help would leave
# nothing to look for in the page, and every check below would pass on nothing).
printed_help() {
  if grep -qF -- "$3" "$1"; then pass; else fail "$2 printed no help naming [$3]: [$(head -c 300 "$1")]"; fi
}
# names FILE OPTION: FILE names OPTION as a whole word (--trace is not found in --trace-routines).
names() {
  if grep -qE -- "(^|[^a-z-])$2([^a-z-]|$)" "$1"; then pass; else fail "$1 does not name $2"; fi
}
# page NAME: the manual page NAME.1 as plain words (roff's escaped hyphens as hyphens) in NAME.txt.
page() { sed 's/\\-/-/g' "$SRC/packaging/$1.1" >"$1.txt"; }
# accepted SOURCE...: the options the reader in SOURCE compares its arguments with ("--home",
# "-o"). --password is named only to be refused (the password is taken from a file).
accepted() {
  grep -ohE '"--?[a-z][a-z-]*"' "$@" | tr -d '"' | sort -u | grep -vx -- '--password'
}
# helped HELP PAGE SOURCE...: every option the help names is in the page, and every option the
# program accepts is in both.
helped() {
  local help="$1" man="$2" option
  shift 2
  for option in $(grep -oE -- '(^| |\[|\(|\|)-(-[a-z][a-z-]*|[a-z])\b' "$help" | tr -d ' [(|' | sort -u); do
    names "$man" "$option"
  done
  for option in $(accepted "$@"); do
    names "$help" "$option"
    names "$man" "$option"
  done
}

page girdlemark
"$PANEL" --help >help.txt
printed_help help.txt "girdlemark --help" --home
printed_help help.txt "girdlemark --help" "girdlemark(1)"
helped help.txt girdlemark.txt "$SRC"/app/girdlemark/*.cpp "$SRC/platform/guard.h"

page girdlemark-path
"$TOOL" --help >path-help.txt
printed_help path-help.txt "girdlemark-path --help" decode-trace
printed_help path-help.txt "girdlemark-path --help" "girdlemark-path(1)"
for command in import densify polar convert preview estimate check check-settings decode-trace journal; do
  "$TOOL" "$command" --help >command-help.txt
  printed_help command-help.txt "girdlemark-path $command --help" "$command"
  cat command-help.txt >>path-help.txt
  has girdlemark-path.txt ".BI $command "
done
helped path-help.txt girdlemark-path.txt "$SRC"/app/path/*.cpp

page girdlemark-console
"$BIN/girdlemark-console" --help >console-help.txt
printed_help console-help.txt "girdlemark-console --help" --home
printed_help console-help.txt "girdlemark-console --help" "girdlemark-console(1)"
helped console-help.txt girdlemark-console.txt "$SRC/app/console/main.cpp"
pages=(girdlemark girdlemark-path girdlemark-console)

# The bridge and the recorder, where libmosquitto (and SQLite) let them be built.
if [ -x "$BIN/girdlemark-bridge" ]; then
  page girdlemark-bridge
  "$BIN/girdlemark-bridge" --help >bridge-help.txt
  printed_help bridge-help.txt "girdlemark-bridge --help" --broker
  printed_help bridge-help.txt "girdlemark-bridge --help" "girdlemark-bridge(1)"
  helped bridge-help.txt girdlemark-bridge.txt "$SRC/app/bridge/main.cpp" "$SRC/app/mqtt/broker_link.cpp"
  pages+=(girdlemark-bridge)
fi
if [ -x "$BIN/girdlemark-shop" ]; then
  page girdlemark-shop
  "$BIN/girdlemark-shop" --help >shop-help.txt
  printed_help shop-help.txt "girdlemark-shop --help" --db
  printed_help shop-help.txt "girdlemark-shop --help" "girdlemark-shop(1)"
  helped shop-help.txt girdlemark-shop.txt "$SRC/app/shop/main.cpp" "$SRC/app/mqtt/broker_link.cpp"
  for command in record export verify; do
    has girdlemark-shop.txt ".B $command"
  done
  pages+=(girdlemark-shop)
fi

if command -v man >/dev/null; then
  for name in "${pages[@]}"; do
    MANWIDTH=80 man --warnings -l "$SRC/packaging/$name.1" >/dev/null 2>warnings.txt
    [ ! -s warnings.txt ] && pass || fail "$name.1: $(cat warnings.txt)"
  done
else
  echo "man is not installed: the pages' rendering is not checked"
fi

finish
