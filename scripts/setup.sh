#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing. As root it runs apt-get;
# otherwise it prints the one command that would.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

mapfile -t wanted < <(grep -v '^\s*#' "$here/packages.txt" | grep -v '^\s*$')
missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Another apt run or an unattended upgrade may hold a package lock for minutes. dpkg's lock is
# waited for through DPkg::Lock::Timeout; the package lists' lock of "update" is not, so a run
# that could not get a lock is tried again until the wait is over.
LOCK_WAIT=600
apt_get() {
  local deadline=$((SECONDS + LOCK_WAIT)) log
  log=$(mktemp)
  trap 'rm -f "$log"' RETURN
  until apt-get -o DPkg::Lock::Timeout=$LOCK_WAIT "$@" 2>"$log"; do
    cat "$log" >&2
    if ! grep -q "Could not get lock" "$log" || [ $SECONDS -ge $deadline ]; then
      return 1
    fi
    echo "Waiting for the package lock..." >&2
    sleep 5
  done
  cat "$log" >&2
}

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
