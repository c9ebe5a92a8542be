#!/usr/bin/env bash
# Prepares a PostgreSQL server for a shop with several tills: the shop's
# database, its schema (scripts/shop-server-schema.sql) and a login role for
# each till, with a password made here. Prints, for each till, the lines to
# enter in that till under "Impostazioni → Più casse".
#
#   prepare-shop-server.sh [options] DATABASE TILL...
#
#   --admin CONNINFO    how to reach the server as its superuser (a libpq
#                       connection string); default: libpq's own defaults,
#                       e.g. run as "sudo -u postgres prepare-shop-server.sh ..."
#   --server-host NAME  the name the tills connect to; it must be the name in
#                       the server's certificate (default: hostname -f)
#   --port PORT         the port the tills connect to (default: the server's)
#   --ca FILE           the CA certificate that signed the server's
#                       certificate, printed for each till (default: the
#                       server's ssl_ca_file when readable)
#
# DATABASE and TILL are lower-case names (letters, digits, "_"). A till that
# already exists is refused: its password is never replaced behind its back.
# The database is created when missing; run the script again with new names
# to add tills to a shop.
set -euo pipefail

admin=""
server_host=""
port=""
ca_file=""
while [ $# -gt 0 ]; do
  case "$1" in
    --admin) admin="$2"; shift 2 ;;
    --server-host) server_host="$2"; shift 2 ;;
    --port) port="$2"; shift 2 ;;
    --ca) ca_file="$2"; shift 2 ;;
    --) shift; break ;;
    -*) echo "prepare-shop-server: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 2 ]; then
  sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
database="$1"
shift
tills=("$@")

name_ok() { [[ "$1" =~ ^[a-z][a-z0-9_]{0,29}$ ]]; }
if ! name_ok "$database"; then
  echo "prepare-shop-server: the database name must be lower-case letters, digits and _: $database" >&2
  exit 2
fi
for till in "${tills[@]}"; do
  if ! name_ok "$till"; then
    echo "prepare-shop-server: a till name must be lower-case letters, digits and _: $till" >&2
    exit 2
  fi
done

here="$(cd "$(dirname "$0")" && pwd)"
psql_admin() { psql -X -q -v ON_ERROR_STOP=1 ${admin:+"$admin"} "$@"; }

[ -n "$server_host" ] || server_host="$(hostname -f 2>/dev/null || hostname)"
[ -n "$port" ] || port="$(psql_admin -tA -c 'SHOW port')"
if [ -z "$ca_file" ]; then
  ca_file="$(psql_admin -tA -c 'SHOW ssl_ca_file')"
  case "$ca_file" in /*) ;; ?*) ca_file="$(psql_admin -tA -c 'SHOW data_directory')/$ca_file" ;; esac
fi
if [ -z "$ca_file" ] || [ ! -r "$ca_file" ]; then
  echo "prepare-shop-server: give the CA that signed the server's certificate with --ca FILE" >&2
  exit 2
fi

owner="${database}_owner"
group="${database}_tills"
exists="$(psql_admin -tA -c "SELECT 1 FROM pg_database WHERE datname = '$database'")"

# The SQL goes to psql on its standard input, passwords included: never on a
# command line (other users see those), and the server is told not to log
# these statements.
sql="SET log_statement = 'none';
SET log_min_duration_statement = -1;
\\set db $database
\\set owner $owner
\\set tills $group
"
if [ -z "$exists" ]; then
  sql+="
SELECT 'CREATE ROLE ' || quote_ident(:'owner') || ' NOLOGIN'
  WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'owner') \\gexec
SELECT 'CREATE ROLE ' || quote_ident(:'tills') || ' NOLOGIN'
  WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'tills') \\gexec
CREATE DATABASE :\"db\" OWNER :\"owner\" ENCODING 'UTF8' TEMPLATE template0;
REVOKE ALL ON DATABASE :\"db\" FROM PUBLIC;
GRANT CONNECT ON DATABASE :\"db\" TO :\"tills\";
\\connect :\"db\"
REVOKE ALL ON SCHEMA public FROM PUBLIC;
\\i '$here/shop-server-schema.sql'
"
else
  sql+="
\\connect :\"db\"
"
fi

declare -A passwords
sql+="
BEGIN;
"
for till in "${tills[@]}"; do
  role="${database}_till_${till}"
  passwords[$till]="$(openssl rand -hex 16)"
  sql+="
DO \$\$ BEGIN
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '$role') THEN
    RAISE EXCEPTION 'la cassa $till esiste già (ruolo $role)';
  END IF;
END \$\$;
CREATE ROLE \"$role\" LOGIN PASSWORD '${passwords[$till]}' NOSUPERUSER NOCREATEDB NOCREATEROLE
  NOREPLICATION NOBYPASSRLS INHERIT CONNECTION LIMIT 8 IN ROLE \"$group\";
INSERT INTO shop.tills (till, role) VALUES ('$till', '$role');
"
done
sql+="
COMMIT;
"
psql_admin <<<"$sql"

for till in "${tills[@]}"; do
  cat <<LINES
# Cassa "$till": Impostazioni → Più casse
server=$server_host
porta=$port
database=$database
cassa=$till
ruolo=${database}_till_${till}
password=${passwords[$till]}
ca:
$(cat "$ca_file")

LINES
done
