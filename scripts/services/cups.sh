# Sourced by scripts/test-session.sh. Starts a private cupsd (its own
# configuration, spool and port under $LIRENZA_TEST_SERVICES_DIR; the system's
# CUPS is never touched) with one raw queue, "lirenza-test", whose device is a
# socket to a loopback port where the spooler test listens as a virtual
# receipt printer. Exports:
#   CUPS_SERVER              127.0.0.1:<port of the private cupsd>
#   LIRENZA_CUPS_SINK_PORT   the port the raw queue delivers its jobs to
# The queue is the server's default destination.

lirenza_start_cups() {
  if ! command -v cupsd >/dev/null || ! command -v lpadmin >/dev/null; then
    echo "cups.sh: cupsd or lpadmin not installed; the spooler test will skip" >&2
    return 0
  fi
  local dir="$LIRENZA_TEST_SERVICES_DIR/cups"
  mkdir -p "$dir/spool/tmp" "$dir/cache" "$dir/state/certs" "$dir/log" "$dir/ppd"
  chmod -R 0755 "$dir"
  local ports
  ports="$(python3 - <<'PY'
import socket
socks = []
for _ in range(2):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); socks.append(s)
print(" ".join(str(s.getsockname()[1]) for s in socks))
PY
)"
  local cups_port sink_port
  read -r cups_port sink_port <<<"$ports"

  cat >"$dir/cupsd.conf" <<CONF
Listen 127.0.0.1:$cups_port
ServerName 127.0.0.1
LogLevel warn
Browsing Off
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
Printcap $dir/printcap
FileDevice No
Sandboxing Relaxed
CONF

  cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
  local pid=$!
  cleanups+=("kill $pid 2>/dev/null; wait $pid 2>/dev/null")

  local i
  for i in $(seq 1 100); do
    if lpstat -h "127.0.0.1:$cups_port" -r 2>/dev/null | grep -q "is running"; then break; fi
    sleep 0.1
  done
  if ! lpadmin -h "127.0.0.1:$cups_port" -p lirenza-test -E -v "socket://127.0.0.1:$sink_port" 2>"$dir/log/lpadmin.err" \
     || ! lpadmin -h "127.0.0.1:$cups_port" -d lirenza-test 2>>"$dir/log/lpadmin.err"; then
    echo "cups.sh: could not set up the raw queue: $(cat "$dir/log/lpadmin.err" "$dir/log/error_log" 2>/dev/null | tail -5)" >&2
    return 0
  fi
  export CUPS_SERVER="127.0.0.1:$cups_port"
  export LIRENZA_CUPS_SINK_PORT="$sink_port"
}
lirenza_start_cups
