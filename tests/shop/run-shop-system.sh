#!/usr/bin/env bash
# Runs shop_system.mjs under Node.js: 77 (CTest's skip) when Node.js is missing, a failure
# instead with GIRDLEMARK_SHOP_REQUIRED=1 (CI).   run-shop-system.sh BUILD_DIR SOURCE_DIR
if ! command -v node >/dev/null; then
  echo "shop test skipped: Node.js is not installed (scripts/install-deps.sh)"
  [ "${GIRDLEMARK_SHOP_REQUIRED:-0}" = 1 ] && { echo "(GIRDLEMARK_SHOP_REQUIRED=1: a failure)"; exit 1; }
  exit 77
fi
exec node "$(dirname "$0")/shop_system.mjs" "$@"
