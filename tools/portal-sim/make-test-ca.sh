#!/bin/sh
# Creates a throw-away test CA and a server certificate for 127.0.0.1 and
# localhost, for the portal simulator only, and in rogue/ a second pair from
# another CA, which the application does not trust (the wrongCertificate
# switch). TEST MATERIAL: never trust these CAs outside tests and the demo
# mode.
set -eu
make_pair() {
  mkdir -p "$1"
  (
    cd "$1"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 \
      -subj "/CN=$2" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
      -keyout ca.key -out ca.pem 2>/dev/null
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
      -subj "/CN=127.0.0.1" -keyout server.key -out server.csr 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n' > server.ext
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 \
      -extfile server.ext -out server.pem 2>/dev/null
    rm -f server.csr server.ext ca.srl
  )
}
out="$1"
make_pair "$out" "Lirenza Portal Simulator Test CA"
make_pair "$out/rogue" "Untrusted Test CA"
