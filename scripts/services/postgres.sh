# Sourced by scripts/test-session.sh. Starts a throw-away PostgreSQL cluster
# for the shop-server tests: initdb into $LIRENZA_TEST_SERVICES_DIR/postgres,
# TLS on with a test CA and a server certificate made here, listening on one
# loopback port only. The server runs as the invoking user, or as "postgres"
# when that is root (initdb refuses root). Nothing of the system's own
# clusters is touched. Exports:
#   LIRENZA_PG_HOST    127.0.0.1 (the name in the server certificate)
#   LIRENZA_PG_PORT    the loopback port
#   LIRENZA_PG_CA      the test CA's certificate, for sslrootcert
#   LIRENZA_PG_ADMIN   a libpq connection string for the cluster's superuser
#                      over the private Unix socket (its password in a
#                      passfile next to it, made at start)

lirenza_start_postgres() {
  local bindir=""
  local candidate
  for candidate in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
    if [ -x "$candidate/initdb" ]; then bindir="$candidate"; break; fi
  done
  if [ -z "$bindir" ] || ! command -v openssl >/dev/null; then
    echo "postgres.sh: initdb or openssl not installed; the shop-server tests will skip" >&2
    return 0
  fi
  local as=()
  if [ "$(id -u)" -eq 0 ]; then
    if ! id postgres >/dev/null 2>&1; then
      echo "postgres.sh: running as root without a postgres user; the shop-server tests will skip" >&2
      return 0
    fi
    as=(runuser -u postgres --)
  fi

  local dir="$LIRENZA_TEST_SERVICES_DIR/postgres"
  mkdir -p "$dir/tls" "$dir/run"
  local port
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"

  # The test CA and the server's certificate for 127.0.0.1 (what the tests
  # connect to with sslmode=verify-full). Elliptic-curve keys: made at once.
  local tls="$dir/tls"
  if ! {
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
      -subj "/CN=Lirenza test shop CA" -keyout "$tls/ca.key" -out "$tls/ca.crt" &&
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
      -subj "/CN=127.0.0.1" -keyout "$tls/server.key" -out "$tls/server.csr" &&
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n' >"$tls/server.ext" &&
    openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.crt" -CAkey "$tls/ca.key" -CAcreateserial \
      -days 2 -extfile "$tls/server.ext" -out "$tls/server.crt"
  } >"$tls/openssl.log" 2>&1; then
    echo "postgres.sh: could not make the test certificates: $(tail -3 "$tls/openssl.log")" >&2
    return 0
  fi
  rm -f "$tls/ca.key" "$tls/server.csr"

  # The superuser's password: made now, kept in a passfile only the tests read.
  local password
  password="$(openssl rand -hex 24)"
  printf '%s\n' "$password" >"$dir/pwfile"
  printf '*:*:*:lirenza_admin:%s\n' "$password" >"$dir/passfile"
  chmod 0600 "$dir/pwfile" "$dir/passfile" "$tls/server.key"
  chmod 0755 "$dir" "$tls"
  if [ ${#as[@]} -gt 0 ]; then
    chown postgres "$dir/run" "$dir/pwfile" "$tls/server.key"
    chown postgres "$dir"
  fi

  if ! "${as[@]}" "$bindir/initdb" -D "$dir/data" -U lirenza_admin --pwfile="$dir/pwfile" \
       --auth-local=scram-sha-256 --auth-host=reject -E UTF8 --locale=C.UTF-8 --no-sync \
       >"$dir/initdb.log" 2>&1; then
    echo "postgres.sh: initdb failed: $(tail -5 "$dir/initdb.log")" >&2
    return 0
  fi
  rm -f "$dir/pwfile"

  # Only TLS connections with a password on loopback; the superuser only
  # over the private socket.
  cat >"$dir/data/pg_hba.conf" <<HBA
local   all   lirenza_admin              scram-sha-256
hostssl all   lirenza_admin 127.0.0.1/32 reject
hostssl all   all           127.0.0.1/32 scram-sha-256
HBA
  cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$dir/run'
ssl = on
ssl_cert_file = '$tls/server.crt'
ssl_key_file = '$tls/server.key'
password_encryption = scram-sha-256
max_connections = 100
# A throw-away cluster: nothing here has to survive a power cut.
fsync = off
full_page_writes = off
synchronous_commit = off
CONF

  if ! "${as[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 start >"$dir/pg_ctl.log" 2>&1; then
    echo "postgres.sh: the server did not start: $(tail -5 "$dir/server.log" 2>/dev/null)" >&2
    return 0
  fi
  local stop="$bindir/pg_ctl -D '$dir/data' -m immediate stop >/dev/null 2>&1"
  if [ ${#as[@]} -gt 0 ]; then stop="runuser -u postgres -- $stop"; fi
  cleanups+=("$stop")

  export LIRENZA_PG_HOST=127.0.0.1
  export LIRENZA_PG_PORT="$port"
  export LIRENZA_PG_CA="$tls/ca.crt"
  export LIRENZA_PG_ADMIN="host=$dir/run port=$port user=lirenza_admin dbname=postgres passfile=$dir/passfile"
}
lirenza_start_postgres
