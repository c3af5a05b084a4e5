#!/usr/bin/env bash
# Makes a certificate authority for one test run and a server certificate signed by it, for the
# fake platform. Usage: make-test-ca.sh DIR [DOMAIN [HOST...]]; each HOST is named in the
# certificate besides the domain's own names.
# Writes DIR/ca.pem, DIR/server.pem, DIR/server.key and DIR/ca-bundle.crt (the system's bundle
# with the test CA appended). Nothing of it is valid beyond the run that made it.
set -euo pipefail
dir=$1
domain=${2:-kelvo.io}
shift $(($# < 2 ? $# : 2))
extra=""
for host in "$@"; do
  extra="$extra,DNS:$host"
done
mkdir -p "$dir"
cd "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kelvo test CA $$" \
  -keyout ca.key -out ca.pem -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
cat > server.ext <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:${domain},DNS:*.${domain},DNS:a.b.${domain},DNS:evil${domain},DNS:localhost,IP:127.0.0.1$extra
EXT
openssl req -newkey rsa:2048 -nodes -subj "/CN=app.${domain}" -keyout server.key -out server.csr 2>/dev/null
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile server.ext -out server.pem 2>/dev/null
cat /etc/ssl/certs/ca-certificates.crt ca.pem > ca-bundle.crt
rm -f server.csr server.ext ca.srl
