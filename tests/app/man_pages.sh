#!/usr/bin/env bash
# The manual pages in packaging/ keep up with the programs' help: every option and command the
# help names is in its page, and man renders the pages without a warning (where man is there).
# Usage: man_pages.sh GIRDLEMARK GIRDLEMARK_PATH SOURCE_DIR
set -u
PANEL="$1"
TOOL="$2"
SRC="$3"
# shellcheck source=panel_common.bash
. "$(dirname "$0")/panel_common.bash"

# printed_help FILE NAME WORD: NAME printed a help, one that names WORD (a silent help would leave
# nothing to look for in the page, and every check below would pass on nothing).
printed_help() {
  if grep -qF -- "$3" "$1"; then pass; else fail "$2 printed no help naming [$3]: [$(head -c 300 "$1")]"; fi
}

# The page as plain words: roff's escaped hyphens as hyphens.
sed 's/\\-/-/g' "$SRC/packaging/girdlemark.1" >panel.1.txt
sed 's/\\-/-/g' "$SRC/packaging/girdlemark-path.1" >path.1.txt

"$PANEL" --help >help.txt
printed_help help.txt "girdlemark --help" --home
for option in $(grep -oE -- '(^| )-(-[a-z][a-z-]*|h)' help.txt | tr -d ' ' | sort -u); do
  has panel.1.txt "$option"
done
{
  "$TOOL" --help
} >path-help.txt
printed_help path-help.txt "girdlemark-path --help" decode-trace
for command in import densify polar convert preview estimate check check-settings decode-trace journal; do
  "$TOOL" "$command" --help >command-help.txt
  printed_help command-help.txt "girdlemark-path $command --help" "$command"
  cat command-help.txt >>path-help.txt
done
for option in $(grep -oE -- '(^| |\[|\()-(-[a-z][a-z-]*|o|h)' path-help.txt | tr -d ' [(' | sort -u); do
  has path.1.txt "$option"
done
for command in import densify polar convert preview estimate check check-settings decode-trace journal; do
  has path.1.txt ".BI $command "
done
sed 's/\\-/-/g' "$SRC/packaging/girdlemark-console.1" >console.1.txt
"$(dirname "$PANEL")/girdlemark-console" --help >console-help.txt
printed_help console-help.txt "girdlemark-console --help" --home
for option in $(grep -oE -- '(^| )-(-[a-z][a-z-]*|h)' console-help.txt | tr -d ' ' | sort -u); do
  has console.1.txt "$option"
done
pages=(girdlemark.1 girdlemark-path.1 girdlemark-console.1)
# The bridge, where libmosquitto let it be built.
bridge="$(dirname "$PANEL")/girdlemark-bridge"
if [ -x "$bridge" ]; then
  sed 's/\\-/-/g' "$SRC/packaging/girdlemark-bridge.1" >bridge.1.txt
  "$bridge" --help >bridge-help.txt
  for option in $(grep -oE -- '(^| )-(-[a-z][a-z-]*|h)' bridge-help.txt | tr -d ' ' | sort -u); do
    has bridge.1.txt "$option"
  done
  pages+=(girdlemark-bridge.1)
fi

if command -v man >/dev/null; then
  for page in "${pages[@]}"; do
    MANWIDTH=80 man --warnings -l "$SRC/packaging/$page" >/dev/null 2>warnings.txt
    [ ! -s warnings.txt ] && pass || fail "$page: $(cat warnings.txt)"
  done
else
  echo "man is not installed: the pages' rendering is not checked"
fi

finish
