#!/usr/bin/env bash
# The sync service on networks of its own: for each subnet, two network namespaces joined by a
# virtual cable (the shop's PC and a phone), the PC also with a container bridge ("docker0",
# listed before the cable) and its default route over the cable. The program's address choice
# must show the cable's address, and the phone must get 200 from it; a phone address outside
# every subnet of the PC must still get 403. No traffic leaves the namespaces.
#   sync_netns.sh <sync_netns_server program>
# Exits 77 (skipped) where namespaces cannot be made: not root, or no support in a container.
set -euo pipefail

SERVER="${1:?sync_netns_server program}"
if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null || ! command -v curl >/dev/null; then
  echo "SKIP: needs root, ip and curl"
  exit 77
fi
PROBE="caxora-probe-$$"
if ! ip netns add "$PROBE" 2>/dev/null; then
  echo "SKIP: network namespaces are not available here"
  exit 77
fi
ip netns del "$PROBE"

WORK="$(mktemp -d)"
PC="caxora-pc-$$"
PHONE="caxora-phone-$$"
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  ip netns del "$PC" 2>/dev/null || true
  ip netns del "$PHONE" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# check <pc address/prefix> <phone address/prefix> [outsider address/prefix]
check() {
  local pc="$1" phone="$2" outsider="${3:-}"
  local pc_ip="${pc%/*}" phone_ip="${phone%/*}"
  ip netns add "$PC"
  ip netns add "$PHONE"
  ip -n "$PC" link set lo up
  ip -n "$PHONE" link set lo up
  # The bridge first, so the system lists it before the cable.
  ip -n "$PC" link add docker0 type veth peer name dockerp
  ip -n "$PC" addr add 172.17.0.1/16 dev docker0
  ip -n "$PC" link set dockerp up
  ip -n "$PC" link set docker0 up
  ip -n "$PC" link add lan0 type veth peer name lan1 netns "$PHONE"
  ip -n "$PC" addr add "$pc" dev lan0
  ip -n "$PHONE" addr add "$phone" dev lan1
  ip -n "$PC" link set lan0 up
  ip -n "$PHONE" link set lan1 up
  ip -n "$PC" route add default via "$phone_ip" dev lan0
  if [ -n "$outsider" ]; then ip -n "$PHONE" addr add "$outsider" dev lan1; fi

  rm -rf "$WORK/db" && mkdir -p "$WORK/db"
  coproc SERVING { exec ip netns exec "$PC" "$SERVER" "$WORK/db" 2>"$WORK/server.log"; }
  SERVER_PID=$SERVING_PID
  local line="" shown="" choices=()
  while IFS= read -r -t 30 line <&"${SERVING[0]}"; do
    case "$line" in
      SYNC:*) shown="$line" ;;
      CHOICE:*) choices+=("${line#CHOICE:}") ;;
    esac
    if [ "$line" = "END" ]; then break; fi
  done
  [ "$shown" = "SYNC:$pc_ip:8080" ] || fail "$pc: the code shows \"$shown\" (server log: $(cat "$WORK/server.log"))"
  [ "${choices[*]}" = "$pc_ip:8080" ] || fail "$pc: the addresses offered are ${choices[*]}"
  local status
  status="$(ip netns exec "$PHONE" curl -s -o /dev/null -w '%{http_code}' --max-time 10 "http://$pc_ip:8080/api/inventory")"
  [ "$status" = "200" ] || fail "$pc: a phone at $phone_ip got $status from the address shown"
  echo "ok: $pc shown as SYNC:$pc_ip:8080, phone $phone_ip answered 200 (the bridge left out)"
  if [ -n "$outsider" ]; then
    status="$(ip netns exec "$PHONE" curl -s -o /dev/null -w '%{http_code}' --max-time 10 \
      --interface "${outsider%/*}" "http://$pc_ip:8080/api/inventory")"
    [ "$status" = "403" ] || fail "$pc: a phone outside every subnet (${outsider%/*}) got $status"
    echo "ok: ${outsider%/*}, outside every subnet of the PC, refused with 403"
  fi

  eval "exec ${SERVING[1]}>&-"
  wait "$SERVER_PID" 2>/dev/null || true
  SERVER_PID=""
  ip netns del "$PC"
  ip netns del "$PHONE"
}

check 192.0.2.2/24 192.0.2.3/24 198.51.100.7/24
check 100.64.3.2/10 100.64.7.9/10
check 192.168.77.2/24 192.168.77.3/24
echo "sync service reachable at the address shown on every network"
