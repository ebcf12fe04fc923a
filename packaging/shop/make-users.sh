#!/usr/bin/env bash
# Makes the shop broker's password file: the recorder, the supervisor page and one user per
# station, each password read from the terminal (or from PASSWORD_DIR/NAME when that is set, as
# the tests do), never from the command line.
#   make-users.sh PASSWD_FILE STATION...
set -euo pipefail
file="$1"
shift
umask 077
: >"$file"
for user in recorder supervisor "$@"; do
  if [ -n "${PASSWORD_DIR:-}" ]; then
    password="$(head -n 1 "$PASSWORD_DIR/$user")"
  else
    read -r -s -p "Password for $user: " password
    echo
  fi
  mosquitto_passwd -b "$file" "$user" "$password"
done
# The broker reads the file after it has given up root.
if id mosquitto >/dev/null 2>&1 && [ "$(id -u)" -eq 0 ]; then
  chown mosquitto "$file"
fi
